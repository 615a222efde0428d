// The browser build's frames on a phone's CPU: the page's CPU slowed 4x (CDP
// Emulation.setCPUThrottlingRate), 390 x 844 at ratio 3 with touch, the site served locally. It
// plays a whole game with every answer right (ZQ_FRAMES_QUESTIONS questions, 50 by default; only
// a whole game reaches the final panels), reads the game's own log of the frames it presented
// (zq_web_frames) and reports, for each kind of transition, how many of its beats were drawn
// and how many of those frames reached the screen (fewest / median / most; counted from a light
// Chrome trace taken all game, see presentedCommits), how long the page worked on its longest frame and the longest gap
// between two of its frames; and the passes of the page that presented nothing but held its main
// thread longer than a beat (making the next screen's pictures, say), which a tap or the sound
// waits behind. It sets no pass mark.
//
// Beside the game it runs a floor page (bench/floor-web/): the least page that plays the game's
// slide and fade on the same canvas, under the same browser, flags and phone, its pictures made
// into textures before anything moves. Its frames are logged with the game's marks and counted
// the same way, and the table gives the game's frames shown beside the floor's and the game ÷
// floor of their medians: what this machine's stand-in GPU lets any page show. ZQ_FRAMES_RUNS=N
// plays N games and N floors, interleaved. ZQ_FLOOR_PIXELS=SHARE gives the floor's canvas that
// share of the game's pixels (stretched over the same window), ZQ_FLOOR_DEPTH=0 asks it for no
// depth buffer, ZQ_FLOOR_ROUNDS its slides, fades and cross-fades (10 of each); ZQ_FLOOR_LOG=FILE
// writes its frames' log and ZQ_FLOOR_TRACE=FILE its trace (as ZQ_FRAMES_TRACE the game's; with
// several runs, the last run's).
//
// How the frames reach the screen: a phone draws the canvas on its GPU, beside the page's CPU.
// This machine has no GPU; by default Chromium then composites in software and reads the WebGL
// canvas back every frame, which holds any page here to 13-15 frames a second of a 1170 x 2532
// canvas. So Chromium runs with ANGLE on SwiftShader (--use-angle=swiftshader), which it treats
// as a GPU: WebGL and compositing run in its GPU process, drawn by SwiftShader on this machine's
// CPU at full speed, beside the page's slowed one. What that measures is the page's own work on
// a phone's CPU and whether each frame is presented on its beat; what it cannot show is a
// phone's GPU: its fill rate stands in for one, and a frame that is slow only on the GPU would
// not show here. ZQ_FRAMES_GL=software runs Chromium's default software path instead.
//
// ZQ_FRAMES_TRACE=FILE writes Chrome's trace of the game played (the page's tasks, its garbage
// collections, the GPU process's work and sampled stacks: load it in the browser's performance
// panel) beside the figures; the trace's own cost makes its frames read a little slower.
// ZQ_FRAMES_TRACE_MORE=CATEGORY,... adds trace categories to it (viz,gpu.angle: the GPU process's
// drawing and swaps).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openPhone, probe, repo, serveSite, siteDir } from '../tests/web/lib.mjs';

const cpuSlowdown = Number(process.env.ZQ_FRAMES_SLOWDOWN || 4);
const softwareGl = process.env.ZQ_FRAMES_GL === 'software';
const glArgs = softwareGl ? [] : ['--use-angle=swiftshader'];
const beatsPerSecond = 30;
const slideMs = 1000;  // the result screen's Next slides in for this long
// A frame's pass may come a little before or after its beat: the frames of a transition are
// those up to half a beat past its end (no more than its beats fit in there).
const beatSlack = 1000 / beatsPerSecond / 2;
const adAfter = new Set([8, 16, 24, 32, 40]);
const bank = JSON.parse(fs.readFileSync(path.join(repo, 'state/questions.json'), 'utf8'));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (n) => `${Math.min(...n)} / ${median(n)} / ${Math.max(...n)}`;
const ofBeats = (n, beats) => `${spread(n)} of ${beats} (${n.filter((x) => x >= beats).length} full)`;
// What a list of transitions' frames wrote, the median, in millions of pixels.
const medianFill = (list) => {
  const all = list.flatMap((tr) => [tr.first, ...tr.rest]).map((f) => f.fill).filter((x) => x !== undefined);
  return all.length ? `${(median(all) / 1e6).toFixed(1)} M` : '-';
};
// The frames of a transition that reached the screen.
const shownIn = (tr) => tr.rest.filter((f) => f.shown).length;
// The longest wait between two of a transition's frames (which the work of the browser between
// the page's passes makes longer too).
const longestGap = (tr) => Math.max(0, ...tr.rest.map((f, j) => f.start - (j ? tr.rest[j - 1] : tr.first).start));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits as a player would, looking only every `every` ms: the page's CPU is slowed, and every
// look at the page takes some of it from the frames being counted.
async function until(what, check, timeout = 60000, every = 250) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`frames: timed out waiting for ${what}`);
    await sleep(every);
  }
}

// Taps the button once the screen has settled and a touch there would press it; then waits
// `transitionMs` without looking, so the transition it starts runs undisturbed.
async function tapWhenReady(page, name, scene, transitionMs) {
  const p = await until(`${name} in ${scene || 'any scene'}`, async () => {
    const q = await probe(page, name);
    return q.ready && q.x !== undefined && (!scene || q.scene === scene) && q.settled &&
      q.pressable ? q : null;
  });
  await page.touchscreen.tap(p.x, p.y);
  await sleep(transitionMs);
}

async function readLog(page, frames) {
  const log = await page.evaluate(() => JSON.parse(window.Module.ccall('zq_web_frames', 'string', [], [])));
  if (log.dropped) console.error(`frames: ${log.dropped} records were dropped from the log`);
  frames.push(...log.frames);
  (frames.busy ||= []).push(...(log.busy || []));
  // The page's tasks of 50 ms or more since the last read (the browser reports none shorter).
  (frames.longTasks ||= []).push(...await page.evaluate(() => window.zqLongTasks.splice(0)));
}

// In the page, before its scripts: the browser's record of each task that held the page's main
// thread for 50 ms or more, the game's passes and the browser's own work alike (decoding or
// scaling a picture the page asked for, a collection of its garbage).
function watchLongTasks() {
  window.zqLongTasks = [];
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.zqLongTasks.push({ start: e.startTime, ms: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  } catch (e) { /* a browser without the record: none reported */ }
}

// From the start screen through `questions` right answers, the ads, and after question 50 the
// final panels, the review panel's "No" and the fade back to the start screen.
async function play(page, questions, frames) {
  await tapWhenReady(page, 'startButton', 'start', 400);
  for (let n = 1; n <= questions; ++n) {
    await tapWhenReady(page, `answer${bank.questions[n - 1].correctAnswer}`, `ques${n}`, slideMs + 200);
    if (adAfter.has(n)) {
      await until(`the ad's X after question ${n}`, async () => (await probe(page, 'adCountdown')).text === 'X',
        30000, 500);
      await tapWhenReady(page, 'adCloseButton', 'next', 300);
    }
    await readLog(page, frames);
    if (n === questions && n < bank.questions.length) return;
    await tapWhenReady(page, 'nextButton', 'next', n < bank.questions.length ? 700 : 300);
  }
  // The final panel's buttons come after a while; "No" shows the review panel, whose "No"
  // fades back to the start screen.
  await tapWhenReady(page, 'noButton', 'next', 300);
  await tapWhenReady(page, 'reviewNoButton', 'next', 700);
  await until('the start screen', async () => {
    const p = await probe(page, 'startButton');
    return p.scene === 'start' && p.settled;
  });
  await readLog(page, frames);
}

const generic = (scene) => scene.replace(/^ques\d+$/, 'ques');
const fadeNames = {
  'start>ques': 'fade to question 1',
  'next>ques': 'fade to the next question',
  'next>start': 'fade to the start screen',
  'wait>ques': 'fade from "Loading..." to question 1',
  'restart>ques': 'fade from "Loading..." to the question',
};

// The transitions in the log: each with its kind, the beats it should draw, and its frames
// (the first one, which starts it, then those that follow within its length). `still` is the
// screen as it stood when the log started.
export function transitions(frames, still) {
  const found = [];
  const window = (from, ms) => frames.filter((f, j) => j > from && f.t <= frames[from].t + ms + beatSlack);
  frames.forEach((f, i) => {
    const before = i ? frames[i - 1] : still;
    if (f.fade > 0 && (before.fade === 0 || before.scene !== f.scene)) {
      const key = `${generic(before.scene)}>${generic(f.scene)}`;
      found.push({ kind: `${fadeNames[key] || key} (${f.fade} ms)`, beats: Math.round(f.fade * beatsPerSecond / 1000),
        first: f, rest: window(i, f.fade), where: f.scene });
    }
    if (f.scene === 'next' && /^ques\d+$/.test(before.scene)) {
      found.push({ kind: `the slide of Next (${slideMs} ms)`, beats: slideMs * beatsPerSecond / 1000, first: f,
        rest: window(i, slideMs), where: `after ${before.scene}` });
    }
    if (f.overlay !== before.overlay) {
      const shown = f.overlay.split(' ').filter((o) => o && !before.overlay.split(' ').includes(o));
      const what = shown.includes('result_group') ? 'the final panels shown'
        : shown.includes('reward_group') ? 'the review panel shown'
          : shown.includes('adGroup') ? 'an ad shown' : 'an overlay closed';
      found.push({ kind: what, beats: 0, first: f, rest: [], where: f.scene });
    }
  });
  return found;
}

// The frames that reached the screen. The page's canvas goes to the screen only with a frame of
// the page's compositor that carries a commit of its main thread, and that commit takes the
// canvas as the last pass before it left it: a frame the game draws and draws over before the
// next commit is never seen. Chrome's trace says, for each frame of the compositor, whether it
// was presented (its `PipelineReporter` ends with a presented state) and, if it carried a commit
// of the main thread, when that commit began (its `Commit` stage). `presentedCommits` reads
// those from a trace's events (each reporter's stages share its id, in the order its thread
// wrote them), in trace microseconds.
export function presentedCommits(events) {
  const open = new Map();
  const commits = [];
  for (const e of events) {
    if (e.ph !== 'b' && e.ph !== 'e') continue;
    if (!e.cat || !e.cat.includes('devtools.timeline.frame')) continue;
    const key = `${e.pid}/${JSON.stringify(e.id2 ?? e.id)}`;
    if (e.name === 'PipelineReporter') {
      if (e.ph === 'b') {
        open.set(key, { state: e.args?.frame_reporter?.state || '', commit: null });
      } else {
        const reporter = open.get(key);
        open.delete(key);
        if (reporter && reporter.commit !== null && reporter.state.startsWith('STATE_PRESENTED')) {
          commits.push({ commit: reporter.commit, presented: e.ts });
        }
      }
    } else if (e.name === 'Commit' && e.ph === 'b' && open.has(key)) {
      open.get(key).commit = e.ts;
    }
  }
  return commits.sort((a, b) => a.commit - b.commit);
}

// Marks each of the game's frames that reached the screen (`shown`): for every presented commit
// (on the page's clock, ms), the last frame whose pass began before it. Frames must be in the
// order the game drew them.
export function markShown(frames, commitTimes) {
  for (const f of frames) f.shown = false;
  let i = -1;
  for (const at of [...commitTimes].sort((a, b) => a - b)) {
    while (i + 1 < frames.length && frames[i + 1].start < at) ++i;
    if (i >= 0) frames[i].shown = true;
  }
  return frames;
}

function report(frames, questions) {
  const found = transitions(frames, { scene: 'start', fade: 0, overlay: '' });
  const kinds = new Map();
  for (const tr of found) {
    if (!kinds.has(tr.kind)) kinds.set(tr.kind, []);
    kinds.get(tr.kind).push(tr);
  }
  const ms = (x) => `${x.toFixed(1)} ms`;
  // The page's work on a transition's longest frame; the longest wait between two of its frames
  // is longestGap.
  const longest = (tr) => Math.max(tr.first.work, ...tr.rest.map((f) => f.work));
  // The beats the game's own work leaves for frames: each frame takes the beats its work
  // spans. Without a GPU the browser's own drawing of the canvas (software GL) sets the pace
  // here, not the page's CPU; this is what that CPU alone would allow.
  const beatMs = 1000 / beatsPerSecond;
  // The pixels a transition's frames wrote (medianFill) are the drawing a phone's GPU does for
  // each (the canvas is 1170 x 2532, 2.96 million).
  const allowed = (tr) => Math.max(0, tr.beats -
    [tr.first, ...tr.rest].reduce((n, f) => n + Math.max(0, Math.ceil(f.work / beatMs) - 1), 0));
  console.log(`frames on a phone's CPU: the page's CPU slowed ${cpuSlowdown}x, 390x844 at ratio 3 with touch, ` +
    `served locally; ${questions < bank.questions.length ? `${questions} questions` : 'a whole game'}, ` +
    `every answer right (load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores)`);
  console.log(softwareGl
    ? '  drawn by Chromium\'s software compositing (ZQ_FRAMES_GL=software): it reads the canvas back every frame ' +
      'and holds the frames to 13-15 a second whatever the page does'
    : '  drawn by WebGL and compositing on SwiftShader in Chromium\'s GPU process, at the machine\'s full speed: ' +
      'the page\'s CPU is a phone\'s, its GPU is not modelled');
  const shownKnown = frames.every((f) => f.shown !== undefined);
  console.log(`  ${'transition'.padEnd(44)} ${'seen'.padStart(4)}  ${'drawn: fewest / median / most'.padEnd(31)}` +
    ` ${shownKnown ? 'shown: fewest / median / most'.padEnd(31) + ' ' : ''}${'the work allows'.padEnd(20)}` +
    ` ${'longest frame'.padStart(13)} ${'longest gap'.padStart(12)} ${'pixels a frame'.padStart(14)}`);
  for (const [kind, list] of kinds) {
    let counts = '-', shown = '-', allows = '-';
    if (list[0].beats) {
      counts = ofBeats(list.map((tr) => tr.rest.length), list[0].beats);
      shown = ofBeats(list.map(shownIn), list[0].beats);
      allows = spread(list.map(allowed));
    }
    const worst = list.reduce((a, b) => (longest(b) > longest(a) ? b : a));
    const gap = list[0].beats ? ms(Math.max(...list.map(longestGap))) : '-';
    console.log(`  ${kind.padEnd(44)} ${String(list.length).padStart(4)}  ${counts.padEnd(31)}` +
      ` ${shownKnown ? shown.padEnd(31) + ' ' : ''}${allows.padEnd(20)} ${ms(longest(worst)).padStart(13)} ${gap.padStart(12)}` +
      ` ${medianFill(list).padStart(14)}`);
  }
  const all = found.flatMap((tr) => [tr.first, ...tr.rest].map((f) => ({ f, tr })));
  if (all.length) {
    const worst = all.reduce((a, b) => (b.f.work > a.f.work ? b : a));
    const over = new Set(all.filter(({ f }) => f.work > 1000 / beatsPerSecond).map(({ f }) => f.start)).size;
    console.log(`  the longest frame in any transition: ${ms(worst.f.work)} of the page's work (drawing ` +
      `${ms(worst.f.draw)}), in ${worst.tr.kind} (${worst.tr.where}); ${over} frames over one beat ` +
      `(${ms(1000 / beatsPerSecond)})`);
  }
  // Passes that presented nothing and held the page's main thread for more than a beat: a tap
  // made then waits for the pass to end, and the sound may run dry.
  const busy = frames.busy || [];
  if (busy.length) {
    const worst = busy.reduce((a, b) => (b.work > a.work ? b : a));
    const total = busy.reduce((t, b) => t + b.work, 0);
    console.log(`  passes with no frame over one beat: ${busy.length}, the longest ${ms(worst.work)} (in ${worst.scene}),` +
      ` median ${ms(median(busy.map((b) => b.work)))}, ${ms(total)} in all`);
  } else {
    console.log('  passes with no frame over one beat: none');
  }
  // Every task of the page's of 50 ms or more, by the screen it came on: those that are none of
  // the game's passes (no frame or pass of the log starts in them) are the browser's own work,
  // which the log above does not see.
  const tasks = frames.longTasks || [];
  const passStarts = [...frames, ...busy].map((f) => f.start);
  const screenAt = (t) => {
    const f = frames.filter((x) => x.start <= t).pop();
    return f ? generic(f.scene) : 'start';
  };
  const byScreen = new Map();
  for (const task of tasks) {
    const game = passStarts.some((t) => t >= task.start - 1 && t <= task.start + task.ms);
    const key = `${screenAt(task.start)}, ${game ? "the game's pass" : "the browser's work"}`;
    const seen = byScreen.get(key) || { n: 0, longest: 0 };
    byScreen.set(key, { n: seen.n + 1, longest: Math.max(seen.longest, task.ms) });
  }
  console.log(`  the page's tasks of 50 ms or more: ${tasks.length}${tasks.length ? ', by screen:' : ''}`);
  for (const [key, { n, longest }] of byScreen) console.log(`    ${key}: ${n}, the longest ${ms(longest)}`);
  return kinds;
}

const traceCategories = ['devtools.timeline', 'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.frame', 'blink.user_timing', 'v8', 'v8.execute', 'v8.wasm',
  'disabled-by-default-v8.gc', 'disabled-by-default-v8.cpu_profiler', 'gpu', 'toplevel',
  ...(process.env.ZQ_FRAMES_TRACE_MORE || '').split(',').filter(Boolean)];

// What the shown frames are counted from (presentedCommits), and the marks that put the trace's
// clock beside the page's: a light trace that is always taken.
const countingCategories = ['disabled-by-default-devtools.timeline.frame', 'blink.user_timing'];

// Streams the trace to a file when it ends, so a whole game's trace never sits in memory.
async function startTrace(cdp, categories) {
  await cdp.send('Tracing.start', { traceConfig: { includedCategories: categories },
    transferMode: 'ReturnAsStream', streamCompression: 'none' });
  return {
    async end(file) {
      const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
      await cdp.send('Tracing.end');
      const { stream } = await done;
      const out = fs.openSync(file, 'w');
      try {
        for (;;) {
          const chunk = await cdp.send('IO.read', { handle: stream, size: 1 << 20 });
          fs.writeSync(out, chunk.base64Encoded ? Buffer.from(chunk.data, 'base64') : chunk.data);
          if (chunk.eof) break;
        }
      } finally {
        fs.closeSync(out);
        await cdp.send('IO.close', { handle: stream });
      }
    },
  };
}

// The CPU time (ms) used so far by the browser whose profile is `profile` and every process it
// started (its page's renderer and its GPU process among them), from /proc.
function browserCpuMs(profile) {
  const tick = 1000 / 100;  // Linux's clock ticks
  const stats = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map((pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      return { pid: Number(pid), ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) * tick,
        root: cmdline.includes(`--user-data-dir=${profile}`) };
    } catch {
      return null;  // ended meanwhile
    }
  }).filter(Boolean);
  const ours = new Set(stats.filter((s) => s.root).map((s) => s.pid));
  for (let grew = true; grew;) {
    grew = false;
    for (const s of stats) {
      if (!ours.has(s.pid) && ours.has(s.ppid)) { ours.add(s.pid); grew = true; }
    }
  }
  return stats.filter((s) => ours.has(s.pid)).reduce((sum, s) => sum + s.cpu, 0);
}

// The start screen standing still on the same phone's CPU: how often the page wakes (the
// animation-frame and timer callbacks that run, the game's passes among them), how much of the
// page's main thread it keeps busy (on the slowed CPU), and the CPU the whole browser uses
// meanwhile (not slowed: the compositor and the GPU process drawn on this machine's CPU, and the
// slowdown's own cost, about one core here; ZQ_FRAMES_SLOWDOWN=1 leaves it out), over `seconds`.
export async function stillScreen(seconds = Number(process.env.ZQ_STILL_SECONDS || 10)) {
  const server = await serveSite();
  const browser = await openPhone({ extraArgs: glArgs });
  try {
    const { page } = browser;
    await page.addInitScript(() => {
      window.zqWakeUps = { frames: 0, timers: 0 };
      const count = (name, kind) => {
        const original = window[name].bind(window);
        window[name] = (callback, ...rest) => original(typeof callback !== 'function' ? callback
          : (...args) => { ++window.zqWakeUps[kind]; return callback(...args); }, ...rest);
      };
      count('requestAnimationFrame', 'frames');
      count('setTimeout', 'timers');
    });
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuSlowdown });
    await cdp.send('Performance.enable');
    await page.goto(server.url);
    await until('the start screen', async () => {
      const p = await probe(page, 'startButton');
      return p.scene === 'start' && p.settled && await page.evaluate(() => !!window.Module.zqRestReady);
    }, 120000);
    await sleep(2000);
    const read = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const task = metrics.find((m) => m.name === 'TaskDuration').value;
      const wakeUps = await page.evaluate(() => ({ ...window.zqWakeUps, at: performance.now() }));
      return { task, cpu: browserCpuMs(browser.profile), ...wakeUps };
    };
    const from = await read();
    await sleep(seconds * 1000);
    const to = await read();
    const { passTiming } = await probe(page);
    const span = (to.at - from.at) / 1000;
    const perSecond = (kind) => ((to[kind] - from[kind]) / span).toFixed(1);
    console.log(`the start screen standing still for ${span.toFixed(1)} s on a phone's CPU` +
      ` (${cpuSlowdown}x slower; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores)`);
    console.log(`  wake-ups a second: ${perSecond('frames')} animation frames,` +
      ` ${perSecond('timers')} timers (the game's passes: ${passTiming})`);
    console.log(`  the main thread busy ${(100 * (to.task - from.task) / span).toFixed(1)}% of the time` +
      ` (its tasks, ${cpuSlowdown}x slower);` +
      ` the browser's processes ${(100 * (to.cpu - from.cpu) / 1000 / span).toFixed(1)}% of one core`);
  } finally {
    await browser.context.close();
    browser.dispose();
    await server.close();
  }
}

// Plays `play` (which resolves to the frames logged, in the order drawn) under the light trace
// the frames shown are counted from, and marks each frame that reached the screen (`shown`).
// With `keep` (a file) the trace is the full one, written there.
async function countShown(page, cdp, play, keep) {
  const traceFile = keep || path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zorna-frames-')), 'trace.json');
  const trace = await startTrace(cdp, keep ? traceCategories : countingCategories);
  const clockMark = 'zq-frames-clock';
  const markedAt = await page.evaluate((name) => performance.mark(name).startTime, clockMark);
  const frames = await play();
  await trace.end(traceFile);
  const { traceEvents } = JSON.parse(fs.readFileSync(traceFile, 'utf8'));
  if (!keep) fs.rmSync(path.dirname(traceFile), { recursive: true, force: true });
  const mark = traceEvents.find((e) => e.name === clockMark && e.cat === 'blink.user_timing');
  if (mark) {
    const pageMs = (ts) => ts / 1000 - mark.ts / 1000 + markedAt;
    markShown(frames, presentedCommits(traceEvents).map((c) => pageMs(c.commit)));
  } else {
    console.error('frames: the trace holds no clock mark; the frames shown are not counted');
  }
  return frames;
}

const slideKind = `the slide of Next (${slideMs} ms)`;
const fadeKind = 'fade to the next question (500 ms)';
// The frames shown in each slide and each fade to the next question, from a report's kinds.
const slideAndFade = (kinds) => ({ slide: (kinds.get(slideKind) || []).map(shownIn),
  fade: (kinds.get(fadeKind) || []).map(shownIn) });

// Plays a whole game (or `questions`) and reports its frames; resolves to the frames shown in
// each slide and each fade to the next question.
export async function framesOnPhoneCpu(questions = Number(process.env.ZQ_FRAMES_QUESTIONS || bank.questions.length)) {
  const server = await serveSite();
  const browser = await openPhone({ extraArgs: glArgs });
  try {
    const { page } = browser;
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuSlowdown });
    await page.addInitScript(watchLongTasks);
    await page.goto(server.url);
    await until('the start screen', async () => {
      const p = await probe(page, 'startButton');
      return p.scene === 'start' && p.settled && await page.evaluate(() => !!window.Module.zqRestReady);
    }, 120000);
    const frames = await countShown(page, cdp, async () => {
      const log = [];
      await readLog(page, log);  // starts the log
      log.length = 0;
      log.busy = [];
      log.longTasks = [];
      await play(page, Math.min(questions, bank.questions.length), log);
      return log;
    }, process.env.ZQ_FRAMES_TRACE);
    if (browser.log.errors.length) console.error(`frames: the page's errors: ${browser.log.errors.join('; ')}`);
    const kinds = report(frames, questions);
    if (process.env.ZQ_FRAMES_LOG) {
      fs.writeFileSync(process.env.ZQ_FRAMES_LOG, JSON.stringify({ frames, busy: frames.busy, longTasks: frames.longTasks }));
    }
    return slideAndFade(kinds);
  } finally {
    await browser.context.close();
    browser.dispose();
    await server.close();
  }
}

// The photos the floor draws, from the folder of baked assets the site was built from.
function assetDir() {
  if (process.env.ZQ_ASSET_DIR) return process.env.ZQ_ASSET_DIR;
  try {
    const cache = fs.readFileSync(path.join(path.dirname(siteDir), 'CMakeCache.txt'), 'utf8');
    const found = cache.match(/^ZQ_WEB_ASSETS:PATH=(.*)$/m);
    if (found) return found[1];
  } catch { /* no web build's cache: the default desktop build's assets */ }
  return path.join(repo, 'build/assets');
}

// A folder holding the floor page and the photos it draws, to serve; the caller removes it.
function floorSite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorna-floor-'));
  for (const file of ['index.html', 'floor.js']) fs.copyFileSync(path.join(repo, 'bench/floor-web', file), path.join(dir, file));
  const assets = assetDir();
  for (const name of ['env1', 'trevik1', 'trevik2', 'trevik3', 'trevik4', 'trevik5']) {
    const file = `${name}@2x.jpg`;
    if (!fs.existsSync(path.join(assets, file))) {
      fs.rmSync(dir, { recursive: true, force: true });
      throw new Error(`floor: no ${file} in ${assets} (make web bakes it; ZQ_ASSET_DIR names another folder)`);
    }
    fs.copyFileSync(path.join(assets, file), path.join(dir, file));
  }
  return dir;
}

const floorPixels = Number(process.env.ZQ_FLOOR_PIXELS || 1);
const floorDepth = process.env.ZQ_FLOOR_DEPTH !== '0';
const floorRounds = Number(process.env.ZQ_FLOOR_ROUNDS || 10);
const floorPauseMs = 700;  // standing still between transitions, about as long as the bench's taps wait

// The floor page on the same phone's CPU, browser and flags as the game: `rounds` slides and
// fades in turn, then as many cross-fades; reports them as the game's and resolves to the frames
// shown in each slide, fade and cross-fade.
export async function floorOnPhoneCpu({ pixels = floorPixels, depth = floorDepth, rounds = floorRounds } = {}) {
  const dir = floorSite();
  let server = null, browser = null;
  try {
    server = await serveSite(dir);
    browser = await openPhone({ extraArgs: glArgs });
    const { page } = browser;
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuSlowdown });
    await page.goto(`${server.url}?pixels=${pixels}&depth=${depth ? 1 : 0}`);
    const floor = await until('the floor\'s pictures', () => page.evaluate(() => {
      const f = window.zqFloor;
      return f && (f.ready || f.error) ? { error: f.error, width: f.width, height: f.height } : null;
    }), 120000);
    if (floor.error) throw new Error(`floor: ${floor.error}`);
    const frames = await countShown(page, cdp, () => page.evaluate(
      (options) => window.zqFloor.play(options), { rounds, pauseMs: floorPauseMs }), process.env.ZQ_FLOOR_TRACE);
    if (browser.log.errors.length) console.error(`floor: the page's errors: ${browser.log.errors.join('; ')}`);
    if (process.env.ZQ_FLOOR_LOG) fs.writeFileSync(process.env.ZQ_FLOOR_LOG, JSON.stringify({ frames }));
    const game = transitions(frames.filter((f) => f.part !== 'cross'), { scene: 'ques1', fade: 0, overlay: '' });
    const cross = transitions(frames.filter((f) => f.part === 'cross'), { scene: 'next', fade: 0, overlay: '' });
    const rows = [['the slide', game.filter((tr) => tr.kind === slideKind)],
      ['the fade in from black', game.filter((tr) => tr.kind === fadeKind)],
      ['the cross-fade', cross]];
    console.log(`the floor page (bench/floor-web) on the same phone's CPU and browser: a ${floor.width} x ` +
      `${floor.height} canvas${pixels === 1 ? ' (the game\'s)' : ` (${pixels} of the game's pixels)`}` +
      `${depth ? ' with' : ', no'} depth buffer; ${rounds} slides and fades in turn, then ${rounds} cross-fades` +
      ` (load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores)`);
    console.log(`  ${'transition'.padEnd(28)} ${'drawn: fewest / median / most'.padEnd(31)}` +
      ` ${'shown: fewest / median / most'.padEnd(31)} ${'longest frame'.padStart(13)} ${'longest gap'.padStart(12)}` +
      ` ${'pixels a frame'.padStart(14)}`);
    for (const [what, list] of rows) {
      if (!list.length) continue;
      const beats = list[0].beats;
      const longest = Math.max(...list.flatMap((tr) => [tr.first, ...tr.rest]).map((f) => f.work));
      console.log(`  ${`${what} (${beats})`.padEnd(28)} ${ofBeats(list.map((tr) => tr.rest.length), beats).padEnd(31)}` +
        ` ${ofBeats(list.map(shownIn), beats).padEnd(31)} ${`${longest.toFixed(1)} ms`.padStart(13)}` +
        ` ${`${Math.max(...list.map(longestGap)).toFixed(1)} ms`.padStart(12)} ${medianFill(list).padStart(14)}`);
    }
    return { ...slideAndFade(new Map([[slideKind, rows[0][1]], [fadeKind, rows[1][1]]])), cross: cross.map(shownIn) };
  } finally {
    if (browser) {
      await browser.context.close();
      browser.dispose();
    }
    if (server) await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The game's frames shown beside the floor's, from runs of each (`pairs`: [{ game, floor,
// load }], each side the frames shown in each slide and fade of its run, as framesOnPhoneCpu
// and floorOnPhoneCpu give them): for the slide and the fade, each side's fewest / median / most
// over all its runs, and the game ÷ floor of the medians, pair by pair and the median of those.
export function besideFloor(pairs) {
  const rows = [['the slide of Next', 'slide', slideMs * beatsPerSecond / 1000],
    ['the fade to the next question', 'fade', 500 * beatsPerSecond / 1000]];
  const figures = (xs) => (xs.length ? { fewest: Math.min(...xs), median: median(xs), most: Math.max(...xs) } : null);
  return rows.map(([what, key, beats]) => {
    const ratios = pairs.map(({ game, floor }) => {
      const [g, f] = [figures(game[key]), figures(floor[key])];
      return g && f && f.median > 0 ? g.median / f.median : null;
    });
    const known = ratios.filter((r) => r !== null);
    return { what, beats, game: figures(pairs.flatMap((p) => p.game[key])),
      floor: figures(pairs.flatMap((p) => p.floor[key])), ratios, ratio: known.length ? median(known) : null };
  });
}

function reportBesideFloor(pairs) {
  const side = (x) => (x ? `${x.fewest} / ${x.median} / ${x.most}` : '-');
  const times = (r) => (r === null ? '-' : `${r.toFixed(2)}x`);
  console.log(`frames shown, the game beside the floor page: ${pairs.length} ${pairs.length === 1 ? 'pair' : 'pairs, interleaved'}` +
    ` (load average at each pair's end: ${pairs.map((p) => p.load.toFixed(1)).join(', ')})`);
  console.log(`  ${'transition'.padEnd(36)} ${'game: fewest / median / most'.padEnd(30)} ${'floor: fewest / median / most'.padEnd(30)}` +
    ' game ÷ floor (pair by pair)');
  for (const row of besideFloor(pairs)) {
    console.log(`  ${`${row.what} (${row.beats})`.padEnd(36)} ${side(row.game).padEnd(30)} ${side(row.floor).padEnd(30)}` +
      ` ${times(row.ratio)}${pairs.length > 1 ? ` (${row.ratios.map(times).join(', ')})` : ''}`);
  }
}

// `runs` games and floors in turn (the floor first in every other pair), then the table of the
// two side by side.
export async function framesBesideFloor(runs = Number(process.env.ZQ_FRAMES_RUNS || 1)) {
  const pairs = [];
  for (let i = 0; i < runs; ++i) {
    const pair = {};
    for (const side of i % 2 ? ['floor', 'game'] : ['game', 'floor']) {
      pair[side] = side === 'game' ? await framesOnPhoneCpu() : await floorOnPhoneCpu();
    }
    pairs.push({ ...pair, load: os.loadavg()[0] });
  }
  reportBesideFloor(pairs);
  return pairs;
}

if (import.meta.url === `file://${process.argv[1]}`) await framesBesideFloor();
