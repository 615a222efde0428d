// The browser build end to end: the served site in Debian's Chromium, emulating a phone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import http from 'node:http';
import { startSiteServer } from '../../tools/serve-web.mjs';
import { keepLinksInPage, locate, openPhone, phone, probe, repo, screenshotDifference, serveSite, siteDir,
  storageSettled, tap, tapAt, waitFor } from './lib.mjs';

const bank = JSON.parse(fs.readFileSync(path.join(repo, 'state/questions.json'), 'utf8'));
const correctAnswer = (n) => `answer${bank.questions[n - 1].correctAnswer}`;

let server;
before(async () => { server = await serveSite(); });
after(() => server.close());

// The three counters the game prints at launch from its save boxes (Skip, Remove, Hint: a
// number or "nil").
async function launchCounters(log) {
  const marker = (line) => line.startsWith('starting_count=');
  await waitFor(log.page, 'the launch lines', () => log.lines.some(marker));
  const at = log.lines.findIndex(marker);
  return { boxes: log.lines.slice(at - 3, at) };
}

// What the build put in the page: its version, code, pictures and packages.
const siteList = JSON.parse(fs.readFileSync(path.join(siteDir, 'index.html'), 'utf8')
  .match(/var ZQ_SITE = (.*);/)[1]);
const filesOfScale = (scale) => [siteList.code.js, siteList.code.wasm, siteList.posters[scale],
  siteList.packages[scale].start.name, siteList.packages[scale].rest.name].map((f) => `/${f}`);

async function restArrived(page) {
  await waitFor(page, 'the rest of the assets', () => page.evaluate(() => !!window.Module.zqRestReady), 60000);
}

async function open(page, url, log) {
  log.clear();
  log.page = page;
  await page.goto(url);
  await locate(page, 'startButton', 'start');
}

describe('a phone plays the game', () => {
  test('start, a lifeline and an answer; counters kept across reload, restart and offline', async () => {
    let browser = await openPhone();
    try {
      const { page } = browser;
      const requested = [];
      page.on('request', (r) => requested.push(new URL(r.url()).pathname));
      await open(page, server.url, browser.log);

      // Drawn at the device's pixels, with the "@2x" images and only those preloaded.
      const canvas = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        return { w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight };
      });
      assert.deepEqual(canvas, { w: 1170, h: 2532, cssW: 390, cssH: 844 });
      assert.ok(requested.some((r) => r.startsWith('/assets-2x-start.')), requested.join(' '));
      assert.ok(!requested.some((r) => /-1x[-.]/.test(r)), requested.join(' '));

      assert.deepEqual((await launchCounters(browser.log)).boxes, ['nil', 'nil', 'nil']);

      await tap(page, 'startButton', 'start');
      await tap(page, 'hint', 'ques1');
      const { counters } = await locate(page, 'hintLabel', 'ques1');
      await storageSettled(page);
      const question = await page.screenshot();
      await tap(page, correctAnswer(1), 'ques1');
      await locate(page, 'nextButton', 'next');
      const result = await page.screenshot();
      assert.notDeepEqual(result, question, 'the screen did not change after the answer');
      assert.deepEqual(browser.log.errors, []);
      // Every picture was there when drawn, those that came after the first frame too.
      assert.deepEqual(browser.log.warnings.filter((w) => /is missing/.test(w)), []);

      // A reload keeps the used Hint, read by the page while the code came.
      const hints = String(counters[2]);
      await open(page, server.url, browser.log);
      assert.equal((await launchCounters(browser.log)).boxes[2], hints);
      assert.equal(await page.evaluate(() => window.Module.zqStorage.readByPage), true);

      // So does closing the browser and opening it again on the same profile.
      await browser.context.close();
      browser = await openPhone({ profile: browser.profile });
      await open(browser.page, server.url, browser.log);
      assert.equal((await launchCounters(browser.log)).boxes[2], hints);

      // With no network the installed game still starts and plays.
      await waitFor(browser.page, 'the service worker', () =>
        browser.page.evaluate(() => !!navigator.serviceWorker.controller));
      await browser.context.setOffline(true);
      await open(browser.page, server.url, browser.log);
      await tap(browser.page, 'startButton', 'start');
      await tap(browser.page, correctAnswer(1), 'ques1');
      await locate(browser.page, 'nextButton', 'next');
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('the whole game by touch: 50 right answers, the ads, the final panels, a fresh start', async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      await open(page, server.url, browser.log);
      const shown = (name, scene) => async () => {
        const p = await probe(page, name);
        return p.x !== undefined && (!scene || p.scene === scene) ? p : null;
      };
      // One tap, once the screen has settled and the button would take it (a tap while the
      // button is still coming in or the screen is still fading does nothing, as on the phone),
      // and then the game must answer it.
      const press = async (name, scene, answered, what) => {
        await tap(page, name, scene, 60000);
        await waitFor(page, what, answered, 30000);
      };
      // One tap on a small button off its drawn face, inside the touch area of at least 44 x 44
      // CSS pixels around it: halfway between the face's edge and the area's, above or below.
      const pressMargin = async (name, scene, answered, what, side) => {
        await tapAt(page, name, scene, (p) => {
          assert.ok(p.touch[2] - p.touch[0] >= 44 && p.touch[3] - p.touch[1] >= 44,
            `${name}'s touch area is ${p.touch[2] - p.touch[0]} x ${p.touch[3] - p.touch[1]}`);
          return { x: p.x, y: side === 'above' ? (p.box[1] + p.touch[1]) / 2 : (p.box[3] + p.touch[3]) / 2 };
        }, 60000);
        await waitFor(page, what, answered, 30000);
      };
      // As a player does: waits for the countdown to become the X, then taps just below it. Until
      // then the ad's curtain covers the screen beneath: a button there shows, but no touch
      // reaches it.
      const closeAd = async (after, beneath) => {
        await waitFor(page, `the ad's X after ${after}`, async () =>
          (await probe(page, 'adCountdown')).text === 'X', 30000);
        if (beneath) {
          const covered = await probe(page, beneath);
          assert.ok(covered.x !== undefined && covered.pressable === false,
            `${beneath} under the ad after ${after}: ${JSON.stringify(covered)}`);
        }
        await pressMargin('adCloseButton', 'next', async () => !(await shown('adGroup')()),
          `the ad closed after ${after}`, 'below');
      };
      const adAfter = new Set([8, 16, 24, 32, 40]);
      const centre = phone.viewport.width / 2;

      await press('startButton', 'start', shown('answer1', 'ques1'), 'question 1');
      for (let n = 1; n <= bank.questions.length; ++n) {
        assert.equal((await locate(page, 'levelText', `ques${n}`)).text, `${n}/50`);
        await press(correctAnswer(n), `ques${n}`, shown('nextButton', 'next'), `the result of ${n}`);
        assert.equal((await locate(page, 'myText', 'next')).text, `${n} /50 Correct`);
        if (adAfter.has(n)) await closeAd(`question ${n}`, 'nextButton');
        // Next works once it has slid in to the middle.
        await waitFor(page, `Next in place after ${n}`, async () => {
          const p = await shown('nextButton', 'next')();
          return p && Math.abs(p.x - centre) < 0.5;
        });
        if (!adAfter.has(n)) assert.equal(await shown('adGroup')(), null, `an ad after question ${n}`);
        const then = n < bank.questions.length ? shown('answer1', `ques${n + 1}`) : shown('finalScore');
        await press('nextButton', 'next', then, `what follows question ${n}`);
      }

      // The final score, and its choice only after a while.
      const verdict = await locate(page, 'verdictText', 'next');
      assert.match(verdict.text, /you knew all the questions/);
      assert.equal((await probe(page, 'finalScore')).text, '50 /50 Correct');
      assert.equal(await shown('yesButton')(), null, 'the buttons came at once');
      await waitFor(page, 'the final buttons', shown('noButton', 'next'), 30000);
      for (const name of ['yesButton', 'noButton']) {
        const { touch } = await probe(page, name);
        assert.ok(touch[2] - touch[0] >= 44 && touch[3] - touch[1] >= 44,
          `${name}'s touch area is ${touch[2] - touch[0]} x ${touch[3] - touch[1]}`);
      }
      await press('yesButton', 'next', shown('adCountdown'), "the ad after the panel's yes");
      await closeAd("the panel's yes");
      await locate(page, 'reviewText', 'next');
      await pressMargin('reviewNoButton', 'next', shown('startButton', 'start'), 'the start screen',
        'above');

      // A new game from the first question with no score.
      await press('startButton', 'start', shown('answer1', 'ques1'), 'the new game');
      assert.equal((await locate(page, 'levelText', 'ques1')).text, '1/50');
      await press(correctAnswer(1), 'ques1', shown('nextButton', 'next'), 'the new first result');
      assert.equal((await locate(page, 'myText', 'next')).text, '1 /50 Correct');
      assert.deepEqual(browser.log.errors, []);
      // The code turns on no WebGL extension by itself: a call that needed one says so here
      // ("WebGL: INVALID_ENUM: ..."). The driver's notes on its speed are no error.
      assert.deepEqual(browser.log.warnings.filter((w) => /WebGL: [A-Z_]+:|GL_INVALID_/.test(w)), []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('turning the phone and resizing re-lay the canvas and keep the game', async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      await open(page, server.url, browser.log);
      await tap(page, 'startButton', 'start');
      await locate(page, 'answer1', 'ques1');
      const sizes = [
        { width: 844, height: 390, w: 2532, h: 1170 },
        { width: 500, height: 500, w: 1500, h: 1500 },
        { width: 390, height: 844, w: 1170, h: 2532 },
      ];
      for (const size of sizes) {
        await page.setViewportSize({ width: size.width, height: size.height });
        await waitFor(page, `the canvas at ${size.w}x${size.h}`, () => page.evaluate(([w, h]) => {
          const c = document.getElementById('canvas');
          return c.width === w && c.height === h;
        }, [size.w, size.h]));
        assert.equal((await probe(page)).scene, 'ques1');
      }
      // Touches still land where the answers are drawn now.
      await page.setViewportSize({ width: 844, height: 390 });
      await waitFor(page, 'the landscape canvas', () =>
        page.evaluate(() => document.getElementById('canvas').width === 2532));
      await tap(page, correctAnswer(1), 'ques1');
      await locate(page, 'nextButton', 'next');
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test("a desktop browser's keys press the buttons", async () => {
    const browser = await openPhone({ options: { hasTouch: false, isMobile: false } });
    try {
      const { page } = browser;
      await open(page, server.url, browser.log);
      await page.keyboard.press('Enter');
      await locate(page, 'hint', 'ques1');
      await page.keyboard.press('h');
      await locate(page, 'hintLabel', 'ques1');
      await page.keyboard.press(`${bank.questions[0].correctAnswer}`);
      await locate(page, 'nextButton', 'next');
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('platform rules follow ?platform=', async () => {
    const browser = await openPhone();
    try {
      const cases = [['', true], ['?platform=Android', false], ['?platform=iOS', true]];
      for (const [query, shareShown] of cases) {
        await open(browser.page, server.url + query, browser.log);
        const email = await probe(browser.page, 'emailButton');
        assert.equal(email.x !== undefined, shareShown, `share buttons with "${query}"`);
      }
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('each screen preloads the images of its own scale only', async () => {
    // 390 CSS pixels wide: "@2x" from 1.3 device pixels per content unit (800 wide) on.
    const cases = [[1, '1x'], [2, '1x'], [3, '2x']];
    for (const [ratio, scale] of cases) {
      const browser = await openPhone({ options: { deviceScaleFactor: ratio } });
      try {
        const requested = [];
        browser.page.on('request', (r) => requested.push(new URL(r.url()).pathname));
        await open(browser.page, server.url, browser.log);
        await restArrived(browser.page);
        const data = requested.filter((p) => p.endsWith('.data')).map((p) => p.replace(/\.[0-9a-f]+\.data$/, ''));
        assert.deepEqual(data, [`/assets-${scale}-start`, `/assets-${scale}-rest`], `ratio ${ratio}`);
        // The game draws the images of the scale the page chose.
        assert.deepEqual(browser.log.warnings.filter((w) => w.includes('preloaded')), [], `ratio ${ratio}`);
      } finally {
        await browser.context.close();
        browser.dispose();
      }
    }
  });

  test("installable: manifest, icons and a worker whose one cache holds every file of the phone's scale", async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      await open(page, server.url, browser.log);
      await waitFor(page, 'the service worker', () =>
        page.evaluate(() => !!navigator.serviceWorker.controller));
      const cdp = await browser.context.newCDPSession(page);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      // The page and every file a page at "@2x" uses; nothing of the other scale.
      const site = ['/', '/icon-192.png', '/manifest.webmanifest', ...filesOfScale(2)].sort();
      const cached = await page.evaluate(async () => {
        const names = (await caches.keys()).filter((k) => k.startsWith('zorna-'));
        const cache = await caches.open(names[0]);
        return { names, files: (await cache.keys()).map((r) => new URL(r.url).pathname).sort() };
      });
      assert.equal(cached.names.length, 1, cached.names.join(' '));
      assert.deepEqual(cached.files, site);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('a failed save to the browser storage is one console line and the game goes on', async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      await open(page, server.url, browser.log);
      await storageSettled(page);
      await page.evaluate(() => {
        window.Module.FS.syncfs = (populate, done) => done(new Error('QuotaExceededError'));
      });
      await tap(page, 'startButton', 'start');
      await tap(page, 'hint', 'ques1');
      await tap(page, correctAnswer(1), 'ques1');
      await locate(page, 'nextButton', 'next');
      const failures = browser.log.warnings.filter((w) => w.includes('could not save the counters'));
      assert.equal(failures.length, 1, browser.log.warnings.join('\n'));
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('links open as a phone expects: the review page in a new tab, mail and text by URL', async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      await keepLinksInPage(page);
      await open(page, server.url, browser.log);
      const cases = [
        ['reviewButton', /^https:\/\/[^/]+\/store\/apps\/details\?id=/, true],
        ['emailButton', /^mailto:\?subject=You%20think%20you%20know%20Zorna%20V%3F&body=/, false],
        ['textButton', /^sms:\?body=You%20think%20you%20know%20Zorna/, false],
      ];
      for (const [button, url, newTab] of cases) {
        await tap(page, button, 'start');
        const opened = await waitFor(page, `the link of ${button}`, () =>
          page.evaluate(() => window.zqOpened.shift()));
        assert.match(opened.url, url);
        assert.equal(opened.newTab, newTab, button);
      }
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('a hidden page stops the game where it is, and shown again it goes on from there', async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      await open(page, server.url, browser.log);
      // What the browser says when the tab goes to the background and comes back.
      const setHidden = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        Object.defineProperty(document, 'visibilityState',
          { configurable: true, get: () => (h ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
      await tap(page, 'startButton', 'start');
      await tap(page, correctAnswer(1), 'ques1');
      // The Next button slides in over a second; hidden, it stays where it was.
      await locate(page, 'nextButton', 'next');
      await setHidden(true);
      // The game's time runs up to the moment the page was hidden (a pass may still be on its
      // way there), and no further; shown again, the slide goes on from where it stood.
      const nextX = async () => (await probe(page, 'nextButton')).x;
      const away = await waitFor(page, 'the game to stand still', async () => {
        const before = await nextX();
        await page.waitForTimeout(100);
        return (await nextX()) === before ? { x: before } : null;
      });
      await page.waitForTimeout(1500);
      assert.equal(await nextX(), away.x, 'the Next button moved while hidden');
      await setHidden(false);
      await waitFor(page, 'the slide to go on', async () => (await nextX()) !== away.x);
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('random touches for a while log no error', async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      // The soak is about the game, not the browser's handling of mail and text links.
      await keepLinksInPage(page);
      await open(page, server.url, browser.log);
      let seed = Number(process.env.ZQ_SOAK_SEED || Date.now() % 100000);
      console.error(`soak seed ${seed} (ZQ_SOAK_SEED repeats it)`);
      const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
      const { width, height } = phone.viewport;
      for (let i = 0; i < 300; ++i) {
        await page.touchscreen.tap(random() * width, random() * height);
        await page.waitForTimeout(random() < 0.1 ? 600 : 20);
      }
      assert.equal((await probe(page)).ready, true);
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });
});

// A request straight to the server, as a browser accepting `encodings` sends it.
function get(url, encodings) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers: encodings === null ? {} : { 'Accept-Encoding': encodings } }, (res) => {
      const parts = [];
      res.on('data', (part) => parts.push(part));
      res.on('end', () => resolve({ headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

// Holds every request for files whose path matches, until release() lets them all go on; with
// `once`, only the first such request is held and later ones pass.
async function hold(page, pattern, { once = false } = {}) {
  const held = [];
  let releasing = false;
  let seen = 0;
  await page.route(pattern, (route) => {
    ++seen;
    if (releasing || (once && seen > 1)) route.continue().catch(() => {});
    else held.push(route);
  });
  return {
    seen: () => seen,
    release: () => {
      releasing = true;
      for (const route of held.splice(0)) route.continue().catch(() => {});
    },
  };
}

describe("on a phone's network", () => {
  test('a first visit brings each file once, compressed, and nothing of the other scale', async () => {
    const log = [];
    const own = await startSiteServer({ root: siteDir, log });
    const browser = await openPhone();
    try {
      const { page } = browser;
      await open(page, own.url, browser.log);
      await restArrived(page);
      await waitFor(page, 'the service worker', () => page.evaluate(() => !!navigator.serviceWorker.controller));
      // The worker's install has finished once it controls the page; let the link fall quiet.
      await page.waitForTimeout(500);
      const bodies = log.filter((r) => r.status === 200).map((r) => r.path);
      const counts = {};
      for (const p of bodies) counts[p] = (counts[p] || 0) + 1;
      assert.deepEqual(Object.entries(counts).filter(([, n]) => n > 1), [], bodies.join(' '));
      for (const file of filesOfScale(2)) assert.ok(bodies.includes(file), `${file} in ${bodies.join(' ')}`);
      assert.deepEqual(bodies.filter((p) => filesOfScale(1).includes(p) && !filesOfScale(2).includes(p)), []);
      // What compresses came compressed.
      for (const r of log.filter((e) => e.status === 200 && /(\/|\.js|\.wasm|\.data)$/.test(e.path))) {
        assert.equal(r.encoding, 'br', r.path);
      }
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
      await own.close();
    }
  });

  test('the server sends the encoding the browser accepts, says it varies by it, and the same bytes', async () => {
    const file = siteList.code.js;
    const raw = fs.readFileSync(path.join(siteDir, file));
    const zlib = await import('node:zlib');
    const cases = [
      ['br, gzip', 'br', (b) => zlib.brotliDecompressSync(b)],
      ['gzip, deflate', 'gzip', (b) => zlib.gunzipSync(b)],
      ['gzip;q=0, br;q=0', undefined, (b) => b],
      [null, undefined, (b) => b],
    ];
    for (const [accepted, encoding, decode] of cases) {
      const { headers, body } = await get(`${server.url}${file}`, accepted);
      assert.equal(headers['content-encoding'], encoding, `Accept-Encoding: ${accepted}`);
      assert.equal(headers.vary, 'Accept-Encoding');
      assert.ok(decode(body).equals(raw), `Accept-Encoding: ${accepted}`);
    }
    // A picture goes as it is; a page without a sibling is gzipped on the fly.
    const poster = await get(`${server.url}${siteList.posters[2]}`, 'br, gzip');
    assert.equal(poster.headers['content-encoding'], undefined);
    const manifest = await get(`${server.url}manifest.webmanifest`, 'gzip');
    assert.equal(manifest.headers['content-encoding'], 'gzip');
    assert.equal(JSON.parse(zlib.gunzipSync(manifest.body)).short_name, 'Zorna Trivia');
  });

  test('the picture and the progress show before the code runs; a stalled download says so and trying again works', async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      const wasm = await hold(page, `**/${siteList.code.wasm}`, { once: true });
      await page.goto(server.url);
      await waitFor(page, 'the picture', () => page.evaluate(() => {
        const img = document.getElementById('poster');
        return img.complete && img.naturalWidth > 0 && !img.hidden;
      }));
      const before = await page.evaluate(() => ({
        status: document.getElementById('status').textContent,
        ran: !!(window.Module && window.Module.calledRun),
      }));
      assert.match(before.status, /^Loading… \d+ %$/);
      assert.equal(before.ran, false);
      // No byte of the code for a while: the page says so and offers to try again.
      await waitFor(page, 'the stalled message', () => page.evaluate(() =>
        !document.getElementById('problem').hidden), 30000);
      const text = await page.evaluate(() => document.getElementById('problem-text').textContent);
      assert.match(text, /stalled/);
      assert.equal(wasm.seen(), 1);
      await page.click('#retry');
      await locate(page, 'startButton', 'start');
      assert.equal(wasm.seen(), 2);
      assert.equal(await page.evaluate(() => document.getElementById('poster').hidden), true);
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test("the start screen's backdrop made by the browser while the code compiles, on the page's WebGL context, draws as the game's own", async () => {
    const desktop = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1, isMobile: false,
      hasTouch: false };
    for (const [screen, options] of [['a phone', {}], ['a desktop window', desktop]]) {
      const browser = await openPhone({ options });
      try {
        const { page } = browser;
        // Every WebGL context asked for, with its attributes: the page's own first, then the game's.
        await page.addInitScript(() => {
          const getContext = HTMLCanvasElement.prototype.getContext;
          window.zqAsked = [];
          HTMLCanvasElement.prototype.getContext = function (type, attributes) {
            if (attributes) window.zqAsked.push([type, attributes]);
            return getContext.call(this, type, attributes);
          };
        });
        const settledStart = async () => {
          await open(page, server.url, browser.log);
          await waitFor(page, 'the start screen settled', async () => (await probe(page)).settled);
          return page.screenshot();
        };
        const early = await settledStart();
        const seen = await page.evaluate(() => ({ taken: !!window.Module.zqEarlyTaken,
          asked: window.zqAsked }));
        assert.equal(seen.taken, true, `${screen}: the game decoded the start backdrop itself`);
        const same = ['alpha', 'depth', 'stencil', 'antialias'];
        const pick = (a) => Object.fromEntries(same.map((k) => [k, !!a[k]]));
        assert.equal(seen.asked.length, 2, JSON.stringify(seen.asked));
        assert.deepEqual(seen.asked.map(([type]) => type), ['webgl', 'webgl']);
        assert.deepEqual(pick(seen.asked[0][1]), pick(seen.asked[1][1]), screen);
        assert.deepEqual(browser.log.warnings.filter((w) => /decoding it again/.test(w)), []);

        // With no browser decoder the game decodes it: the same screen, but for the decoders'
        // rounding.
        await page.addInitScript(() => { delete window.createImageBitmap; });
        const own = await settledStart();
        assert.equal(await page.evaluate(() => !!window.Module.zqEarlyTaken), false);
        const d = await screenshotDifference(await browser.context.newPage(), early, own);
        assert.ok(d.mean < 1.5 && d.off < 0.01, `${screen}: ${JSON.stringify(d)}`);
        assert.deepEqual(browser.log.errors, []);
      } finally {
        await browser.context.close();
        browser.dispose();
      }
    }
  });

  test('a failed download says so and trying again works', async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      let fails = 1;
      await page.route(`**/${siteList.packages[2].start.name}`, (route) =>
        (fails-- > 0 ? route.fulfill({ status: 503, body: 'busy' }) : route.continue()));
      await page.goto(server.url);
      await waitFor(page, 'the failure message', () => page.evaluate(() =>
        !document.getElementById('problem').hidden));
      assert.match(await page.evaluate(() => document.getElementById('problem-text').textContent),
        /failed \(HTTP 503\)/);
      await page.click('#retry');
      await locate(page, 'startButton', 'start');
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  // The start screen's package holds only what its first frame draws; every other picture comes
  // with the rest and is found then, whether the player waited for it or not.
  test('the code compiled on a first visit is what the next visit runs, through the service worker', async () => {
    // V8 keeps a module's compiled code once its optimised code has stopped growing for two
    // seconds, which a game that keeps drawing may take long to reach; with no wait it keeps it
    // as soon as there is some, so the test need not play.
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zorna-code-cache-'));
    const extraArgs = ['--js-flags=--wasm-caching-timeout-ms=0'];
    const kept = () => {
      const dir = path.join(profile, 'Default', 'Code Cache', 'wasm');
      if (!fs.existsSync(dir)) return 0;
      return fs.readdirSync(dir).reduce((n, f) => n + fs.statSync(path.join(dir, f)).size, 0);
    };
    try {
      let browser = await openPhone({ profile, extraArgs });
      await open(browser.page, server.url, browser.log);
      await restArrived(browser.page);
      await waitFor(browser.page, 'the service worker',
        () => browser.page.evaluate(() => !!navigator.serviceWorker.controller));
      await waitFor(browser.page, 'the compiled code kept', async () => kept() > 100000, 30000);
      await browser.context.close();

      browser = await openPhone({ profile, extraArgs });
      const cdp = await browser.context.newCDPSession(browser.page);
      const events = [];
      cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value.map((e) => e.name)));
      const traced = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
      await cdp.send('Tracing.start', { traceConfig: {
        includedCategories: ['disabled-by-default-devtools.timeline'] }, transferMode: 'ReportEvents' });
      await open(browser.page, server.url, browser.log);
      await cdp.send('Tracing.end');
      await traced;
      assert.ok(events.includes('v8.wasm.moduleCacheHit'), 'the second visit compiled the code again');
      assert.deepEqual(browser.log.errors, []);
      await browser.context.close();
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
    }
  });

  test('a player who starts before the rest has come waits on "Loading..." and then plays', async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      const rest = await hold(page, `**/${siteList.packages[2].rest.name}`);
      await open(page, server.url, browser.log);
      await tap(page, 'startButton', 'start');
      assert.equal((await locate(page, 'loadingText', 'sceneWait')).text, 'Loading...');
      await page.waitForTimeout(1000);
      assert.equal((await probe(page)).scene, 'sceneWait');
      rest.release();
      await tap(page, correctAnswer(1), 'ques1');
      assert.equal((await locate(page, 'myText', 'next')).text, '1 /50 Correct');
      assert.deepEqual(browser.log.errors, []);
      // The cheer, still on its way when the sound device opened, was waited for, not reported.
      assert.deepEqual(browser.log.warnings.filter((w) => /is missing|cannot load/.test(w)), []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });
});
