// The frames bench's count of the frames that reached the screen (bench/frames.mjs), over a small
// trace written as Chrome writes it: no browser runs here.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { besideFloor, markShown, presentedCommits } from '../../bench/frames.mjs';

const cat = 'cc,benchmark,disabled-by-default-devtools.timeline.frame';
// One frame of the compositor: its reporter opens, maybe a commit of the main thread at `commit`,
// and it ends at `end` in `state`. Its events come in the order its thread writes them.
const reporter = (id, begin, end, state, commit = null, pid = 7) => [
  { ph: 'b', cat, name: 'PipelineReporter', pid, id2: { local: id }, ts: begin,
    args: { frame_reporter: { state } } },
  ...(commit === null ? [] : [
    { ph: 'b', cat, name: 'Commit', pid, id2: { local: id }, ts: commit },
    { ph: 'e', cat, name: 'Commit', pid, id2: { local: id }, ts: commit + 100 },
  ]),
  { ph: 'e', cat, name: 'PipelineReporter', pid, id2: { local: id }, ts: end },
];

describe("the frames that reached the screen", () => {
  test('only presented frames of the compositor that carried a commit count, each at its commit', () => {
    const events = [
      ...reporter('0x1', 1000, 9000, 'STATE_PRESENTED_ALL', 2000),
      ...reporter('0x2', 3000, 4000, 'STATE_DROPPED', 3500),      // committed, never shown
      ...reporter('0x3', 5000, 6000, 'STATE_PRESENTED_ALL'),      // the compositor's own: no commit
      ...reporter('0x4', 7000, 7500, 'STATE_NO_UPDATE_DESIRED', 7200),
      ...reporter('0x5', 8000, 12000, 'STATE_PRESENTED_PARTIAL', 8800),
      // another process's reporter with the same id neither closes nor takes this one's commit
      ...reporter('0x5', 8100, 8200, 'STATE_DROPPED', 8150, 8),
      { ph: 'X', cat: 'disabled-by-default-devtools.timeline', name: 'Commit', pid: 7, ts: 9500, dur: 10 },
    ];
    assert.deepEqual(presentedCommits(events), [
      { commit: 2000, presented: 9000 },
      { commit: 8800, presented: 12000 },
    ]);
  });

  test('two reporters open at once under different ids keep their own commits', () => {
    const a = reporter('0xa', 1000, 5000, 'STATE_PRESENTED_ALL', 1500);
    const b = reporter('0xb', 1200, 3000, 'STATE_DROPPED', 2500);
    // a opens, b opens, a commits, b commits, b ends, a ends
    const events = [a[0], b[0], a[1], a[2], b[1], b[2], b[3], a[3]];
    assert.deepEqual(presentedCommits(events), [{ commit: 1500, presented: 5000 }]);
  });

  // Frames drawn on a timer faster than the commits: only the last one before each commit is
  // seen, the ones drawn over are not; a frame stays on the screen for a later commit too.
  test('a commit shows the last frame whose pass began before it, and only that one', () => {
    const cases = [
      { what: 'three passes between two commits', starts: [0, 4, 8, 12, 16, 20], commits: [10, 22],
        shown: [false, false, true, false, false, true] },
      { what: 'a commit before any frame shows none', starts: [5, 9], commits: [1, 7],
        shown: [true, false] },
      { what: 'commits with no new pass between show the same frame once', starts: [0, 40],
        commits: [10, 20, 30, 50], shown: [true, true] },
      { what: 'one commit per frame shows every frame', starts: [0, 16, 33], commits: [8, 25, 41],
        shown: [true, true, true] },
      { what: 'commits given out of order', starts: [0, 10, 20], commits: [25, 5], shown: [true, false, true] },
    ];
    for (const { what, starts, commits, shown } of cases) {
      const frames = starts.map((start) => ({ start }));
      assert.deepEqual(markShown(frames, commits).map((f) => f.shown), shown, what);
    }
  });
});

// The game's frames shown beside the floor page's, from the counts of interleaved runs.
describe('the game beside the floor', () => {
  test('each side over all its runs, and the game ÷ floor of the medians pair by pair', () => {
    const pairs = [
      { game: { slide: [30, 12, 20, 25, 19], fade: [9, 12, 11] }, floor: { slide: [30, 30, 28], fade: [15, 15, 15] } },
      { game: { slide: [6, 22, 30], fade: [8, 15, 10] }, floor: { slide: [20, 24, 30, 25], fade: [12, 15, 14] } },
      { game: { slide: [27, 28, 29], fade: [12, 12, 12] }, floor: { slide: [29, 30, 30], fade: [15, 13, 15] } },
    ];
    const [slide, fade] = besideFloor(pairs);
    assert.deepEqual({ what: slide.what, beats: slide.beats }, { what: 'the slide of Next', beats: 30 });
    assert.deepEqual(slide.game, { fewest: 6, median: 25, most: 30 });
    assert.deepEqual(slide.floor, { fewest: 20, median: 30, most: 30 });
    // Each pair's own medians (20 of 30, 22 of 25, 28 of 30), not the pooled ones (25 of 30).
    assert.deepEqual(slide.ratios.map((r) => r.toFixed(3)), ['0.667', '0.880', '0.933']);
    assert.equal(slide.ratio.toFixed(3), '0.880');
    assert.deepEqual({ what: fade.what, beats: fade.beats }, { what: 'the fade to the next question', beats: 15 });
    assert.deepEqual(fade.game, { fewest: 8, median: 12, most: 15 });
    assert.deepEqual(fade.ratios.map((r) => r.toFixed(3)), ['0.733', '0.714', '0.800']);
    assert.equal(fade.ratio.toFixed(3), '0.733');
  });

  test('a side with no such transition, or a floor that showed none, gives no ratio for its pair', () => {
    const [slide, fade] = besideFloor([
      { game: { slide: [], fade: [10] }, floor: { slide: [30], fade: [0, 0, 0] } },
      { game: { slide: [24], fade: [12] }, floor: { slide: [30], fade: [15] } },
    ]);
    assert.deepEqual(slide.ratios, [null, 0.8]);
    assert.equal(slide.ratio, 0.8);
    assert.deepEqual(slide.game, { fewest: 24, median: 24, most: 24 });
    assert.deepEqual(fade.ratios, [null, 0.8]);
    const [none] = besideFloor([{ game: { slide: [], fade: [] }, floor: { slide: [], fade: [] } }]);
    assert.deepEqual({ game: none.game, floor: none.floor, ratio: none.ratio }, { game: null, floor: null, ratio: null });
  });
});
