// The browser build on a phone's network and CPU: the site served through one shared link of
// 1.6 Mbit/s down, 750 kbit/s up and 150 ms before each response (tools/serve-web.mjs), the
// page's CPU slowed 4x (Emulation.setCPUThrottlingRate), 390 x 844 at ratio 3 with touch. A
// fresh profile for the first visit, the same profile again for the second. Reports the
// figures as medians of the runs (min-max), the bytes over the link by file and by visit, and
// what the bytes alone would allow. It sets no pass mark.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSiteServer } from '../tools/serve-web.mjs';
import { openPhone, siteDir, waitFor } from '../tests/web/lib.mjs';

export const phoneLink = { downBitsPerSecond: 1.6e6, upBitsPerSecond: 750e3, latencyMs: 150 };
const cpuSlowdown = 4;
// The page is like the settled start screen when this share of its pixels are.
const alikeShare = 0.8;
// Two pixels are alike when no channel differs by more than this.
const channelTolerance = 48;
// Small pictures for the comparison: a quarter of the CSS size each way.
const cmpW = 98, cmpH = 211;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kb = (bytes) => `${(bytes / 1e3).toFixed(0)} KB`;
const sec = (ms) => `${(ms / 1000).toFixed(2)} s`;

// The picture's pixels, scaled to the comparison size, as RGB bytes (ImageMagick).
function pixels(png) {
  return execFileSync('convert', ['png:-', '-resize', `${cmpW}x${cmpH}!`, '-depth', '8', 'rgb:-'],
    { input: png, maxBuffer: 1 << 24 });
}

function likeness(a, b) {
  let alike = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (Math.abs(a[i] - b[i]) <= channelTolerance && Math.abs(a[i + 1] - b[i + 1]) <= channelTolerance &&
        Math.abs(a[i + 2] - b[i + 2]) <= channelTolerance) {
      ++alike;
    }
  }
  return alike / (a.length / 3);
}

// Until nothing has gone over the link for `quietMs` (the page and its service worker idle).
async function linkIdle(server, page, quietMs = 3000, timeout = 180000) {
  await waitFor(page, 'the link to fall idle', async () => {
    const last = Math.max(server.lastActivity(), 0);
    return server.inflight() === 0 && Date.now() - last >= quietMs;
  }, timeout);
}

async function visit(server, browser, { watchArt }) {
  const { page, context } = browser;
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuSlowdown });
  const frames = [];
  if (watchArt) {
    cdp.on('Page.screencastFrame', ({ data, metadata, sessionId }) => {
      frames.push({ at: metadata.timestamp * 1000, png: Buffer.from(data, 'base64') });
      cdp.send('Page.screencastFrameAck', { sessionId }).catch(() => {});
    });
    await cdp.send('Page.startScreencast', { format: 'png', maxWidth: 390, maxHeight: 844 });
  }
  const progress = [];
  await page.exposeFunction('zqBenchProgress', (text) => progress.push(text)).catch(() => {});
  // Every text the page's loading status shows, as it changes.
  await page.addInitScript(() => {
    new MutationObserver(() => {
      const status = document.getElementById('status');
      if (status && !status.hidden && window.zqBenchProgress) window.zqBenchProgress(status.textContent);
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  });
  const logStart = server.log.length;
  await page.goto(server.url, { waitUntil: 'commit', timeout: 120000 });
  const firstFrame = await waitFor(page, 'the first frame', () =>
    page.evaluate(() => window.Module && window.Module.zqFirstFrame), 120000);
  const origin = await page.evaluate(() => performance.timeOrigin);
  await linkIdle(server, page);
  let artVisible = null;
  if (watchArt) {
    await cdp.send('Page.stopScreencast');
    const settled = pixels(await page.screenshot({ scale: 'css' }));
    for (const frame of frames) {
      if (likeness(pixels(frame.png), settled) >= alikeShare) {
        artVisible = frame.at - origin;
        break;
      }
    }
  }
  const responses = server.log.slice(logStart).map((r) => ({ ...r, start: r.start - (origin - server.origin),
    end: r.end - (origin - server.origin) }));
  return { firstFrame, artVisible, responses, progress: [...new Set(progress)] };
}

// The longest chain of responses each asked for after the one before it had arrived: the
// round trips a first frame cannot avoid.
function roundTrips(responses) {
  const depth = [];
  responses.forEach((r, i) => {
    depth[i] = 1 + Math.max(0, ...responses.map((q, j) => (j !== i && q.end <= r.start ? depth[j] ?? 0 : 0)));
  });
  return Math.max(0, ...depth);
}

export async function phoneProfile(runs) {
  const server = await startSiteServer({ root: siteDir, link: phoneLink, log: [] });
  const first = [], second = [];
  try {
    for (let i = 0; i < runs; ++i) {
      const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zorna-phone-'));
      let browser = await openPhone({ profile });
      try {
        first.push(await visit(server, browser, { watchArt: true }));
        await browser.context.close();
        browser = await openPhone({ profile });
        second.push(await visit(server, browser, { watchArt: false }));
      } finally {
        await browser.context.close();
        browser.dispose();
      }
    }
  } finally {
    await server.close();
  }
  report(first, second);
}

function range(xs, show) {
  const known = xs.filter((x) => x !== null && x !== undefined);
  if (known.length === 0) return 'never';
  const missing = xs.length - known.length;
  return `${show(median(known))} (${show(Math.min(...known))}-${show(Math.max(...known))})` +
    (missing ? `, not reached in ${missing} of ${xs.length}` : '');
}

function report(first, second) {
  const rate = phoneLink.downBitsPerSecond / 8;
  const total = (v) => v.responses.reduce((n, r) => n + r.bytes, 0);
  const twice = (v) => {
    const seen = new Map();
    for (const r of v.responses) if (r.status === 200) seen.set(r.path, (seen.get(r.path) || 0) + 1);
    return [...seen].filter(([, n]) => n > 1).map(([p, n]) => `${p} x${n}`);
  };
  // What the first frame needed: each file once, as it came before the first frame.
  const beforeFrame = (v) => {
    const seen = new Set();
    return v.responses.filter((r) => r.end <= v.firstFrame && !seen.has(r.path) && seen.add(r.path));
  };
  const allow = (v) => {
    const needed = beforeFrame(v);
    return (needed.reduce((n, r) => n + r.bytes, 0) / rate) * 1000 +
      roundTrips(needed) * phoneLink.latencyMs;
  };
  console.log(`on a phone's network: ${first.length} runs; one link of ` +
    `${phoneLink.downBitsPerSecond / 1e6} Mbit/s down, ${phoneLink.upBitsPerSecond / 1e3} kbit/s up, ` +
    `${phoneLink.latencyMs} ms before each response; CPU slowed ${cpuSlowdown}x; 390x844 at ratio 3 ` +
    `with touch (load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores)`);
  console.log(`  the start screen's art visible (${alikeShare * 100} % alike): ` +
    `${range(first.map((v) => v.artVisible), sec)}   (goal: at most 1.5 s)`);
  console.log(`  the game's first frame, first visit:   ${range(first.map((v) => v.firstFrame), sec)}` +
    `   (goal: at most 5.0 s; the bytes alone allow ${range(first.map(allow), sec)})`);
  console.log(`  bytes over the link, first visit:      ${range(first.map(total), kb)}` +
    `   (goal: at most 1600 KB)`);
  const repeated = [...new Set(first.flatMap(twice))];
  console.log(`  files fetched twice on a first visit:  ${repeated.length ? repeated.join(', ') : 'none'}`);
  console.log(`  the game's first frame, second visit:  ${range(second.map((v) => v.firstFrame), sec)}` +
    `   (goal: at most 1.2 s)`);
  console.log(`  bytes over the link, second visit:     ${range(second.map(total), kb)}`);
  const shown = first.map((v) => v.progress.length);
  console.log(`  while loading: ${range(shown, (n) => `${n}`)} different progress texts` +
    (first[0].progress.length ? ` ("${first[0].progress.slice(0, 4).join('", "')}"...)` : ''));
  const files = new Map();
  const add = (visitNo) => (v) => {
    for (const r of v.responses) {
      const row = files.get(r.path) || { bytes: [[], []], encoding: r.encoding, arrived: [] };
      row.bytes[visitNo].push(r.bytes);
      if (visitNo === 0) row.arrived.push(r.end);
      files.set(r.path, row);
    }
  };
  first.slice(0, 1).forEach(add(0));
  second.slice(0, 1).forEach(add(1));
  console.log('  bytes over the link by file (the first run: the first visit, the second, and when the' +
    ' first visit\'s copy had arrived)');
  for (const [file, row] of [...files].sort((a, b) => a[1].arrived[0] - b[1].arrived[0])) {
    const show = (xs) => (xs.length ? xs.map(kb).join(' + ') : '-');
    console.log(`    ${file.padEnd(36)} ${show(row.bytes[0]).padStart(14)} ${show(row.bytes[1]).padStart(10)}` +
      `  ${(row.encoding || '').padEnd(8)} ${row.arrived.map(sec).join(', ')}`);
  }
}
