// Shared by the browser tests and the benchmark: the site's server, Debian's Chromium in phone
// emulation, and reading the game through its page.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
export const siteDir = process.env.ZQ_SITE_DIR || path.join(repo, 'build-web/site');

// A phone: 390 x 844 CSS pixels at ratio 3, touch.
export const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true,
  isMobile: true };

export function chromiumPath() {
  if (process.env.ZQ_CHROMIUM) return process.env.ZQ_CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('Chromium is not on PATH (set ZQ_CHROMIUM, or run tools/install-deps.sh web)');
  }
}

// The site (or a copy of it) on 127.0.0.1 at a free port; `close()` stops it.
export async function serveSite(dir = siteDir) {
  const child = spawn(process.execPath, [path.join(repo, 'tools/serve-web.mjs'), dir, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const line = text.split('\n')[0];
      if (text.includes('\n')) resolve(line.trim());
    });
    child.on('exit', (code) => reject(new Error(`the site's server ended (${code})`)));
  });
  return { url, close: () => child.kill() };
}

// A browser with its own profile that outlives the browser, so storage can be checked
// across a restart; `dispose()` removes the profile.
// `extraArgs` go to Chromium after the usual ones.
export async function openPhone({ profile, options = {}, extraArgs = [] } = {}) {
  const dir = profile || fs.mkdtempSync(path.join(os.tmpdir(), 'zorna-web-'));
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--autoplay-policy=no-user-gesture-required', ...extraArgs];
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: chromiumPath(),
    headless: true,
    args,
    ...phone,
    ...options,
  });
  const page = context.pages()[0] || await context.newPage();
  const log = watch(page);
  return { context, page, log, profile: dir,
    dispose: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// Everything the page says: the game's console lines (console.log), its diagnostics
// (console.warn) and errors, from the moment of the call.
export function watch(page) {
  const log = { lines: [], warnings: [], errors: [] };
  page.on('console', (message) => {
    const type = message.type();
    if (type === 'log') log.lines.push(message.text());
    else if (type === 'warning') log.warnings.push(message.text());
    else if (type === 'error') log.errors.push(message.text());
  });
  page.on('pageerror', (error) => log.errors.push(String(error)));
  log.clear = () => { log.lines.length = 0; log.warnings.length = 0; log.errors.length = 0; };
  return log;
}

// The game's own view of the page: its scene, whether the screen has settled, and where an
// object's centre is, in CSS pixels of the page (the game reports them on its canvas, which the
// page may inset from the edges), and whether a touch there would press it.
export async function probe(page, name = null) {
  return page.evaluate((n) => {
    const M = window.Module;
    if (!M || !M.calledRun || !M.ccall) return { ready: false };
    const p = JSON.parse(M.ccall('zq_web_probe', 'string', ['string'], [n]));
    const at = document.getElementById('canvas').getBoundingClientRect();
    const shift = (r) => [r[0] + at.left, r[1] + at.top, r[2] + at.left, r[3] + at.top];
    if (p.x !== undefined) { p.x += at.left; p.y += at.top; }
    if (p.box) { p.box = shift(p.box); p.touch = shift(p.touch); }
    return p;
  }, name);
}

// Every button on screen, with its drawn rectangle (`box`) and touch area (`touch`) as
// [left, top, right, bottom] in CSS pixels of the page.
export async function buttons(page) {
  return page.evaluate(() => {
    const M = window.Module;
    if (!M || !M.calledRun || !M.ccall) return [];
    const at = document.getElementById('canvas').getBoundingClientRect();
    const shift = (r) => [r[0] + at.left, r[1] + at.top, r[2] + at.left, r[3] + at.top];
    return JSON.parse(M.ccall('zq_web_buttons', 'string', [], []))
      .map((b) => ({ ...b, box: shift(b.box), touch: shift(b.touch) }));
  });
}

// How two screenshots of the page differ, read in the page: the mean difference of a colour
// channel (0 to 255) and the share of pixels where some channel differs by more than 32. Pictures
// decoded by the browser and by the game's own decoder round differently, by a little everywhere;
// a picture wrong in its colours or its place differs by much, over much of it.
export async function screenshotDifference(page, a, b) {
  return page.evaluate(async ([first, second]) => {
    const pixels = async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    };
    const [p, q] = [await pixels(first), await pixels(second)];
    if (p.length !== q.length) return { mean: 255, off: 1 };
    let total = 0, off = 0;
    for (let i = 0; i < p.length; i += 4) {
      let most = 0;
      for (let c = 0; c < 3; ++c) {
        const d = Math.abs(p[i + c] - q[i + c]);
        total += d;
        most = Math.max(most, d);
      }
      if (most > 32) ++off;
    }
    return { mean: total / (p.length / 4 * 3), off: off / (p.length / 4) };
  }, [a.toString('base64'), b.toString('base64')]);
}

export async function waitFor(page, what, check, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await page.waitForTimeout(50);
  }
}

// Waits until the object is on screen in the scene, and returns where.
export async function locate(page, name, scene) {
  return waitFor(page, `${name}${scene ? ` in ${scene}` : ''}`, async () => {
    const p = await probe(page, name);
    return p.ready && p.x !== undefined && (!scene || p.scene === scene) ? p : null;
  });
}

// Taps the button once, as a player does who waits for the screen: once it has settled and a
// touch at the button's centre would press it. A tap that the game then loses is the test's
// failure to see, so there is no second one.
export async function tap(page, name, scene, timeout = 20000) {
  return tapAt(page, name, scene, (p) => p, timeout);
}

// The same, at the point `where(probe)` gives (a point of the button's touch area off its face).
export async function tapAt(page, name, scene, where, timeout = 20000) {
  const p = await waitFor(page, `${name}${scene ? ` in ${scene}` : ''} ready to press`, async () => {
    const q = await probe(page, name);
    return q.ready && q.x !== undefined && (!scene || q.scene === scene) && q.settled &&
      q.pressable ? q : null;
  }, timeout);
  const at = where(p);
  await page.touchscreen.tap(at.x, at.y);
  return p;
}

// Until the counters written so far are in the browser's storage.
export async function storageSettled(page) {
  await waitFor(page, 'the storage to settle', () => page.evaluate(() => {
    const s = window.Module && window.Module.zqStorage;
    return !!s && s.ready && !s.busy && !s.again;
  }));
}

// Links the game opens are recorded in window.zqOpened instead of leaving the page.
export async function keepLinksInPage(page) {
  await page.addInitScript(() => {
    window.zqOpened = [];
    let module;
    Object.defineProperty(window, 'Module', {
      configurable: true,
      get() { return module; },
      set(m) {
        m.openExternal = (url, newTab) => window.zqOpened.push({ url, newTab });
        module = m;
      },
    });
  });
}
