// The browser build as a screen reader meets it: the accessible mirror over the canvas, and
// sharing through the phone's share sheet.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { keepLinksInPage, locate, openPhone, repo, serveSite, tap, waitFor } from './lib.mjs';

const bank = JSON.parse(fs.readFileSync(path.join(repo, 'state/questions.json'), 'utf8'));

let server;
before(async () => { server = await serveSite(); });
after(() => server.close());

// A reader's view of the page: controls by role and name, and what the live region says.
function reader(page) {
  const button = (name) => page.getByRole('button', { name, exact: true });
  const enabled = (name) => page.getByRole('button', { name, exact: true, disabled: false });
  return {
    button,
    // Waits for the button to be there and pressable, then presses it as a keyboard or a
    // screen reader does (Enter on the focused button).
    async press(name, timeout = 30000) {
      await enabled(name).waitFor({ timeout });
      await enabled(name).press('Enter');
    },
    heading: () => page.getByRole('heading'),
    // Every line the live region has said since the page opened.
    heard: () => page.evaluate(() => window.zqHeard.slice()),
    async hears(line, from, timeout = 30000) {
      await waitFor(page, `the announcement "${line}"`, async () =>
        (await page.evaluate(() => window.zqHeard.slice())).slice(from).includes(line), timeout);
    },
    buttonNames: () => page.getByRole('button').evaluateAll((all) =>
      all.map((b) => b.textContent)),
  };
}

// Records every line added to the page's live region, from the start.
async function listenToLiveRegion(page) {
  await page.addInitScript(() => {
    window.zqHeard = [];
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (node.nodeType !== 1) continue;
          if (node.matches('[role=log][aria-live=polite] > *')) window.zqHeard.push(node.textContent);
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });
}

// Counts the moves of the focus made in a task that also drew on the canvas: such a move lays
// the page out inside the game's pass, and the frame that pass drew waits for it.
async function countFocusInFrames(page) {
  await page.addInitScript(() => {
    window.zqFocusInFrames = 0;
    let drew = false;
    for (const gl of [WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
      const draw = gl.prototype.drawArrays;
      gl.prototype.drawArrays = function (...args) {
        if (!drew) {
          drew = true;
          queueMicrotask(() => { drew = false; });
        }
        return draw.apply(this, args);
      };
    }
    const focus = HTMLElement.prototype.focus;
    HTMLElement.prototype.focus = function (...args) {
      if (drew) window.zqFocusInFrames += 1;
      return focus.apply(this, args);
    };
  });
}

async function openReader(options = {}) {
  const browser = await openPhone({ options });
  await listenToLiveRegion(browser.page);
  await countFocusInFrames(browser.page);
  await browser.page.goto(server.url);
  await reader(browser.page).button('Start').waitFor();
  return browser;
}

describe('a screen reader plays the game', () => {
  test('a whole game through the accessibility tree only', async () => {
    const browser = await openReader();
    try {
      const { page } = browser;
      const r = reader(page);
      // The canvas is named and out of the tree; the mirror is what a reader meets.
      const canvas = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        return { label: c.getAttribute('aria-label'), hidden: c.getAttribute('aria-hidden') };
      });
      assert.deepEqual(canvas, { label: 'Zorna Velthaven Trivia', hidden: 'true' });
      assert.deepEqual(await r.buttonNames(), ['Start', 'Rate & Review', 'E-mail', 'Text message']);

      const adAfter = new Set([8, 16, 24, 32, 40]);
      let heardBefore = 0;
      const closeAd = async () => {
        assert.equal(await r.button('Close ad').getAttribute('aria-disabled'), 'true');
        await r.hears('The ad can be closed now', heardBefore);
        await r.press('Close ad');
      };
      await r.press('Start');
      for (let n = 1; n <= bank.questions.length; ++n) {
        const entry = bank.questions[n - 1];
        // The question and its answers, read from the tree.
        await waitFor(page, `question ${n}`, async () =>
          (await page.getByRole('paragraph').filter({ hasText: new RegExp(`^${n}/50$`) }).count()) === 1);
        assert.equal(await r.heading().textContent(), entry.prompt);
        const names = await r.buttonNames();
        assert.deepEqual(names.slice(0, 4), entry.answers, `the answers of question ${n}`);
        const right = entry.answers[entry.correctAnswer - 1];
        heardBefore = (await r.heard()).length;
        if (n === 1) {
          // A wrong answer: heard, marked on the answer, and the answers are locked.
          const wrongIndex = [1, 2, 3, 4].find((i) => i !== entry.correctAnswer && i !== entry.removableAnswer);
          const wrong = entry.answers[wrongIndex - 1];
          await r.press(wrong);
          await r.hears('wrong', heardBefore);
          await r.hears('Incorrect Answer!', heardBefore);
          assert.equal(await r.button(`${wrong}, wrong`).getAttribute('aria-disabled'), 'true');
          assert.equal(await r.button(right).getAttribute('aria-disabled'), 'true');
          // A locked answer does nothing when pressed.
          await r.button(right).press('Enter');
          await r.press('Hint, 50 left');
          await r.hears(entry.hintText, heardBefore);
          await r.press('Remove, 10 left');
          await r.button(entry.answers[entry.removableAnswer - 1]).waitFor({ state: 'detached' });
          assert.equal(await r.button('Remove, 10 left').count(), 0);
        }
        if (n >= 2 && n <= 11) {
          // Ten skips, one a question, and then none left.
          await r.press(`Skip, ${12 - n} left`);
        } else if (n === 12) {
          await r.press('Skip, 0 left');
          await r.hears('You are down to Zero!  Start Again?...', heardBefore);
          await r.press('Cancel');
          await r.press(right);
        } else {
          await r.press(right);
        }
        if (!(n >= 2 && n <= 11)) await r.hears('right', heardBefore);
        // An ad covers the result until it is closed; the result is heard once it shows.
        if (adAfter.has(n)) await closeAd();
        await r.hears(`${n} /50 Correct`, heardBefore);
        await r.press('Next');
      }

      // The final panels: the score and the verdict are heard, the choice comes later.
      await r.heading().filter({ hasText: 'Final Score' }).waitFor();
      await r.hears('50 /50 Correct', heardBefore);
      await r.hears('Thank you for playing, you are a real #1 fan, you knew all the questions!!!\n  The others are just faking it!!!', heardBefore);
      assert.equal(await r.button('yes').count(), 0);
      heardBefore = (await r.heard()).length;
      await r.press('yes');
      await closeAd();
      await page.getByRole('paragraph').filter({ hasText: 'please leave a nice review' }).waitFor();
      await r.press('No');

      // A fresh game from the start screen, with no score.
      await r.press('Start');
      await r.heading().filter({ hasText: bank.questions[0].prompt }).waitFor();
      assert.deepEqual((await r.buttonNames()).slice(4), ['Skip, 10 left', 'Remove, 10 left', 'Hint, 50 left']);
      heardBefore = (await r.heard()).length;
      await r.press(bank.questions[0].answers[bank.questions[0].correctAnswer - 1]);
      await r.hears('1 /50 Correct', heardBefore);
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('the mirror follows the screen: pressable or not, covered, and only on change', async () => {
    const browser = await openReader();
    try {
      const { page } = browser;
      const r = reader(page);
      const entry = bank.questions[0];
      const right = entry.answers[entry.correctAnswer - 1];
      const state = async (name) => {
        const b = r.button(name);
        if (await b.count() === 0) return 'absent';
        return (await b.getAttribute('aria-disabled')) === 'true' ? 'off' : 'on';
      };
      const updates = () => page.evaluate(() => window.zqMirrorUpdates);
      // Each button as the mirror first showed it, recorded in the page as the mirror changes: a
      // button that should not be pressable yet (Next, sliding in for a second) must be shown so
      // from the start, which a look from the test, coming any time later on a busy machine,
      // cannot tell apart from a button that became pressable in place.
      const asFirstShown = async (name) => page.evaluate((n) => window.zqFirstShown[n] || 'absent', name);
      await page.evaluate(() => {
        window.zqMirrorUpdates = 0;
        window.zqFirstShown = {};
        const mirror = document.getElementById('zq-mirror');
        new MutationObserver((records) => {
          window.zqMirrorUpdates++;
          for (const record of records) {
            for (const node of record.addedNodes) {
              if (node.tagName === 'BUTTON' && !(node.textContent in window.zqFirstShown)) {
                window.zqFirstShown[node.textContent] = node.getAttribute('aria-disabled') === 'true' ? 'off' : 'on';
              }
            }
          }
        }).observe(mirror, { subtree: true, childList: true, attributes: true, characterData: true });
      });
      // Nothing changes on a screen that stands still, however many frames go by.
      await page.waitForTimeout(1000);
      assert.equal(await updates(), 0);

      const cases = [
        ['a fresh question', async () => {
          await r.press('Start');
          await r.heading().filter({ hasText: entry.prompt }).waitFor();
        }, { [right]: 'on', 'Skip, 10 left': 'on', Start: 'absent' }],
        ['a wrong answer locks the answers', async () => {
          const wrong = entry.answers.find((a, i) => i + 1 !== entry.correctAnswer);
          await r.press(wrong);
          await r.button(`${wrong}, wrong`).waitFor();
        }, { [right]: 'off', 'Hint, 50 left': 'on' }],
        ['the result, Next sliding in', async () => {
          await r.press('Hint, 50 left');
          await r.press(right);
          await r.button('Next').waitFor();
        }, { [right]: 'absent' }, { Next: 'off' }],
        ['Next in place', async () => {
          await r.button('Next').and(page.locator('[aria-disabled=false]')).waitFor();
        }, { Next: 'on' }],
        ['the next question fading in: nothing pressable yet', async () => {
          await r.press('Next');
          await r.button('Next').waitFor({ state: 'detached' });
        }, { Next: 'absent' }],
      ];
      for (const [what, act, expected, firstShown = {}] of cases) {
        await act();
        for (const [name, want] of Object.entries(expected)) {
          assert.equal(await state(name), want, `${what}: ${name}`);
        }
        for (const [name, want] of Object.entries(firstShown)) {
          assert.equal(await asFirstShown(name), want, `${what}: ${name} as it was first shown`);
        }
      }
      // A click (a screen reader's double tap) presses too, and Space does.
      await r.heading().filter({ hasText: bank.questions[1].prompt }).waitFor();
      await page.getByRole('button', { name: 'Skip, 10 left', exact: true, disabled: false }).waitFor();
      await r.button('Skip, 10 left').dispatchEvent('click');
      await r.button('Next').waitFor();
      await r.button('Next').and(page.locator('[aria-disabled=false]')).waitFor();
      await r.button('Next').focus();
      await page.keyboard.press(' ');
      await r.heading().filter({ hasText: bank.questions[2].prompt }).waitFor();
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test("with the focus in the mirror, the game's keys still work and Enter presses the focused button", async () => {
    const browser = await openReader({ hasTouch: false, isMobile: false });
    try {
      const { page } = browser;
      const r = reader(page);
      const entry = bank.questions[0];
      // The page put the focus on Start, the start screen's first button.
      await waitFor(page, 'the focus on Start', () => page.evaluate(() =>
        document.activeElement && document.activeElement.textContent === 'Start'));
      await page.keyboard.press('Enter');
      await r.heading().filter({ hasText: entry.prompt }).waitFor();
      // On a new screen the reader goes on at its title.
      await waitFor(page, 'the focus on the question', () => page.evaluate((prompt) =>
        document.activeElement && document.activeElement.textContent === prompt, entry.prompt));
      const from = (await r.heard()).length;
      await page.keyboard.press('h');
      await r.hears(entry.hintText, from);
      await page.keyboard.press(`${entry.correctAnswer}`);
      await r.hears('1 /50 Correct', from);
      // Each move came after the frame that showed its screen, never inside it.
      assert.equal(await page.evaluate(() => window.zqFocusInFrames), 0);
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('turning the phone and resizing move the mirror with the drawing', async () => {
    const browser = await openReader();
    try {
      const { page } = browser;
      const r = reader(page);
      await r.press('Start');
      await r.heading().waitFor();
      const names = ['answer1', 'answer4', 'skip', 'hint', 'questionText', 'levelText'];
      const sizes = [[390, 844], [844, 390], [500, 500], [390, 844]];
      for (const [width, height] of sizes) {
        await page.setViewportSize({ width, height });
        for (const name of names) {
          // The game's own idea of where it drew the object, against the mirror's element.
          await waitFor(page, `${name} at ${width}x${height}`, async () => {
            const drawn = await locate(page, name);
            const box = await page.evaluate((words) => {
              const all = [...document.querySelectorAll('#zq-mirror .zq-item')];
              const el = all.find((e) => e.textContent === words || e.textContent.startsWith(`${words},`));
              if (!el) return null;
              const b = el.getBoundingClientRect();
              return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
            }, drawn.text ?? await mirrorNameOf(page, name));
            return box && Math.abs(box.x - drawn.x) < 1 && Math.abs(box.y - drawn.y) < 1;
          }, 10000);
        }
      }
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });
});

// The words of a button's mirror element, from the question on screen.
async function mirrorNameOf(page, name) {
  const entry = bank.questions[0];
  const answer = /^answer(\d)$/.exec(name);
  if (answer) return entry.answers[Number(answer[1]) - 1];
  return { skip: 'Skip, 10 left', remove: 'Remove, 10 left', hint: 'Hint, 50 left' }[name];
}

// Stand-ins for the operating system's share sheet, which cannot run here: `share` records what
// it is given (a file as its name, type and bytes), `canShare` says yes or no to files.
async function standInShareSheet(page, { canShareFiles }) {
  await page.addInitScript((filesOk) => {
    window.zqShared = [];
    navigator.canShare = (data) => !data || !data.files || filesOk;
    navigator.share = async (data) => {
      const files = [];
      for (const f of data.files || []) {
        const bytes = new Uint8Array(await f.arrayBuffer());
        files.push({ name: f.name, type: f.type, bytes: Array.from(bytes) });
      }
      window.zqShared.push({ title: data.title, text: data.text, files });
    };
  }, canShareFiles);
}

async function noShareSheet(page) {
  await page.addInitScript(() => {
    delete Navigator.prototype.share;
    delete Navigator.prototype.canShare;
  });
}

const mailBody = /^You think you Zorna Velthaven\?, iTunes- https:\/\/\S+ Google Play- https:\/\/play\.google\.com\/store\/apps\/details\?id=\S+$/;
const textBody = /^You think you know Zorna Velthaven\?, iTunes- {2}https:\/\/\S+ Google Play- https:\/\/play\.google\.com\/store\/apps\/details\?id=\S+$/;

describe('sharing from a phone', () => {
  test('the e-mail button shares the screen as a picture, with the subject and body; the text button the text', async () => {
    const browser = await openPhone();
    try {
      const { page } = browser;
      await standInShareSheet(page, { canShareFiles: true });
      await keepLinksInPage(page);
      await page.goto(server.url);
      await locate(page, 'emailButton', 'start');
      await page.waitForTimeout(500);  // the start screen stands still
      await tap(page, 'emailButton', 'start');
      const [mail] = await waitFor(page, 'the mail shared', () => page.evaluate(() =>
        window.zqShared.length ? window.zqShared : null));
      assert.equal(mail.title, 'You think you know Zorna V?');
      assert.match(mail.text, mailBody);
      assert.equal(mail.files.length, 1);
      assert.equal(mail.files[0].name, 'Screenshot.png');
      assert.equal(mail.files[0].type, 'image/png');

      // The picture's pixels are the screen's: the same size as the canvas, and within a shade
      // of the page's own screenshot at every pixel on average.
      const shot = (await page.screenshot()).toString('base64');
      const difference = await page.evaluate(async ([bytes, shotBase64]) => {
        const pixels = async (blob) => {
          const image = await createImageBitmap(blob);
          const c = new OffscreenCanvas(image.width, image.height);
          const g = c.getContext('2d');
          g.fillStyle = '#000';
          g.fillRect(0, 0, c.width, c.height);
          g.drawImage(image, 0, 0);
          return { w: c.width, h: c.height, data: g.getImageData(0, 0, c.width, c.height).data };
        };
        const shared = await pixels(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
        const page = await pixels(await (await fetch(`data:image/png;base64,${shotBase64}`)).blob());
        const canvas = document.getElementById('canvas');
        let sum = 0, max = 0;
        for (let i = 0; i < shared.data.length; i += 4) {
          for (let k = 0; k < 3; ++k) {
            sum += Math.abs(shared.data[i + k] - page.data[i + k]);
            max = Math.max(max, shared.data[i + k]);
          }
        }
        return { shared: [shared.w, shared.h], page: [page.w, page.h], canvas: [canvas.width, canvas.height],
          mean: sum / (shared.w * shared.h * 3), max };
      }, [mail.files[0].bytes, shot]);
      assert.deepEqual(difference.shared, difference.canvas);
      assert.deepEqual(difference.shared, difference.page);
      assert.ok(difference.max > 100, 'the picture is blank');
      assert.ok(difference.mean < 2, `the picture differs from the screen by ${difference.mean}`);

      await tap(page, 'textButton', 'start');
      const shared = await waitFor(page, 'the text shared', () => page.evaluate(() =>
        window.zqShared.length === 2 ? window.zqShared : null));
      assert.match(shared[1].text, textBody);
      assert.equal(shared[1].title, undefined);
      assert.deepEqual(shared[1].files, []);
      assert.deepEqual(await page.evaluate(() => window.zqOpened), []);
      assert.deepEqual(browser.log.errors, []);
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  });

  test('without a share sheet that takes pictures, mailto: and sms: links as before', async () => {
    const cases = [
      ['a share sheet without files', (page) => standInShareSheet(page, { canShareFiles: false })],
      ['no share sheet', noShareSheet],
    ];
    for (const [what, setUp] of cases) {
      const browser = await openPhone();
      try {
        const { page } = browser;
        await setUp(page);
        await keepLinksInPage(page);
        await page.goto(server.url);
        for (const [button, link] of [['emailButton', /^mailto:\?subject=You%20think%20you%20know%20Zorna%20V%3F&body=You%20think/],
          ['textButton', /^sms:\?body=You%20think%20you%20know/]]) {
          await tap(page, button, 'start');
          const opened = await waitFor(page, `the link of ${button} with ${what}`, () =>
            page.evaluate(() => window.zqOpened.shift()));
          assert.match(opened.url, link, what);
        }
        assert.deepEqual(await page.evaluate(() => window.zqShared || []), [], what);
        assert.deepEqual(browser.log.errors, [], what);
      } finally {
        await browser.context.close();
        browser.dispose();
      }
    }
  });
});
