// Works out word differences in a worker, one at a time per runner: a newer
// run cancels the one still going (its worker is ended, so a long diff stops
// at once, and its promise gives null). Where no worker can be had (its
// script fails to load) the diff runs on the page's thread instead, after
// the current frame, with the same result.

import type { DiffAnswer, DiffRequest } from "./diffWorker";
import { changedSegments, type DiffSegment } from "./wordDiff";

type Pending = { id: number; olderText: string; newerText: string; settle(s: DiffSegment[] | null): void; fail(error: Error): void };

const startWorker = (): Worker => new Worker(new URL("./diffWorker.ts", import.meta.url), { type: "module" });

/** Whether diffs leave the page's thread: false where there is no Worker, or once one could not be started or loaded. */
let workersWork = typeof Worker !== "undefined";
/** Where the last finished diff was computed. */
let lastRun: "worker" | "page" | null = null;

/** Whether a runner's diffs go to a worker (else the page works them out on its own thread, at once). */
export const diffWorkersWork = () => workersWork;
/** Where the last finished diff was computed: in a worker, or on the page's thread. */
export const lastDiffRanIn = () => lastRun;

export class DiffRunner {
  private worker: Worker | null = null;
  private pending: Pending | null = null;
  private nextId = 1;

  /** The segments `changedSegments` gives; null when a newer run, `cancel` or `dispose` superseded it. */
  run(olderText: string, newerText: string): Promise<DiffSegment[] | null> {
    this.cancel();
    return new Promise((settle, fail) => {
      const job: Pending = { id: this.nextId++, olderText, newerText, settle, fail };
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
    // A worker in the middle of a diff cannot be interrupted otherwise.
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
      console.warn("Version differences are worked out on the page's thread: no worker could be started.", error);
      workersWork = false;
      return this.runHere(job);
    }
    const request: DiffRequest = { id: job.id, olderText: job.olderText, newerText: job.newerText };
    worker.postMessage(request);
  }

  private listen(worker: Worker): Worker {
    worker.onmessage = ({ data }: MessageEvent<DiffAnswer>) => {
      const job = this.pending;
      if (this.worker !== worker || !job || job.id !== data.id) return;
      this.pending = null;
      if (data.segments) {
        lastRun = "worker";
        job.settle(data.segments);
      } else job.fail(new Error(data.error ?? "diff failed"));
    };
    // Only a worker whose script did not load or run reports here: the diff
    // that waited for it goes on on the page's thread, and so do later ones.
    worker.onerror = (event) => {
      event.preventDefault();
      if (this.worker !== worker) return;
      console.warn("Version differences are worked out on the page's thread: the diff worker failed.", event.message);
      workersWork = false;
      worker.terminate();
      this.worker = null;
      const job = this.pending;
      if (job) this.runHere(job);
    };
    return worker;
  }

  private runHere(job: Pending) {
    // After the current frame, so the panel shows its loading note first.
    setTimeout(() => {
      if (this.pending !== job) return;
      this.pending = null;
      try {
        const segments = changedSegments(job.olderText, job.newerText);
        lastRun = "page";
        job.settle(segments);
      } catch (error) {
        job.fail(error instanceof Error ? error : new Error(String(error)));
      }
    }, 0);
  }
}
