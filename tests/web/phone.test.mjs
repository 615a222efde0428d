// A phone browser's own rules, end to end in Debian's Chromium: one touch at a time, touch areas
// a finger can hit, the storage and the tabs of one device, turning, notches, a hidden page, a
// lost drawing surface and a new version.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { buttons, locate, openPhone, probe, repo, serveSite, storageSettled, tap, waitFor }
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
      assert.ok(height(close.box) < 44, `the X is drawn ${height(close.box)} px tall`);
      assert.ok(width(close.touch) >= 48 - 0.01 && height(close.touch) >= 48 - 0.01,
        `touch area ${width(close.touch)} x ${height(close.touch)}`);
      // Off its drawn face, inside its touch area.
      await page.touchscreen.tap(close.x, (close.box[3] + close.touch[3]) / 2);
      await waitFor(page, 'the ad to close', async () => !(await shown(page, 'adGroup')()), 5000);
      assert.deepEqual(browser.log.errors, []);
    });
  });
});
