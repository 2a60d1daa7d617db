// Runs force simulations in a worker, one at a time per runner: a newer run
// cancels the one still going (its worker is ended, so the work stops at
// once, and its promise gives null). Where no worker can be had (no Worker
// at all, or its script fails to load) the simulation runs on the page's
// thread instead, after the current frame, with the same result.

import { WorkerJobRunner, WorkerJobs } from "../../../workers/workerRunner";
import { runForces, type ForceSpec } from "./layout";
import type { LayoutAnswer, LayoutRequest } from "./layoutWorker";

const layouts = new WorkerJobs<[spec: ForceSpec], Float64Array, LayoutRequest, LayoutAnswer>({
  names: { onPage: "The map's layouts run on the page's thread", worker: "layout" },
  start: () => new Worker(new URL("./layoutWorker.ts", import.meta.url), { type: "module" }),
  request: (id, spec) => ({ id, spec }),
  output: (answer) => answer.xy,
  failure: "layout failed",
  here: runForces,
});

/** Where the last finished layout was computed: in a worker, or on the page's thread. */
export const lastLayoutRanIn = () => layouts.lastRun;

/** `run(spec)` gives the end positions of the spec's simulation; null when a newer run or `dispose` cancelled it. */
export class LayoutRunner extends WorkerJobRunner<[spec: ForceSpec], Float64Array, LayoutRequest, LayoutAnswer> {
  constructor() {
    super(layouts);
  }
}
