// Works out word differences in a worker, one at a time per runner: a newer
// run cancels the one still going (its worker is ended, so a long diff stops
// at once, and its promise gives null). Where no worker can be had (its
// script fails to load) the diff runs on the page's thread instead, after
// the current frame, with the same result.

import { WorkerJobRunner, WorkerJobs } from "../../workers/workerRunner";
import type { DiffAnswer, DiffRequest } from "./diffWorker";
import { changedSegments, type DiffSegment } from "./wordDiff";

type Texts = [olderText: string, newerText: string];

const diffs = new WorkerJobs<Texts, DiffSegment[], DiffRequest, DiffAnswer>({
  names: { onPage: "Version differences are worked out on the page's thread", worker: "diff" },
  start: () => new Worker(new URL("./diffWorker.ts", import.meta.url), { type: "module" }),
  request: (id, olderText, newerText) => ({ id, olderText, newerText }),
  output: (answer) => answer.segments,
  failure: "diff failed",
  here: changedSegments,
});

/** Whether a runner's diffs go to a worker (else the page works them out on its own thread, at once). */
export const diffWorkersWork = () => diffs.workersWork;
/** Where the last finished diff was computed: in a worker, or on the page's thread. */
export const lastDiffRanIn = () => diffs.lastRun;

/** `run(olderText, newerText)` gives the segments `changedSegments` gives; null when a newer run, `cancel` or `dispose` superseded it. */
export class DiffRunner extends WorkerJobRunner<Texts, DiffSegment[], DiffRequest, DiffAnswer> {
  constructor() {
    super(diffs);
  }
}
