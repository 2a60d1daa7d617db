// A page that exposes the version panel's word difference, worked out on
// this thread and in the diff worker, so the tests can compare the two.

import { DiffRunner, lastDiffRanIn } from "../../../src/editor/history/diffRunner";
import { changedSegments } from "../../../src/editor/history/wordDiff";

declare global {
  interface Window {
    diffs: { compare: typeof compare; superseded: typeof superseded; timed: typeof timed };
  }
}

/** The difference of each pair worked out here and in the worker, and where the last worker run ran. */
async function compare(pairs: [string, string][]) {
  const runner = new DiffRunner();
  try {
    const out = [];
    for (const [older, newer] of pairs)
      out.push({ here: changedSegments(older, newer), worker: await runner.run(older, newer) });
    return { out, ranIn: lastDiffRanIn() };
  } finally {
    runner.dispose();
  }
}

/**
 * Starts a diff, then a second one at once, counting the workers started
 * and ended: what each run gives.
 */
async function superseded(first: [string, string], second: [string, string]) {
  const Real = window.Worker;
  const started: Worker[] = [];
  const ended = new Set<Worker>();
  window.Worker = class extends Real {
    constructor(url: string | URL, options?: WorkerOptions) {
      super(url, options);
      started.push(this);
    }
    terminate() {
      ended.add(this);
      super.terminate();
    }
  };
  const runner = new DiffRunner();
  try {
    const a = runner.run(...first);
    const b = runner.run(...second);
    const [x, y] = await Promise.all([a, b]);
    return {
      first: x,
      second: y,
      expected: changedSegments(...second),
      workers: started.length,
      firstEnded: ended.has(started[0]),
      secondEnded: ended.has(started[1]),
    };
  } finally {
    runner.dispose();
    window.Worker = Real;
  }
}

/**
 * For the benchmark: the time a diff takes, in the worker or on this
 * thread, and the longest gap between two frames meanwhile.
 */
async function timed(older: string, newer: string, where: "worker" | "page") {
  let last = performance.now();
  let gap = 0;
  let watching = true;
  const frame = (at: number) => {
    gap = Math.max(gap, at - last);
    last = at;
    if (watching) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  await new Promise((r) => setTimeout(r, 100));
  const start = performance.now();
  const runner = new DiffRunner();
  const segments = where === "worker" ? await runner.run(older, newer) : changedSegments(older, newer);
  const ms = performance.now() - start;
  runner.dispose();
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  watching = false;
  return { ms, gap, segments: segments?.length ?? -1 };
}

window.diffs = { compare, superseded, timed };
