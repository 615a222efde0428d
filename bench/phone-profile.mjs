// Where the page's start-up goes on a phone's CPU: the site through the phone's link
// (bench/phone.mjs), the CPU slowed 4x, a trace of each visit (a fresh profile, then the same
// one again, from the cache). Prints the page's own steps (its user-timing marks) and the main
// thread's time by what it did, from navigation to the first frame; the first visit's from its
// last byte of the code and the start screen's package. It sets no pass mark.
//   node bench/phone-profile.mjs [RUNS]     (ZQ_SITE_DIR: another site folder)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSiteServer } from '../tools/serve-web.mjs';
import { openPhone, siteDir, waitFor } from '../tests/web/lib.mjs';
import { phoneLink } from './phone.mjs';

const runs = Number(process.argv[2] || 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const categories = ['devtools.timeline', 'blink.user_timing', 'v8', 'v8.wasm', 'loading',
  'disabled-by-default-devtools.timeline', 'disabled-by-default-v8.compile', 'ServiceWorker'];

async function traced(browser, server) {
  const { page, context } = browser;
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', { traceConfig: { includedCategories: categories },
    transferMode: 'ReportEvents' });
  const logStart = server.log.length;
  await page.goto(server.url, { waitUntil: 'commit', timeout: 120000 });
  const firstFrame = await waitFor(page, 'the first frame', () =>
    page.evaluate(() => window.Module && window.Module.zqFirstFrame), 120000);
  const origin = await page.evaluate(() => performance.timeOrigin);
  await page.waitForTimeout(300);
  await cdp.send('Tracing.end');
  await done;
  // The rest, and the worker that keeps the site, before the next visit.
  await waitFor(page, 'the link to fall idle', async () =>
    server.inflight() === 0 && Date.now() - Math.max(server.lastActivity(), 0) >= 3000, 180000);
  const responses = server.log.slice(logStart).map((r) => ({ ...r, end: r.end - (origin - server.origin) }));
  return { events, firstFrame, responses, url: server.url };
}

// The main thread's time between two moments (ms after navigation) by event name, each event
// counted without the time of the events inside it.
function mainThread(trace, from, to) {
  const { events } = trace;
  // The page's renderer: where its navigation started.
  const nav = events.filter((e) => e.name === 'navigationStart' &&
    String(e.args?.data?.documentLoaderURL || '').startsWith(trace.url)).pop();
  const main = events.find((e) => e.name === 'thread_name' && e.pid === nav.pid &&
    e.args.name === 'CrRendererMain');
  const t0 = nav.ts;
  const slices = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X' &&
    e.dur !== undefined).map((e) => ({ name: e.name, start: (e.ts - t0) / 1000, end: (e.ts + e.dur - t0) / 1000 }))
    .filter((e) => e.end > from && e.start < to).sort((a, b) => a.start - b.start || b.end - a.end);
  const self = new Map();
  const stack = [];
  const add = (name, ms) => self.set(name, (self.get(name) || 0) + ms);
  for (const s of slices) {
    while (stack.length && stack[stack.length - 1].end <= s.start) stack.pop();
    const clipped = Math.min(s.end, to) - Math.max(s.start, from);
    add(s.name, clipped);
    if (stack.length) add(stack[stack.length - 1].name, -clipped);
    stack.push(s);
  }
  const marks = events.filter((e) => e.pid === main.pid && e.cat === 'blink.user_timing' &&
    e.name.startsWith('zq-')).map((e) => [e.name, (e.ts - t0) / 1000]);
  return { self, marks };
}

function report(label, traces, fromOf, toOf = (t) => t.firstFrame) {
  console.log(`${label}: ${traces.length} runs, medians (load average ${os.loadavg()[0].toFixed(1)} on ` +
    `${os.cpus().length} cores)`);
  const perRun = traces.map((t) => mainThread(t, fromOf(t), toOf(t)));
  console.log(`  first frame ${median(traces.map((t) => t.firstFrame)).toFixed(0)} ms after navigation;` +
    ` counted from ${median(traces.map(fromOf)).toFixed(0)} ms`);
  const markNames = [...new Set(perRun.flatMap((r) => r.marks.map(([n]) => n)))];
  for (const name of markNames) {
    const at = perRun.map((r) => r.marks.find(([n]) => n === name)?.[1]).filter((x) => x !== undefined);
    console.log(`    ${name.padEnd(28)} ${median(at).toFixed(0).padStart(6)} ms`);
  }
  // Whether the compiled code came from the browser's code cache (any thread).
  const cacheEvents = ['v8.wasm.moduleCacheHit', 'v8.wasm.moduleCacheInvalid',
    'v8.wasm.moduleCacheInvalidDigest', 'v8.wasm.cachedModule'];
  const seen = cacheEvents.map((name) => `${name} ${traces.filter((t) =>
    t.events.some((e) => e.name === name)).length}/${traces.length}`);
  console.log(`  the code cache: ${seen.join(', ')} runs`);
  const names = new Set(perRun.flatMap((r) => [...r.self.keys()]));
  const rows = [...names].map((n) => [n, median(perRun.map((r) => r.self.get(n) || 0))])
    .filter(([, ms]) => ms >= 5).sort((a, b) => b[1] - a[1]).slice(0, 14);
  const busy = median(perRun.map((r) => [...r.self.values()].reduce((a, b) => a + b, 0)));
  console.log(`  the main thread busy ${busy.toFixed(0)} ms of it; by what it did (self time):`);
  for (const [name, ms] of rows) console.log(`    ${name.padEnd(40)} ${ms.toFixed(0).padStart(6)} ms`);
}

const server = await startSiteServer({ root: process.env.ZQ_SITE_DIR || siteDir, link: phoneLink, log: [] });
const first = [], second = [];
try {
  for (let i = 0; i < runs; ++i) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zorna-profile-'));
    let browser = await openPhone({ profile });
    try {
      first.push(await traced(browser, server));
      await browser.context.close();
      browser = await openPhone({ profile });
      // The worker keeps the site once the rest has come; a pause lets it finish.
      second.push(await traced(browser, server));
    } finally {
      await browser.context.close();
      browser.dispose();
    }
  }
} finally {
  await server.close();
}
// The first visit from the moment the code and the start screen's package are in.
const lastByte = (t) => Math.max(...t.responses.filter((r) => /\.(wasm|js|data)$/.test(r.path) &&
  !/-rest\./.test(r.path) && r.end <= t.firstFrame).map((r) => r.end));
report('first visit, after the last byte the first frame needs', first, lastByte);
report('second visit, from the cache', second, () => 0);
// The second visit until the game's code runs, and from there.
const mainAt = (t) => mainThread(t, 0, t.firstFrame).marks.find(([n]) => n === 'zq-main')?.[1] ?? 0;
report('second visit, until the code runs', second, () => 0, mainAt);
report('second visit, from the code\'s start to the first frame', second, mainAt);
