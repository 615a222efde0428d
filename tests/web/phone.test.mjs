// A phone browser's own rules, end to end in Debian's Chromium: one touch at a time, touch areas
// a finger can hit, the storage and the tabs of one device, turning, notches, a hidden page, a
// lost drawing surface and a new version.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { buttons, locate, openPhone, probe, repo, screenshotDifference, serveSite, siteDir,
  storageSettled, tap, waitFor, watch }
  from './lib.mjs';

const bank = JSON.parse(fs.readFileSync(path.join(repo, 'state/questions.json'), 'utf8'));
const correctAnswer = (n) => `answer${bank.questions[n - 1].correctAnswer}`;
const wrongAnswer = (n) => `answer${bank.questions[n - 1].correctAnswer % 4 + 1}`;

let server;
before(async () => { server = await serveSite(); });
after(() => server.close());

async function withPhone(options, body) {
  const browser = await openPhone(options);
  try {
    await body(browser);
  } finally {
    await browser.context.close();
    browser.dispose();
  }
}

async function open(browser, url = server.url) {
  browser.log.clear();
  await browser.page.goto(url);
  await locate(browser.page, 'startButton', 'start');
}

const shown = (page, name, scene) => async () => {
  const p = await probe(page, name);
  return p.x !== undefined && (!scene || p.scene === scene) ? p : null;
};

// Taps the button until the game has answered: a tap while it is still coming in or the screen
// is still fading does nothing, as on the phone.
async function press(page, name, scene, answered, what) {
  return waitFor(page, what, async () => {
    const p = await shown(page, name, scene)();
    if (!p) return answered();
    await page.touchscreen.tap(p.x, p.y);
    return waitFor(page, what, answered, 5000).catch(() => null);
  }, 60000);
}

// From the start screen, every question right up to the result of question `last`.
async function playTo(page, last) {
  await press(page, 'startButton', 'start', shown(page, 'answer1', 'ques1'), 'question 1');
  for (let n = 1; n <= last; ++n) {
    await press(page, correctAnswer(n), `ques${n}`, shown(page, 'nextButton', 'next'),
      `the result of ${n}`);
    if (n === last) return;
    await waitFor(page, `Next in place after ${n}`, async () => {
      const p = await shown(page, 'nextButton', 'next')();
      return p && Math.abs(p.x - await page.evaluate(() => innerWidth / 2)) < 0.5;
    });
    await press(page, 'nextButton', 'next', shown(page, 'answer1', `ques${n + 1}`),
      `question ${n + 1}`);
  }
}

const width = (r) => r[2] - r[0];
const height = (r) => r[3] - r[1];

describe('a phone browser\'s rules', () => {
  test('two fingers on two answers: only the first counts, and the right one never shows', async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      await open(browser);
      await tap(page, 'startButton', 'start');
      const wrong = await locate(page, wrongAnswer(1), 'ques1');
      const right = await locate(page, correctAnswer(1), 'ques1');
      const cdp = await browser.context.newCDPSession(page);
      const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
      const one = { x: wrong.x, y: wrong.y, id: 1 }, two = { x: right.x, y: right.y, id: 2 };
      await touch('touchStart', [one]);
      await touch('touchStart', [one, two]);
      await page.waitForTimeout(200);
      assert.equal((await probe(page, correctAnswer(1))).tint, undefined, 'the right answer tinted');
      await touch('touchEnd', [one]);  // the second finger lifts first
      await touch('touchEnd', []);
      await locate(page, 'incorrectText', 'ques1');
      assert.equal((await probe(page, correctAnswer(1))).tint, undefined, 'the right answer tinted');
      assert.deepEqual(browser.log.errors, []);
    });
  });

  test('a small button takes a finger over 48 CSS px: the ad\'s X on a 360-wide phone at ratio 2', async () => {
    const options = { viewport: { width: 360, height: 740 }, deviceScaleFactor: 2 };
    await withPhone({ options }, async (browser) => {
      const { page } = browser;
      await open(browser);
      await playTo(page, 8);
      await waitFor(page, 'the ad\'s X', async () => (await probe(page, 'adCountdown')).text === 'X',
        30000);
      const close = await probe(page, 'adCloseButton');
      // The X is drawn 70 units tall: 31.5 CSS px at 0.45 px a unit. A finger 20 px below its
      // centre is off its face, inside a touch area of 48.
      await page.touchscreen.tap(close.x, close.y + 20);
      await waitFor(page, 'the ad to close', async () => !(await shown(page, 'adGroup')()), 5000);
      assert.ok(height(close.box) < 44, `the X is drawn ${height(close.box)} px tall`);
      assert.ok(close.y + 20 > close.box[3], 'the tap landed on the face');
      assert.ok(width(close.touch) >= 48 - 0.01 && height(close.touch) >= 48 - 0.01,
        `touch area ${width(close.touch)} x ${height(close.touch)}`);
      assert.deepEqual(browser.log.errors, []);
    });
  });
  test('no IndexedDB at all: the game plays without saving, with one console line', async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      await page.addInitScript(() => {
        Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
      });
      await open(browser);
      await tap(page, 'startButton', 'start');
      await tap(page, 'hint', 'ques1');
      await tap(page, correctAnswer(1), 'ques1');
      await locate(page, 'nextButton', 'next');
      const storage = browser.log.warnings.filter((w) => /browser storage/.test(w));
      assert.equal(storage.length, 1, storage.join('\n'));
      assert.match(storage[0], /no browser storage.*IndexedDB.*the counters last until the page closes/);
      assert.equal(await page.evaluate(() => document.getElementById('status').hidden), true);
      assert.deepEqual(browser.log.errors, []);
    });
  });

  test('a browser storage that cannot be read: the game plays without saving, with one console line', async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      await page.addInitScript(() => {
        IDBFactory.prototype.open = () => { throw new DOMException('refused', 'UnknownError'); };
      });
      await open(browser);
      await tap(page, 'startButton', 'start');
      await tap(page, 'hint', 'ques1');
      await tap(page, correctAnswer(1), 'ques1');
      await locate(page, 'nextButton', 'next');
      const storage = browser.log.warnings.filter((w) => /browser storage/.test(w));
      assert.equal(storage.length, 1, storage.join('\n'));
      assert.match(storage[0], /could not read the browser storage \(.*refused.*\); the counters last until the page closes/);
      // Nothing is written over what the storage may still hold.
      assert.equal(await page.evaluate(() => window.Module.zqStorage.syncs), 0);
      assert.deepEqual(browser.log.errors, []);
    });
  });

  test('one game per device: another tab offers to play here, and no spend is ever lost', async () => {
    await withPhone({}, async (browser) => {
      const a = browser.page;
      await open(browser);
      const notice = (page) => () => page.evaluate(() => {
        const e = document.getElementById('elsewhere');
        return !e.hidden && e.textContent.includes('The game is open in another tab.');
      });
      const playHere = async (page) => {
        await page.bringToFront();
        await page.tap('#elsewhere button');
      };
      const newTab = async () => {
        const page = await browser.context.newPage();
        const log = watch(page);
        await page.goto(server.url);
        await waitFor(page, 'the notice in the new tab', notice(page));
        // Its game waits: it has read nothing and written nothing.
        assert.equal((await probe(page)).ready, false);
        return { page, log };
      };
      const spend = async (page, lifeline, then) => {
        await page.bringToFront();
        await tap(page, 'startButton', 'start');
        await tap(page, lifeline, 'ques1');
        await then();
        await storageSettled(page);
      };

      const b = await newTab();
      await spend(a, 'hint', () => locate(a, 'hintLabel', 'ques1'));
      // B plays here: it reads the counters afresh, and A stops where it is.
      await playHere(b.page);
      await locate(b.page, 'startButton', 'start');
      await waitFor(a, 'the notice in A', notice(a));
      await spend(b.page, 'remove', () => waitFor(b.page, 'the Remove spent', async () =>
        (await probe(b.page)).counters[1] === 9));
      // A plays here again, on the counters as B left them: it reloads to read them afresh.
      await Promise.all([a.waitForEvent('load'), playHere(a)]);
      await locate(a, 'startButton', 'start');
      await waitFor(b.page, 'the notice in B', notice(b.page));
      await spend(a, 'skip', () => locate(a, 'nextButton', 'next'));
      // A third tab reads what every tab spent.
      const c = await newTab();
      await playHere(c.page);
      await locate(c.page, 'startButton', 'start');
      const at = c.log.lines.findIndex((line) => line.startsWith('starting_count='));
      assert.deepEqual(c.log.lines.slice(at - 3, at), ['9', '9', '49'], c.log.lines.join('\n'));
      for (const log of [browser.log, b.log, c.log]) assert.deepEqual(log.errors, []);
    });
  });

  test('turned sideways: a sign in a phone\'s letterbox with the game running between; a tablet plays letterboxed', async () => {
    const turnSign = (page) => page.evaluate(() => {
      const sign = document.getElementById('turn');
      if (sign.hidden) return null;
      return { text: sign.textContent,
        panels: [...sign.children].map((d) => d.getBoundingClientRect().toJSON()) };
    });
    await withPhone({}, async (browser) => {
      const { page } = browser;
      await open(browser);
      assert.equal(await turnSign(page), null, 'a sign when upright');
      await tap(page, 'startButton', 'start');
      await locate(page, 'answer1', 'ques1');
      await page.setViewportSize({ width: 844, height: 390 });
      const sign = await waitFor(page, 'the sign', () => turnSign(page));
      assert.match(sign.text, /Turn your phone upright/);
      // The sign fills the letterbox on both sides and leaves the game clear, once the game has
      // laid itself out in the turned page (its next pass after the turn, which on a busy
      // machine can come after the sign).
      const [left, right] = sign.panels;
      let game = null;
      await waitFor(page, 'the game laid out clear of the sign', async () => {
        game = (await probe(page, 'answer1')).box;
        return game && left.right <= game[0] + 1 && right.left >= game[2] - 1;
      }).catch(() => {});
      assert.ok(left.right <= game[0] + 1 && right.left >= game[2] - 1,
        `${JSON.stringify(sign.panels)} over the game at ${game}`);
      assert.ok(left.width > 100 && right.width > 100, JSON.stringify(sign.panels));
      // The game runs under it: a touch answers, and the result comes.
      await tap(page, correctAnswer(1), 'ques1');
      await locate(page, 'nextButton', 'next');
      await page.setViewportSize({ width: 390, height: 844 });
      await waitFor(page, 'the sign to go', async () => (await turnSign(page)) === null);
      assert.equal((await probe(page)).scene, 'next');
      assert.deepEqual(browser.log.errors, []);
    });
    // Screens large enough for the content play letterboxed without a sign.
    const large = [
      ['a tablet', { viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2 }],
      ['a desktop window', { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1,
        hasTouch: false, isMobile: false }],
    ];
    for (const [what, options] of large) {
      await withPhone({ options }, async (browser) => {
        await open(browser);
        assert.equal(await turnSign(browser.page), null, what);
      });
    }
  });

  test('notches: the game is letterboxed inside the safe area, and no touch area leaves it', async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      await open(browser);
      // An installed game on a phone with a notch at the top and a home bar at the bottom.
      const inset = { top: 47, right: 0, bottom: 34, left: 0 };
      await page.evaluate((i) => {
        for (const side of ['top', 'right', 'bottom', 'left']) {
          document.documentElement.style.setProperty(`--safe-${side}`, `${i[side]}px`);
        }
      }, inset);
      const safe = { left: inset.left, top: inset.top, right: 390 - inset.right,
        bottom: 844 - inset.bottom };
      await waitFor(page, 'the canvas inside the safe area', () => page.evaluate((s) => {
        const c = document.getElementById('canvas');
        const r = c.getBoundingClientRect();
        return r.top === s.top && r.bottom === s.bottom && c.height === Math.round((s.bottom - s.top) * 3);
      }, safe));
      const inside = (r, what) => assert.ok(r[0] >= safe.left - 0.01 && r[1] >= safe.top - 0.01 &&
        r[2] <= safe.right + 0.01 && r[3] <= safe.bottom + 0.01, `${what} at ${r}`);
      for (const b of await buttons(page)) inside(b.touch, `${b.name}'s touch area`);
      await tap(page, 'startButton', 'start');
      await locate(page, 'answer1', 'ques1');
      for (const b of await buttons(page)) inside(b.touch, `${b.name}'s touch area`);
      const level = await probe(page, 'levelText');
      inside([level.x, level.y, level.x, level.y], '"1/50"');
      // Around the safe area the page shows the letterbox's black.
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor),
        'rgb(0, 0, 0)');
      await tap(page, correctAnswer(1), 'ques1');
      await locate(page, 'nextButton', 'next');
      assert.deepEqual(browser.log.errors, []);
    });
  });

  test('persistent storage is asked for once, after the first touch; a refusal is one line', async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      await page.addInitScript(() => {
        window.zqPersistAsked = 0;
        Object.defineProperty(navigator.storage, 'persist', {
          configurable: true,
          value: () => { window.zqPersistAsked++; return Promise.resolve(false); },
        });
      });
      await open(browser);
      await page.waitForTimeout(500);
      assert.equal(await page.evaluate(() => window.zqPersistAsked), 0, 'asked before any play');
      await tap(page, 'startButton', 'start');
      await waitFor(page, 'the ask', () => page.evaluate(() => window.zqPersistAsked === 1));
      await tap(page, 'hint', 'ques1');
      await tap(page, correctAnswer(1), 'ques1');
      await locate(page, 'nextButton', 'next');
      assert.equal(await page.evaluate(() => window.zqPersistAsked), 1);
      const refused = browser.log.warnings.filter((w) => w.includes('persistent storage'));
      assert.equal(refused.length, 1, refused.join('\n'));
      assert.deepEqual(browser.log.errors, []);
    });
  });
  test('a hidden or stalled page stops the game\'s clock, and goes on where it was', async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      await open(browser);
      const centre = await page.evaluate(() => innerWidth / 2);
      // Hidden for 3 s: the browser's own visibility event, with the document saying it is
      // hidden. (Headless Chromium shows every page, whatever is in front, and takes no
      // lifecycle freeze.) Or stalled for 3 s, as the browser stops a page's code: no frames and
      // no word of it.
      const ways = [
        ['hidden', () => page.evaluate(async () => {
          const show = (hidden) => {
            Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
            Object.defineProperty(document, 'visibilityState', { configurable: true,
              get: () => (hidden ? 'hidden' : 'visible') });
            document.dispatchEvent(new Event('visibilitychange'));
          };
          show(true);
          await new Promise((r) => setTimeout(r, 3000));
          show(false);
        })],
        ['stalled', () => page.evaluate(() => {
          for (const end = performance.now() + 3000; performance.now() < end;);
        })],
      ];
      await tap(page, 'startButton', 'start');
      for (const [n, [how, away]] of ways.entries()) {
        const question = n + 1;
        await locate(page, correctAnswer(question), `ques${question}`);
        await tap(page, correctAnswer(question), `ques${question}`);
        // Early in the Next button's one-second slide, the page goes away for 3 s.
        const early = await waitFor(page, 'the slide', async () => {
          const p = await shown(page, 'nextButton', 'next')();
          return p && p.x < centre - 120 ? p : null;
        });
        await away();
        const back = await probe(page, 'nextButton');
        assert.ok(back.x < centre - 20, `${how}: Next at ${back.x} of ${centre} on coming back (from ${early.x})`);
        await waitFor(page, 'the slide to end', async () =>
          Math.abs((await probe(page, 'nextButton')).x - centre) < 0.5);
        await press(page, 'nextButton', 'next', shown(page, 'answer1', `ques${question + 1}`),
          `question ${question + 1}`);
      }
      assert.deepEqual(browser.log.errors, []);
    });
  });

  // Lost and given back, the canvas's pictures are made again in the frames that draw them, by
  // the game's own decoder.
  async function loseAndRestoreSurface(page) {
    await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
      window.zqLoseContext = gl.getExtension('WEBGL_lose_context');
      window.zqLoseContext.loseContext();
    });
    await waitFor(page, 'the loss', () => page.evaluate(() => window.Module.zqSurface.losses === 1));
    await page.waitForTimeout(300);
    await page.evaluate(() => window.zqLoseContext.restoreContext());
    await waitFor(page, 'the pictures made again', () =>
      page.evaluate(() => window.Module.zqSurface.restores === 1));
  }
  // The same screen, its pictures decoded by the browser or by the game: nearly the same pixels.
  const sameScreen = (d) => d.mean < 1.5 && d.off < 0.01;

  test('a lost drawing surface comes back: the pictures are made again and the game goes on', async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      await open(browser);
      await tap(page, 'startButton', 'start');
      await tap(page, 'hint', 'ques1');
      await locate(page, 'hintLabel', 'ques1');
      await page.waitForTimeout(300);
      const before = await page.screenshot();
      await loseAndRestoreSurface(page);
      // Question 1's photo was decoded by the browser ahead of it; now the game decodes it.
      let d;
      await waitFor(page, 'the same question drawn again', async () =>
        sameScreen(d = await screenshotDifference(page, await page.screenshot(), before)), 5000)
        .catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(d)}`); });
      assert.equal(await page.evaluate(() => document.getElementById('status').hidden), true);
      // With the new context's pictures made again, the result screen's backdrop is drawn into
      // one texture before the screen comes: each frame of Next's slide copies about one canvas
      // of pixels (the backdrop, the dark panel over it as that copy darkened, then the texts and
      // Next), not its two pictures and the panel blended over them (about three canvases).
      const frames = () => page.evaluate(() => JSON.parse(window.Module.ccall('zq_web_frames', 'string', [], [])));
      await frames();
      await tap(page, correctAnswer(1), 'ques1');
      await locate(page, 'nextButton', 'next');
      const canvasPixels = await page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        return canvas.width * canvas.height;
      });
      const slide = (await frames()).frames.filter((f) => f.scene === 'next');
      assert.ok(slide.length > 0);
      for (const f of slide) assert.ok(f.fill < 1.5 * canvasPixels, JSON.stringify({ f, canvasPixels }));
      assert.deepEqual(browser.log.errors, []);
    });
  });
  test('a surface lost and given back while the page had no frames comes back the same way', async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      await open(browser);
      await tap(page, 'startButton', 'start');
      await waitFor(page, 'question 1 settled', async () => {
        const p = await probe(page, 'questionText');
        return p.scene === 'ques1' && p.settled;
      });
      await page.waitForTimeout(300);
      const before = await page.screenshot();
      // In the background or stalled, a page runs no frames: the browser takes the context and
      // gives it back before the game's next frame, which finds it given back without having
      // seen it go. Twice, the second time at once after the first.
      for (const gap of [300, 0]) {
        await page.waitForTimeout(gap);
        await page.evaluate(async () => {
          const M = window.Module;
          const canvas = document.getElementById('canvas');
          const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
          const lose = gl.getExtension('WEBGL_lose_context');
          const event = (name) => new Promise((resolve) => canvas.addEventListener(name, resolve, { once: true }));
          M.pauseMainLoop();
          const lost = event('webglcontextlost');
          lose.loseContext();
          await lost;
          // The browser takes a give-back only once the loss has run its course.
          await new Promise((resolve) => setTimeout(resolve, 50));
          const restored = event('webglcontextrestored');
          lose.restoreContext();
          await restored;
          M.resumeMainLoop();
        });
      }
      await waitFor(page, 'the pictures made again twice', () =>
        page.evaluate(() => window.Module.zqSurface.restores === 2));
      let d;
      await waitFor(page, 'the same question drawn again', async () =>
        sameScreen(d = await screenshotDifference(page, await page.screenshot(), before)), 5000)
        .catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(d)}`); });
      // The loss is said each time, as when a frame sees it happen.
      const said = browser.log.warnings.filter((w) => w.includes('lost its drawing surface'));
      assert.equal(said.length, 2, browser.log.warnings.join('\n'));
      await tap(page, correctAnswer(1), 'ques1');
      await locate(page, 'nextButton', 'next');
      assert.deepEqual(browser.log.errors, []);
    });
  });
  // A zero-delay timer would wake the page every few milliseconds even on a still screen, and
  // its frames would keep to no display; a renderer made again must not put the loop back on it.
  test("the game's passes run on the display's frames, from the first and after a lost surface", async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      await open(browser);
      assert.equal((await probe(page)).passTiming, 'frames/1', 'from the first frame');
      await loseAndRestoreSurface(page);
      await waitFor(page, 'a frame on the new surface', async () => (await probe(page)).settled);
      assert.equal((await probe(page)).passTiming, 'frames/1', 'after the surface came back');
      assert.deepEqual(browser.log.errors, []);
    });
  });

  // The browser scales a picture on the thread that asks for it: on the page's, a phone's
  // screen of photo holds every frame and tap for a quarter of a second. So a worker asks; a
  // page that cannot make one still has the browser make them, on its own thread.
  for (const { worker, onPage } of [{ worker: true, onPage: false }, { worker: false, onPage: true }]) {
    test(`the next screens' photos are decoded by the browser, ahead, ${worker ? 'scaled in a worker' : 'on the page without a worker'}, and drawn as the game draws them`, async () => {
      await withPhone({}, async (browser) => {
        const { page } = browser;
        await page.addInitScript((keepWorker) => {
          if (!keepWorker) delete window.Worker;
          // The pictures the page's own thread asks the browser to scale.
          window.zqScaledHere = 0;
          const make = window.createImageBitmap;
          window.createImageBitmap = function (source, ...rest) {
            const options = rest.length === 1 ? rest[0] : rest[4];
            if (options && options.resizeWidth) window.zqScaledHere += 1;
            return make.call(this, source, ...rest);
          };
        }, worker);
        await open(browser);
        const decoded = () => page.evaluate(() => window.Module.zqDecoded | 0);
        // Each tap waits for the screen to settle, the next screen's pictures made.
        await tap(page, 'startButton', 'start');
        await tap(page, correctAnswer(1), 'ques1');
        const onQuestion1 = await decoded();
        // The result screen made question 2's photo.
        await tap(page, 'nextButton', 'next');
        assert.ok(await decoded() > onQuestion1, `${await decoded()} pictures decoded by the browser`);
        await waitFor(page, 'question 2 settled', async () => {
          const p = await probe(page, 'questionText');
          return p.scene === 'ques2' && p.settled;
        });
        const scaledHere = await page.evaluate(() => window.zqScaledHere);
        assert.equal(scaledHere > 0, onPage, `${scaledHere} pictures scaled on the page's thread`);
        await page.waitForTimeout(300);
        const made = await page.screenshot();
        await loseAndRestoreSurface(page);
        let d;
        await waitFor(page, 'question 2 drawn again', async () =>
          sameScreen(d = await screenshotDifference(page, await page.screenshot(), made)), 5000)
          .catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(d)}`); });
        assert.deepEqual(browser.log.errors, []);
      });
    });
  }

  test('shader programs are linked while a screen stands still, never in the frames of a game', async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      // A link waits for the GPU process to finish all it was given: in a frame, that frame waits.
      await page.addInitScript(() => {
        window.zqLinks = 0;
        for (const gl of [WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
          const link = gl.prototype.linkProgram;
          gl.prototype.linkProgram = function (program) {
            window.zqLinks += 1;
            return link.call(this, program);
          };
        }
      });
      await open(browser);
      await waitFor(page, 'the start screen settled', async () => (await probe(page, 'startButton')).settled);
      const atStart = await page.evaluate(() => window.zqLinks);
      assert.ok(atStart > 0, 'the start screen linked no program: the count does not see the links');
      // Question 1 (the fade and its first whole frame), its result and question 2.
      await playTo(page, 1);
      await press(page, 'nextButton', 'next', shown(page, 'answer1', 'ques2'), 'question 2');
      await waitFor(page, 'question 2 settled', async () => (await probe(page, 'answer1')).settled);
      assert.equal(await page.evaluate(() => window.zqLinks), atStart, 'programs linked after the start screen stood still');
    });
  });

  test('a still screen reads nothing of the page\'s layout on its passes', async () => {
    await withPhone({}, async (browser) => {
      const { page } = browser;
      // A read of an element's box lays the page out first when it changed since.
      await page.addInitScript(() => {
        window.zqBoxReads = 0;
        const read = Element.prototype.getBoundingClientRect;
        Element.prototype.getBoundingClientRect = function () {
          window.zqBoxReads += 1;
          return read.call(this);
        };
      });
      await open(browser);
      await waitFor(page, 'the start screen settled', async () => (await probe(page, 'startButton')).settled);
      const before = await page.evaluate(() => window.zqBoxReads);
      await page.waitForTimeout(1000);
      const reads = await page.evaluate(() => window.zqBoxReads) - before;
      // (Turning and resizing are followed all the same: see the end-to-end tests.)
      assert.ok(reads <= 2, `${reads} reads of the layout in a second of a still screen`);
      assert.deepEqual(browser.log.errors, []);
    });
  });

  test('a new version: said on the start screen, never during a question, and a tap updates', async () => {
    // A copy of the site, so a new build can be put in its place while the game plays.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorna-site-'));
    fs.cpSync(siteDir, dir, { recursive: true });
    const site = await serveSite(dir);
    try {
      await withPhone({}, async (browser) => {
        const { page } = browser;
        const notice = () => page.evaluate(() => {
          const u = document.getElementById('update');
          return u && !u.hidden ? u.textContent : null;
        });
        await open(browser, site.url);
        await waitFor(page, 'the service worker', () =>
          page.evaluate(() => !!navigator.serviceWorker.controller));
        await tap(page, 'startButton', 'start');
        await tap(page, 'hint', 'ques1');
        await locate(page, 'hintLabel', 'ques1');
        await storageSettled(page);

        // A new build is published while question 1 is on screen.
        const worker = path.join(dir, 'sw.js');
        const oldVersion = fs.readFileSync(worker, 'utf8').match(/const VERSION = "([0-9a-f]+)"/)[1];
        const newVersion = `${oldVersion}1`;
        // The page and its worker carry the build's version; their compressed copies are the
        // old build's, so they go.
        for (const file of [worker, path.join(dir, 'index.html')]) {
          fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replaceAll(oldVersion, newVersion));
          for (const ext of ['.br', '.gz']) fs.rmSync(file + ext, { force: true });
        }
        await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
        await waitFor(page, 'the new version installed', () => page.evaluate(() =>
          navigator.serviceWorker.getRegistration().then((r) => !!r.waiting)), 30000);
        await page.waitForTimeout(600);
        assert.equal(await notice(), null, 'the update was offered during a question');

        // Back on the start screen, it is offered; a tap reloads onto it with the counters kept.
        await open(browser, site.url);
        const text = await waitFor(page, 'the update notice', notice, 5000);
        assert.match(text, /new version/i);
        await Promise.all([page.waitForEvent('load'), page.tap('#update')]);
        await locate(page, 'startButton', 'start');
        // The launch lines of the page on the new version: the Hint spent before is kept.
        const at = browser.log.lines.findLastIndex((line) => line.startsWith('starting_count='));
        assert.equal(browser.log.lines[at - 1], '49', browser.log.lines.join('\n'));
        const caches = await page.evaluate(async () =>
          (await caches.keys()).filter((k) => k.startsWith('zorna-')));
        assert.deepEqual(caches, [`zorna-${newVersion}`]);
        assert.equal(await notice(), null);
        assert.deepEqual(browser.log.errors, []);
      });
    } finally {
      site.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
