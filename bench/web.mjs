// make bench-web: the browser build's figures. The site's size by file (as served and
// gzipped), the time from navigation to the first frame the game presents (a fresh profile and
// a reload, median of several runs), and the page's memory after question 1 and question 10
// (or up to question ZQ_BENCH_QUESTIONS, say 50); then the same site on a phone's network and
// CPU (bench/phone.mjs, ZQ_PHONE_RUNS runs, 3 by default), and on a phone's CPU the wake-ups of a
// still start screen and the frames of every transition of a whole game beside those of the
// floor page (bench/frames.mjs, ZQ_FRAMES_RUNS pairs, 1 by default). It reports; it sets no pass
// mark.
//   node bench/web.mjs [RUNS]            ZQ_BENCH_ONLY=phone, frames, still or floor: that part alone
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { floorOnPhoneCpu, framesBesideFloor, stillScreen } from './frames.mjs';
import { phoneProfile } from './phone.mjs';
import { locate, openPhone, probe, repo, serveSite, siteDir, tap, waitFor }
  from '../tests/web/lib.mjs';

const runs = Number(process.argv[2] || 7);
const bank = JSON.parse(fs.readFileSync(path.join(repo, 'state/questions.json'), 'utf8'));
const mb = (bytes) => (bytes / 1e6).toFixed(2);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Each file of the site as stored and as it goes over the link (its brotli sibling, or the
// file itself where compression does not pay); what a page of each scale downloads.
function sizes() {
  const files = fs.readdirSync(siteDir).filter((f) => !/\.(br|gz)$/.test(f)).sort();
  const rows = files.map((file) => {
    const raw = fs.statSync(path.join(siteDir, file)).size;
    const sibling = (ext) => (fs.existsSync(path.join(siteDir, file + ext))
      ? fs.statSync(path.join(siteDir, file + ext)).size : raw);
    return { file, raw, br: sibling('.br'), gzip: sibling('.gz') };
  });
  console.log('site size (bytes)');
  console.log(`  ${'file'.padEnd(36)} ${'stored'.padStart(10)} ${'brotli'.padStart(10)} ${'gzip'.padStart(10)}`);
  for (const r of rows) {
    console.log(`  ${r.file.padEnd(36)} ${String(r.raw).padStart(10)} ${String(r.br).padStart(10)}` +
      ` ${String(r.gzip).padStart(10)}`);
  }
  const sum = (pick) => rows.filter(pick).reduce((t, r) => [t[0] + r.raw, t[1] + r.br], [0, 0]);
  const code = sum((r) => /^zorna\.[0-9a-f]+\.(js|wasm)$/.test(r.file));
  const page = sum((r) => /^(index\.html|manifest\.webmanifest|icon-192\.png)$/.test(r.file));
  const scale = (n) => sum((r) => r.file.startsWith(`assets-${n}x-`) || r.file.startsWith(`start-${n}x.`));
  console.log(`  code (zorna.wasm + zorna.js): ${mb(code[0])} MB, ${mb(code[1])} MB compressed`);
  for (const n of [1, 2]) {
    const s = scale(n);
    console.log(`  a page at scale ${n}x downloads ${mb(page[0] + code[0] + s[0])} MB` +
      ` (${mb(page[1] + code[1] + s[1])} MB compressed), all of it once`);
  }
}

async function firstFrame(page) {
  return waitFor(page, 'the first frame', () => page.evaluate(() => window.Module && window.Module.zqFirstFrame));
}

async function startup(url) {
  const fresh = [];
  for (let i = 0; i < runs; ++i) {
    const browser = await openPhone();
    try {
      await browser.page.goto(url);
      fresh.push(await firstFrame(browser.page));
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  }
  const reload = [];
  const browser = await openPhone();
  try {
    await browser.page.goto(url);
    await firstFrame(browser.page);
    await waitFor(browser.page, 'the service worker', () =>
      browser.page.evaluate(() => !!navigator.serviceWorker.controller));
    for (let i = 0; i < runs; ++i) {
      await browser.page.reload();
      reload.push(await firstFrame(browser.page));
    }
  } finally {
    await browser.context.close();
    browser.dispose();
  }
  const show = (xs) => `median ${median(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(', ')})`;
  console.log(`first frame after navigation, ${runs} runs (phone emulation 390x844 at ratio 3;` +
    ` load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores)`);
  console.log(`  fresh profile: ${show(fresh)}   (goal: under 800 ms)`);
  console.log(`  reload:        ${show(reload)}`);
}

async function memory(page, cdp) {
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const metric = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
  const wasm = await page.evaluate(() => window.Module.HEAP8.length);
  const { heapInUse } = await probe(page);
  return { jsHeap: metric('JSHeapUsedSize'), wasm, heapInUse, nodes: metric('Nodes') };
}

// Plays the first ten questions (or ZQ_BENCH_QUESTIONS) with right answers, closing any ad on
// the way.
async function memoryOverQuestions(url) {
  const browser = await openPhone();
  const { page } = browser;
  try {
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.goto(url);
    await tap(page, 'startButton', 'start');
    const figures = {};
    const last = Number(process.env.ZQ_BENCH_QUESTIONS || 10);
    const perQuestion = [];
    for (let n = 1; n <= last; ++n) {
      await locate(page, 'answer1', `ques${n}`);
      figures[n] = await memory(page, cdp);
      perQuestion.push(mb(figures[n].heapInUse));
      await tap(page, `answer${bank.questions[n - 1].correctAnswer}`, `ques${n}`);
      await locate(page, 'nextButton', 'next');
      if (n === last) break;
      // Next once it has slid in (a tap while it moves does nothing), then past any ad.
      await waitFor(page, `question ${n + 1}`, async () => {
        for (const name of ['adCloseButton', 'nextButton']) {
          const p = await probe(page, name);
          if (p.scene === `ques${n + 1}`) return true;
          if (p.x !== undefined) {
            await page.touchscreen.tap(p.x, p.y);
            await page.waitForTimeout(250);
            break;
          }
        }
        return false;
      }, 60000);
    }
    console.log('memory on the question screen (after a garbage collection)');
    for (const n of [...new Set([1, 10, last])].filter((q) => figures[q])) {
      const f = figures[n];
      console.log(`  question ${String(n).padStart(2)}: game's allocations ${mb(f.heapInUse)} MB` +
        ` of ${mb(f.wasm)} MB wasm memory, JS heap ${mb(f.jsHeap)} MB, ${f.nodes} DOM nodes`);
    }
    console.log(`  the game's allocations question by question (MB): ${perQuestion.join(' ')}`);
  } finally {
    await browser.context.close();
    browser.dispose();
  }
}

const only = process.env.ZQ_BENCH_ONLY;
if (!only) {
  const server = await serveSite();
  try {
    sizes();
    await startup(server.url);
    await memoryOverQuestions(server.url);
  } finally {
    await server.close();
  }
}
if (!only || only === 'phone') await phoneProfile(Number(process.env.ZQ_PHONE_RUNS || 3));
if (!only || only === 'frames' || only === 'still') await stillScreen();
if (!only || only === 'frames') await framesBesideFloor();
if (only === 'floor') await floorOnPhoneCpu();
