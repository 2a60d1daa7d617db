// Runs force simulations in a worker, one at a time per runner: a newer run
// cancels the one still going (its worker is ended, so the work stops at
// once, and its promise gives null). Where no worker can be had (no Worker
// at all, or its script fails to load) the simulation runs on the page's
// thread instead, after the current frame, with the same result.

import { runForces, type ForceSpec } from "./layout";
import type { LayoutAnswer, LayoutRequest } from "./layoutWorker";

type Pending = { id: number; spec: ForceSpec; settle(xy: Float64Array | null): void; fail(error: Error): void };

const startWorker = (): Worker => new Worker(new URL("./layoutWorker.ts", import.meta.url), { type: "module" });

/** Whether layouts leave the page's thread: false once a worker could not be started or loaded. */
let workersWork = typeof Worker !== "undefined";
/** Where the last finished run was computed. */
let lastRun: "worker" | "page" | null = null;

/** Where the last finished layout was computed: in a worker, or on the page's thread. */
export const lastLayoutRanIn = () => lastRun;

export class LayoutRunner {
  private worker: Worker | null = null;
  private pending: Pending | null = null;
  private nextId = 1;

  /** Whether a run is in progress. */
  get busy(): boolean {
    return this.pending !== null;
  }

  /** The end positions of the spec's simulation; null when a newer run or `dispose` cancelled it. */
  run(spec: ForceSpec): Promise<Float64Array | null> {
    this.cancel();
    return new Promise((settle, fail) => {
      const job: Pending = { id: this.nextId++, spec, settle, fail };
      this.pending = job;
      if (workersWork) this.post(job);
      else this.runHere(job);
    });
  }

  /** Cancels the run in progress, if any. */
  cancel(): void {
    const job = this.pending;
    if (!job) return;
    this.pending = null;
    // A worker in the middle of a simulation cannot be interrupted otherwise.
    this.worker?.terminate();
    this.worker = null;
    job.settle(null);
  }

  /** Cancels any run and lets the worker go; a later run starts another. */
  dispose(): void {
    this.cancel();
    this.worker?.terminate();
    this.worker = null;
  }

  private post(job: Pending) {
    let worker: Worker;
    try {
      worker = this.worker ??= this.listen(startWorker());
    } catch (error) {
      console.warn("The map's layouts run on the page's thread: no worker could be started.", error);
      workersWork = false;
      return this.runHere(job);
    }
    const request: LayoutRequest = { id: job.id, spec: job.spec };
    worker.postMessage(request);
  }

  private listen(worker: Worker): Worker {
    worker.onmessage = ({ data }: MessageEvent<LayoutAnswer>) => {
      const job = this.pending;
      if (!job || job.id !== data.id) return;
      if (data.xy) {
        lastRun = "worker";
        this.finish(job, data.xy);
      } else {
        this.pending = null;
        job.fail(new Error(data.error ?? "layout failed"));
      }
    };
    // Only a worker whose script did not load or run reports here: the run
    // that waited for it goes on on the page's thread, and so do later ones.
    worker.onerror = (event) => {
      event.preventDefault();
      if (this.worker !== worker) return;
      console.warn("The map's layouts run on the page's thread: the layout worker failed.", event.message);
      workersWork = false;
      worker.terminate();
      this.worker = null;
      const job = this.pending;
      if (job) this.runHere(job);
    };
    return worker;
  }

  private runHere(job: Pending) {
    // After the current frame, so the page shows its progress state first.
    setTimeout(() => {
      if (this.pending !== job) return;
      try {
        const xy = runForces(job.spec);
        lastRun = "page";
        this.finish(job, xy);
      } catch (error) {
        this.pending = null;
        job.fail(error instanceof Error ? error : new Error(String(error)));
      }
    }, 0);
  }

  private finish(job: Pending, xy: Float64Array | null) {
    if (this.pending === job) this.pending = null;
    job.settle(xy);
  }
}
