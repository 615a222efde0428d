// Assembles the static site of the game: the page, the code, one preload package of assets per
// image scale, the icons, the web app manifest and the service worker that keeps it all offline.
//
//   node assemble-site.mjs --assets DIR --svg DIR --page DIR --code DIR --out DIR
//                          --packager FILE_PACKAGER.py --python PYTHON --rsvg RSVG_CONVERT
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
for (const key of ['assets', 'svg', 'page', 'code', 'out', 'packager', 'python', 'rsvg']) {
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

function walk(dir, base = dir) {
  const files = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) files.push(...walk(full, base));
    else files.push(path.relative(base, full));
  }
  return files.sort();
}

// Each scale's package holds only its own images; fonts, sounds and questions go in both.
const isImage = (file) => /\.(png|jpe?g)$/i.test(file);
const isHiRes = (file) => /@2x\.[a-z]+$/i.test(file);
const scales = { 1: (f) => !isImage(f) || !isHiRes(f), 2: (f) => !isImage(f) || isHiRes(f) };
for (const [scale, wanted] of Object.entries(scales)) {
  const dir = path.join(stage, `${scale}x`);
  for (const file of walk(args.assets).filter(wanted)) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.copyFileSync(path.join(args.assets, file), path.join(dir, file));
  }
  execFileSync(args.python, [args.packager, `assets-${scale}x.data`, '--preload', `${dir}@/assets`,
    `--js-output=assets-${scale}x.js`], { cwd: out, stdio: ['ignore', 'inherit', 'inherit'] });
}

for (const file of ['zorna.js', 'zorna.wasm']) {
  fs.copyFileSync(path.join(args.code, file), path.join(out, file));
}
for (const file of ['index.html', 'phone.js', 'boot.js']) {
  fs.copyFileSync(path.join(args.page, file), path.join(out, file));
}

// The icon draws Zorna from the portraits' shared parts.
const portrait = fs.readFileSync(path.join(args.svg, 'zorna.svg'), 'utf8');
const defs = portrait.slice(portrait.indexOf('<defs>') + 6, portrait.indexOf('</defs>'));
const iconSvg = path.join(stage, 'icon.svg');
fs.writeFileSync(iconSvg,
  fs.readFileSync(path.join(args.page, 'icon.svg'), 'utf8').replace('<!--#include zorna.svg-->', defs));
for (const size of [192, 512]) {
  execFileSync(args.rsvg, ['-w', `${size}`, '-h', `${size}`, '-o', path.join(out, `icon-${size}.png`),
    iconSvg]);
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

// The service worker's cache is named after the content of every other file, so a new build
// installs a new cache beside the old one and never mixes the two.
const files = walk(out);
const hash = createHash('sha256');
for (const file of files) {
  hash.update(file).update('\0').update(fs.readFileSync(path.join(out, file))).update('\0');
}
const version = hash.digest('hex').slice(0, 16);
const worker = fs.readFileSync(path.join(args.page, 'sw.js'), 'utf8')
  .replace("'@VERSION@'", JSON.stringify(version))
  .replace("['@FILES@']", JSON.stringify(['./', ...files]));
fs.writeFileSync(path.join(out, 'sw.js'), worker);

fs.rmSync(stage, { recursive: true, force: true });
console.error(`assemble-site: ${files.length + 1} files in ${out}, version ${version}`);
