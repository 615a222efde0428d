// What the page's second package brings, after the start screen shows: the pictures the start
// screen named for question 1 before they had come, and the whole faces with the fallback face.
// The faces are cut to the build's own texts; a text with a character outside them must still
// draw, with the fallback face. Shown over a copy of the site with a question file put in the
// start screen's package, as an edited site would carry, whose answers have such characters.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { locate, openPhone, probe, repo, serveSite, siteDir, tap, waitFor } from './lib.mjs';

// Two answers that differ only in a character no cut face holds (none of the build's texts
// uses it) and the fallback face draws.
const answers = ['Zorna \u0159', 'Zorna \u0166'];

const readList = (dir) => JSON.parse(fs.readFileSync(path.join(dir, 'index.html'), 'utf8')
  .match(/var ZQ_SITE = (.*);/)[1]);

function writeList(dir, site) {
  const page = path.join(dir, 'index.html');
  fs.writeFileSync(page, fs.readFileSync(page, 'utf8')
    .replace(/var ZQ_SITE = .*;/, () => `var ZQ_SITE = ${JSON.stringify(site)};`));
  for (const ext of ['.br', '.gz']) fs.rmSync(page + ext, { force: true });
}

// A package's files as the page unpacks them: [name, bytes] in order.
function unpack(dir, pkg) {
  const bytes = fs.readFileSync(path.join(dir, pkg.name));
  let at = 0;
  return pkg.files.map(([name, size]) => [name, bytes.subarray(at, (at += size))]);
}

// Writes the package under its own name with these files, and its index into the list; the
// old compressed copies go.
function repack(dir, pkg, entries) {
  const bytes = Buffer.concat(entries.map(([, b]) => b));
  fs.writeFileSync(path.join(dir, pkg.name), bytes);
  for (const ext of ['.br', '.gz']) fs.rmSync(path.join(dir, pkg.name + ext), { force: true });
  pkg.size = bytes.length;
  pkg.files = entries.map(([name, b]) => [name, b.length]);
}

// A copy of the site with question 1's first answers changed (at the phone's "@2x" scale), and,
// with `fallback: false`, without the fallback face.
function siteCopy({ fallback }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorna-fonts-'));
  fs.cpSync(siteDir, dir, { recursive: true });
  const site = readList(dir);
  const { start, rest } = site.packages[2];
  const bank = JSON.parse(fs.readFileSync(new URL('../../state/questions.json', import.meta.url), 'utf8'));
  answers.forEach((text, i) => { bank.questions[0].answers[i] = text; });
  repack(dir, start, [...unpack(dir, start), ['questions.json', Buffer.from(JSON.stringify(bank))]]);
  const restFiles = unpack(dir, rest);
  assert.ok(restFiles.some(([name]) => name === 'fonts/fallback.ttf'), 'the page carries no fallback face');
  if (!fallback) repack(dir, rest, restFiles.filter(([name]) => name !== 'fonts/fallback.ttf'));
  writeList(dir, site);
  return dir;
}

// The middle of an answer button's face, which is opaque, at the device's pixels: where its
// text's ink (dark on the light face) is, cut to the ink's bounds.
async function answerInk(page, n) {
  const { box } = await probe(page, `answer${n}`);
  const w = box[2] - box[0], h = box[3] - box[1];
  const png = await page.screenshot({ clip: { x: box[0] + 0.15 * w, y: box[1] + 0.1 * h, width: 0.7 * w,
    height: 0.8 * h } });
  const ppm = execFileSync('convert', ['png:-', '-depth', '8', 'ppm:-'], { input: png, maxBuffer: 1 << 26 });
  const [, width, height] = ppm.toString('latin1', 0, 32).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/).map(Number);
  const pixels = ppm.subarray(ppm.length - width * height * 3);
  const dark = (x, y) => Math.max(...pixels.subarray(3 * (y * width + x), 3 * (y * width + x) + 3)) < 96;
  let left = width, top = height, right = -1, bottom = -1;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (!dark(x, y)) continue;
      left = Math.min(left, x); right = Math.max(right, x);
      top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
  }
  assert.ok(right >= 0, `answer ${n} shows no text`);
  return { w: right - left + 1, h: bottom - top + 1, at: (x, y) => dark(left + x, top + y) };
}

// The pixels where two texts' ink differs, laid over each other at their top left corners.
function differing(a, b) {
  let n = 0;
  for (let y = 0; y < Math.max(a.h, b.h); ++y) {
    for (let x = 0; x < Math.max(a.w, b.w); ++x) {
      const inA = x < a.w && y < a.h && a.at(x, y), inB = x < b.w && y < b.h && b.at(x, y);
      if (inA !== inB) ++n;
    }
  }
  return n;
}

// The site in `dir` on a phone, played to question 1 once the rest of its files have come:
// what `look` sees there.
async function atQuestion1(dir, look) {
  const server = await serveSite(dir);
  const browser = await openPhone();
  try {
    const { page } = browser;
    await page.goto(server.url);
    await locate(page, 'startButton', 'start');
    await waitFor(page, 'the rest of the assets', () => page.evaluate(() => !!window.Module.zqRestReady), 60000);
    await tap(page, 'startButton', 'start');
    await waitFor(page, 'question 1 settled', async () => {
      const p = await probe(page, 'answer1Text');
      return p.scene === 'ques1' && p.settled;
    });
    return await look(page, browser);
  } finally {
    await browser.context.close();
    browser.dispose();
    server.close();
  }
}

// Question 1 over the copy: the two answers' ink, and what the game says it drew.
const showAnswers = (dir) => atQuestion1(dir, async (page, browser) => ({
  texts: [(await probe(page, 'answer1Text')).text, (await probe(page, 'answer2Text')).text],
  inks: [await answerInk(page, 1), await answerInk(page, 2)],
  errors: browser.log.errors,
}));

// The share of the picture's pixels that are the magenta of a picture that could not be drawn.
function placeholderShare(png) {
  const rgb = execFileSync('convert', ['png:-', '-depth', '8', 'rgb:-'], { input: png, maxBuffer: 1 << 26 });
  let n = 0;
  for (let i = 0; i < rgb.length; i += 3) {
    if (rgb[i] > 120 && rgb[i + 2] > 120 && rgb[i + 1] < 40 && Math.abs(rgb[i] - rgb[i + 2]) < 40) ++n;
  }
  return n / (rgb.length / 3);
}

describe("the page's second package", () => {
  test('question 1 draws the pictures the start screen named before they came', async () => {
    // The stage's lights hold a little of that colour; a placeholder backdrop fills the screen.
    const share = await atQuestion1(undefined, async (page) =>
      placeholderShare(await page.screenshot({ scale: 'css' })));
    assert.ok(share < 0.1, `${(100 * share).toFixed(0)} % of question 1 is a placeholder's magenta`);
  });

  test('a character outside every cut face draws with the fallback face, and only with it', async () => {
    const dirs = [siteCopy({ fallback: true }), siteCopy({ fallback: false })];
    try {
      const drawn = await showAnswers(dirs[0]);
      assert.deepEqual(drawn.texts, answers);
      assert.deepEqual(drawn.errors, []);
      // Each character drawn as itself: the two answers look different where they differ.
      const apart = differing(...drawn.inks);
      assert.ok(apart > 200, `the two answers differ in ${apart} pixels only`);

      // Without the fallback face both characters are the cut face's one box for a missing
      // character, and the two answers look the same: the characters are outside the cut faces,
      // so the test above needs the fallback face.
      const boxes = await showAnswers(dirs[1]);
      assert.deepEqual(boxes.texts, answers);
      const alike = differing(...boxes.inks);
      assert.ok(alike < apart / 10, `without the fallback face the answers differ in ${alike} pixels` +
        ` (with it: ${apart})`);
    } finally {
      for (const dir of dirs) fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  // The faces with PostScript outlines are rewritten with TrueType ones as the site is made; a
  // face rewritten in another second must be the same bytes, or every build would give the
  // package a new content-hashed name, and a player's browser would download it again.
  test('a face rewritten with TrueType outlines is the same bytes each time', async (t) => {
    const cache = path.join(siteDir, '..', 'CMakeCache.txt');
    const assets = fs.existsSync(cache) &&
      fs.readFileSync(cache, 'utf8').match(/^ZQ_WEB_ASSETS:PATH=(.*)$/m)?.[1];
    const face = assets && path.join(assets, 'fonts', 'marker-felt.ttf');
    if (!face || !fs.existsSync(face) || fs.readFileSync(face).subarray(0, 4).toString() !== 'OTTO') {
      t.skip('no face with PostScript outlines among the baked assets');
      return;
    }
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorna-face-'));
    try {
      const rewrite = (name) => {
        execFileSync(path.join(repo, 'tools/cff_to_truetype.py'), [face, path.join(dir, name)]);
        return fs.readFileSync(path.join(dir, name));
      };
      const first = rewrite('a.ttf');
      await new Promise((resolve) => setTimeout(resolve, 1100));
      const second = rewrite('b.ttf');
      assert.equal(first.subarray(0, 4).toString('hex'), '00010000');
      assert.ok(first.equals(second), 'the two rewrites differ');
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
