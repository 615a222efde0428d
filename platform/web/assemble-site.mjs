// Assembles the static site of the game: the page (with its boot script and the list of the
// build's files inside it), the code, two asset packages per image scale (what the start
// screen needs, then the rest), a small picture of the start screen per scale, the icons, the
// web app manifest and the service worker that keeps it all offline. Every file a page fetches
// besides the page itself is named after its content, and every compressible file gets `.br`
// and `.gz` siblings for the server to send.
//
//   node assemble-site.mjs --assets DIR --svg DIR --page DIR --code DIR --out DIR --src DIR
//                          --game ZORNA_QUIZ --rsvg RSVG_CONVERT --pyftsubset PYFTSUBSET
//                          --jpegtran JPEGTRAN --convert CONVERT --pngquant PNGQUANT
//                          --terser TERSER
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
for (const key of ['assets', 'svg', 'page', 'code', 'out', 'src', 'game', 'rsvg', 'pyftsubset',
  'jpegtran', 'convert', 'pngquant', 'terser']) {
  if (!args[key]) {
    console.error(`assemble-site: --${key} is missing`);
    process.exit(2);
  }
}

const NAME = 'Zorna Velthaven Trivia';
const SHORT_NAME = 'Zorna Trivia';
// The deep blue at the top of the start screen's sky.
const THEME = '#1E2A78';

const out = path.resolve(args.out);
const stage = `${out}.stage`;
fs.rmSync(out, { recursive: true, force: true });
fs.rmSync(stage, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
fs.mkdirSync(stage, { recursive: true });

function walk(dir, base = dir) {
  const files = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) files.push(...walk(full, base));
    else files.push(path.relative(base, full));
  }
  return files.sort();
}

const contentHash = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 10);

// Writes the bytes under a name carrying their hash: `stem.HASH.ext`.
function writeHashed(stem, ext, bytes) {
  const name = `${stem}.${contentHash(bytes)}.${ext}`;
  fs.writeFileSync(path.join(out, name), bytes);
  return name;
}

// --- Fonts: each face cut to the characters the build's texts use. ---

// A C++ string literal's text, its escapes read ("\u2019" is one character).
function literalText(literal) {
  const simple = { n: '\n', t: '\t', '"': '"', "'": "'", '\\': '\\', '?': '?' };
  return literal.replace(/\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|x[0-9a-fA-F]+|.)/g, (_, e) =>
    (/^[uUx]/.test(e) && e.length > 1 ? String.fromCodePoint(parseInt(e.slice(1), 16)) : simple[e] ?? e));
}

// Every character the game can show: printable ASCII (numbers, scores, anything typed in a
// format), the question file's texts and the string literals of the game's own sources (the
// screens' texts, the cheer and consolation lines).
function buildCharacters() {
  const chars = new Set();
  for (let c = 0x20; c < 0x7f; ++c) chars.add(String.fromCharCode(c));
  const addText = (text) => { for (const ch of text) if (ch >= ' ') chars.add(ch); };
  const visit = (value) => {
    if (typeof value === 'string') addText(value);
    else if (value && typeof value === 'object') Object.values(value).forEach(visit);
  };
  visit(JSON.parse(fs.readFileSync(path.join(args.assets, 'questions.json'), 'utf8')));
  for (const dir of ['app', 'scenes', 'state', 'ads']) {
    for (const file of walk(path.join(args.src, dir)).filter((f) => /\.(cpp|h)$/.test(f))) {
      const source = fs.readFileSync(path.join(args.src, dir, file), 'utf8');
      for (const [, literal] of source.matchAll(/"((?:[^"\\\n]|\\.)*)"/g)) addText(literalText(literal));
    }
  }
  return [...chars].sort().join('');
}

// The fallback face draws a text with a character the cut faces lack: it keeps the Latin
// letters and the punctuation whole (without hinting, which FreeType makes up for).
const FALLBACK_RANGES = 'U+0020-017F,U+2000-206F,U+20AC';

// The page's text renderer (FreeType and SDL_ttf without a shaper) reads the 'kern' table and
// none of the OpenType layout tables, so those are left out. The page's FreeType reads
// TrueType outlines only: a face with PostScript ones is rewritten.
const cffToTrueType = path.join(args.src, 'tools', 'cff_to_truetype.py');

function cutFace(from, to, selection) {
  const cut = `${to}.cut`;
  execFileSync(args.pyftsubset, [from, `--output-file=${cut}`, ...selection,
    '--drop-tables+=GSUB,GPOS,GDEF,BASE,JSTF,MATH', '--notdef-outline', '--name-IDs=*',
    '--name-languages=*'],
  { stdio: ['ignore', 'ignore', 'pipe'] });
  execFileSync(cffToTrueType, [cut, to], { stdio: ['ignore', 'ignore', 'pipe'] });
  fs.rmSync(cut);
  const kind = fs.readFileSync(to).subarray(0, 4).toString('hex');
  if (kind !== '00010000' && kind !== '74727565') {
    console.error(`assemble-site: ${path.basename(to)} has no TrueType outlines (${kind})`);
    process.exit(1);
  }
}

// --- The asset packages. ---

// What the start screen draws comes first, with the click its buttons make on the first touch;
// everything else of the scale follows once the start screen shows. The start screen draws its
// backdrop baked into one picture, so its first frame decodes one photo; the pictures it is made
// of, drawn only should it not be readable, come with the rest, and the game finds them then.
const START_SCREEN = new Set(['startBackdrop', 'start', 'review-button', 'email', 'text']);
// The start screen's pictures under its baked backdrop are drawn only should that not be
// readable: a page at "@2x" gets them at base scale, which the game takes where no "@2x" file is.
const FALLBACK_ONLY = new Set(['startPage', 'title']);
const isImage = (file) => /\.(png|jpe?g)$/i.test(file);
const isHiRes = (file) => /@2x\.[a-z]+$/i.test(file);
const imageStem = (file) => path.basename(file).replace(/(@2x)?\.[a-z]+$/i, '');
const ofScale = (scale) => (file) => !isImage(file) ||
  (FALLBACK_ONLY.has(imageStem(file)) ? !isHiRes(file) : (scale === 2) === isHiRes(file));
const forStartScreen = (file) => file === 'click.mp3' ||
  (isImage(file) && START_SCREEN.has(imageStem(file)));
// The page's game plays the questions built into it, which are the same file.
const inPackages = (file) => !file.startsWith('fonts/') && file !== 'icon.png' &&
  file !== 'questions.json';
// A player who starts before the rest has come waits on "Loading...": its font comes first,
// cut to those letters, and whole with the rest.
const FIRST_TEXTS = { 'chalkduster.ttf': 'Loading...' };

// Photos for the browser are stored at JPEG quality 75, with jpegtran's optimised Huffman
// tables: two fifths of the bytes, and no difference to see at the phone's size. The faint
// photo (trevik5), drawn at two fifths of its strength under the result screen's half-black
// panel, or at a fifth on the restart screen, is at 50: a fifth of its error shows at most.
// `startPage.png` holds JPEG data too. The baked start backdrop is stored at 65; startPage is
// drawn only when that picture cannot be read, so it comes at 30, as a fallback that still
// shows the scene.
const PHOTO_QUALITY = { trevik5: 50, startBackdrop: 65, startPage: 30 };
// The baked start backdrop is decoded before the first frame, and a phone draws it at most
// 1440 pixels wide (1170 on a 390-point phone at ratio 3): its "@2x" copy is stored that wide
// instead of 1600, a fifth fewer pixels to decode and 12 KB less to download. Only a tablet
// draws it larger, a little softer.
const PHOTO_WIDTH = { startBackdrop: 1440 };
function optimisedPhoto(file) {
  const reduced = path.join(stage, 'photo-q.jpg');
  const tmp = path.join(stage, 'photo.jpg');
  const width = PHOTO_WIDTH[imageStem(file)];
  execFileSync(args.convert, [`jpg:${file}`, '-strip', ...(width ? ['-resize', `${width}x>`] : []),
    '-sampling-factor', '4:2:0', '-quality', `${PHOTO_QUALITY[imageStem(file)] || 75}`, reduced]);
  execFileSync(args.jpegtran, ['-optimize', '-copy', 'none', '-outfile', tmp, reduced]);
  const bytes = fs.readFileSync(tmp);
  const original = fs.readFileSync(file);
  return bytes.length < original.length ? bytes : original;
}
const holdsJpeg = (file) => {
  const head = fs.readFileSync(file).subarray(0, 3);
  return head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff;
};

// A package is the files laid end to end; its index (path, size) travels in the page.
function pack(stem, entries) {
  const parts = [];
  const index = [];
  for (const [name, bytes] of entries) {
    parts.push(bytes);
    index.push([name, bytes.length]);
  }
  const bytes = Buffer.concat(parts);
  return { name: writeHashed(stem, 'data', bytes), size: bytes.length, files: index };
}

const characters = buildCharacters();
const charFile = path.join(stage, 'characters.txt');
fs.writeFileSync(charFile, characters);
const fontEntries = [];
const firstFontEntries = [];
for (const font of walk(path.join(args.assets, 'fonts'))) {
  const cut = path.join(stage, path.basename(font));
  cutFace(path.join(args.assets, 'fonts', font), cut, [`--text-file=${charFile}`]);
  fontEntries.push([`fonts/${font}`, fs.readFileSync(cut)]);
  if (FIRST_TEXTS[font]) {
    cutFace(path.join(args.assets, 'fonts', font), cut, [`--text=${FIRST_TEXTS[font]}`]);
    firstFontEntries.push([`fonts/${font}`, fs.readFileSync(cut)]);
  }
}
const fallbackFace = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
if (fs.existsSync(fallbackFace)) {
  const cut = path.join(stage, 'fallback.ttf');
  cutFace(fallbackFace, cut, [`--unicodes=${FALLBACK_RANGES}`, '--no-hinting']);
  fontEntries.push(['fonts/fallback.ttf', fs.readFileSync(cut)]);
} else {
  console.error(`assemble-site: no ${fallbackFace} (fonts-dejavu-core): the page has no fallback face`);
}

const packages = {};
for (const scale of [1, 2]) {
  const files = walk(args.assets).filter((f) => inPackages(f) && ofScale(scale)(f));
  const entry = (file) => {
    const full = path.join(args.assets, file);
    return [file, holdsJpeg(full) ? optimisedPhoto(full) : fs.readFileSync(full)];
  };
  packages[scale] = {
    start: pack(`assets-${scale}x-start`, [...files.filter(forStartScreen).map(entry),
      ...firstFontEntries]),
    rest: pack(`assets-${scale}x-rest`, [...files.filter((f) => !forStartScreen(f)).map(entry),
      ...fontEntries]),
  };
}

// --- The start screen's picture, shown before the code has run. ---

// The settled start screen as the game itself draws it, at a phone's pixels for each scale,
// made small: the page shows it at CSS size under the progress, and the canvas takes over.
const posterScreens = { 1: '780x1688', 2: '1170x2532' };
const posters = {};
for (const scale of [1, 2]) {
  const shot = path.join(stage, `start-${scale}x.png`);
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'zorna-poster-'));
  try {
    execFileSync(args.game, ['--headless', '--script', '-', '--screen', posterScreens[scale],
      '--asset-dir', args.assets, '--data-dir', data],
    { input: `wait 3000\nscreenshot ${shot}\n`, stdio: ['pipe', 'ignore', 'inherit'] });
  } finally {
    fs.rmSync(data, { recursive: true, force: true });
  }
  const jpg = path.join(stage, `start-${scale}x.jpg`);
  execFileSync(args.convert, [shot, '-resize', scale === 2 ? '585x1266' : '390x844', '-strip',
    '-sampling-factor', '4:2:0', '-quality', '62', '-interlace', 'Plane', jpg]);
  posters[scale] = writeHashed(`start-${scale}x`, 'jpg', fs.readFileSync(jpg));
}

// --- The code, the page and the rest. ---

// emscripten shortens only the whitespace of its JavaScript; terser shortens the names too, and
// drops what nothing calls. The page reaches the code only through the one global Module.
// Debian's terser finds its modules in /usr/share/nodejs, which a Node from elsewhere skips.
const nodePath = ['/usr/share/nodejs', process.env.NODE_PATH].filter(Boolean).join(path.delimiter);
const glue = execFileSync(args.terser, [path.join(args.code, 'zorna.js'), '--compress', '--mangle',
  'reserved=[Module]', '--toplevel'], { maxBuffer: 64 << 20, env: { ...process.env, NODE_PATH: nodePath } });
const code = {
  js: writeHashed('zorna', 'js', glue),
  wasm: writeHashed('zorna', 'wasm', fs.readFileSync(path.join(args.code, 'zorna.wasm'))),
};
code.jsSize = fs.statSync(path.join(out, code.js)).size;
code.wasmSize = fs.statSync(path.join(out, code.wasm)).size;

// The icon draws Zorna from the portraits' shared parts.
const portrait = fs.readFileSync(path.join(args.svg, 'zorna.svg'), 'utf8');
const defs = portrait.slice(portrait.indexOf('<defs>') + 6, portrait.indexOf('</defs>'));
const iconSvg = path.join(stage, 'icon.svg');
fs.writeFileSync(iconSvg,
  fs.readFileSync(path.join(args.page, 'icon.svg'), 'utf8').replace('<!--#include zorna.svg-->', defs));
// Given a palette, as the game's own art is: half the bytes, and no difference to see.
for (const size of [192, 512]) {
  const drawn = path.join(stage, `icon-${size}.png`);
  execFileSync(args.rsvg, ['-w', `${size}`, '-h', `${size}`, '-o', drawn, iconSvg]);
  execFileSync(args.pngquant, ['--speed', '1', '--force', '256', '--output',
    path.join(out, `icon-${size}.png`), drawn]);
}

fs.writeFileSync(path.join(out, 'manifest.webmanifest'), JSON.stringify({
  name: NAME,
  short_name: SHORT_NAME,
  start_url: './',
  scope: './',
  display: 'standalone',
  orientation: 'portrait',
  theme_color: THEME,
  background_color: THEME,
  icons: [
    { src: 'icon-192.png', sizes: '192x192', type: 'image/png' },
    { src: 'icon-512.png', sizes: '512x512', type: 'image/png' },
  ],
}, null, 2) + '\n');

// The build's version names the service worker's cache: a hash of every file the site holds.
const version = (() => {
  const hash = createHash('sha256');
  for (const file of walk(out)) hash.update(file).update('\0').update(fs.readFileSync(path.join(out, file)));
  for (const file of ['index.html', 'phone.js', 'boot.js', 'sw.js']) hash.update(fs.readFileSync(path.join(args.page, file)));
  return hash.digest('hex').slice(0, 16);
})();

const site = { version, code, posters, packages };
const boot = fs.readFileSync(path.join(args.page, 'boot.js'), 'utf8');
// The page's own rules (one tab owns the game, the sign when turned, updates) come inline too,
// so the page is one file that the service worker keeps.
const phone = fs.readFileSync(path.join(args.page, 'phone.js'), 'utf8');
const page = fs.readFileSync(path.join(args.page, 'index.html'), 'utf8')
  .replace('<script src="phone.js"></script>', () => `<script>\n${phone}</script>`)
  .replace('<script src="boot.js"></script>',
    () => `<script>\nvar ZQ_SITE = ${JSON.stringify(site)};\n${boot}</script>`);
fs.writeFileSync(path.join(out, 'index.html'), page);

// The service worker keeps, for each scale, the files a page of that scale uses.
const byScale = {};
for (const scale of [1, 2]) {
  byScale[scale] = [code.js, code.wasm, posters[scale], packages[scale].start.name,
    packages[scale].rest.name];
}
const worker = fs.readFileSync(path.join(args.page, 'sw.js'), 'utf8')
  .replace("'@VERSION@'", JSON.stringify(version))
  .replace("{ '@FILES@': [] }", JSON.stringify(byScale));
fs.writeFileSync(path.join(out, 'sw.js'), worker);

// Compressed siblings of every file that compression makes smaller by a twentieth at least.
let siblings = 0;
for (const file of walk(out)) {
  if (/\.(png|jpg)$/.test(file)) continue;
  const full = path.join(out, file);
  const bytes = fs.readFileSync(full);
  const br = zlib.brotliCompressSync(bytes, { params: {
    [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } });
  const gz = zlib.gzipSync(bytes, { level: 9 });
  if (gz.length <= bytes.length * 0.95) {
    fs.writeFileSync(`${full}.br`, br);
    fs.writeFileSync(`${full}.gz`, gz);
    siblings += 2;
  }
}

fs.rmSync(stage, { recursive: true, force: true });
console.error(`assemble-site: ${walk(out).length} files in ${out} (${siblings} compressed siblings), ` +
  `version ${version}`);
