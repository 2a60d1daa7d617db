// The job runner with a stand-in Worker that holds each request until the
// test answers it or fails it, so the order of events is the test's to choose.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WorkerJobRunner, WorkerJobs, type JobAnswer } from "./workerRunner";

class HeldWorker {
  static started: HeldWorker[] = [];
  requests: { id: number; n: number }[] = [];
  terminated = false;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { preventDefault(): void; message: string }) => void) | null = null;
  constructor() {
    HeldWorker.started.push(this);
  }
  postMessage(request: { id: number; n: number }) {
    this.requests.push(request);
  }
  terminate() {
    this.terminated = true;
  }
}

type Doubled = JobAnswer & { doubled?: number };

/** A kind of job that doubles a number, `start` making its worker. */
const doubling = (start: () => Worker) =>
  new WorkerJobs<[n: number], number, { id: number; n: number }, Doubled>({
    names: { onPage: "Doubling runs on the page's thread", worker: "doubling" },
    start,
    request: (id, n) => ({ id, n }),
    output: (answer) => answer.doubled,
    failure: "doubling failed",
    here: (n) => 2 * n,
  });

const held = () => new HeldWorker() as unknown as Worker;

const warn = vi.spyOn(console, "warn");
beforeEach(() => {
  vi.stubGlobal("Worker", HeldWorker);
  HeldWorker.started = [];
  warn.mockReset().mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe("a job runner whose worker cannot work", () => {
  it.each([
    [
      "its script fails",
      held,
      (w: HeldWorker) => {
        w.onerror?.({ preventDefault() {}, message: "no script" });
        // What the failed worker still sends is not heard.
        w.onmessage?.({ data: { id: 1, doubled: 99 } });
      },
      "Doubling runs on the page's thread: the doubling worker failed.",
    ],
    [
      "it cannot be started",
      () => {
        throw new Error("refused");
      },
      () => {},
      "Doubling runs on the page's thread: no worker could be started.",
    ],
  ])("works the job out on the page's thread, and later ones, when %s", async (_, start, fail, warning) => {
    const jobs = doubling(start);
    const runner = new WorkerJobRunner(jobs);
    const first = runner.run(3);
    const [worker] = HeldWorker.started;
    if (worker) fail(worker);
    expect(await first).toBe(6);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([warning]);
    expect([jobs.workersWork, jobs.lastRun, worker?.terminated ?? true]).toEqual([false, "page", true]);
    expect(await runner.run(4)).toBe(8);
    expect(HeldWorker.started).toHaveLength(worker ? 1 : 0);
  });
});

describe("a job runner's worker", () => {
  it.each([
    ["its own error", { error: "Error: too large" }, "Error: too large"],
    ["no error at all", {}, "doubling failed"],
  ])("rejects a job whose answer carries %s", async (_, answer, message) => {
    const runner = new WorkerJobRunner(doubling(held));
    const job = runner.run(5);
    const [worker] = HeldWorker.started;
    worker.onmessage?.({ data: { id: worker.requests[0].id, ...answer } });
    await expect(job).rejects.toThrow(message);
    expect(runner.busy).toBe(false);
    // The worker that answered is kept for the next job.
    const next = runner.run(6);
    worker.onmessage?.({ data: { id: worker.requests[1].id, doubled: 12 } });
    expect([await next, worker.terminated, HeldWorker.started.length]).toEqual([12, false, 1]);
  });
});

describe("a job runner started ahead", () => {
  it("starts its worker once and sends it the first job", async () => {
    const runner = new WorkerJobRunner(doubling(held));
    runner.warm();
    runner.warm();
    expect(HeldWorker.started).toHaveLength(1);
    const job = runner.run(7);
    const [worker] = HeldWorker.started;
    expect(worker.requests).toHaveLength(1);
    worker.onmessage?.({ data: { id: worker.requests[0].id, doubled: 14 } });
    expect([await job, HeldWorker.started.length]).toEqual([14, 1]);
  });

  it("starts none where workers do not work", async () => {
    const jobs = doubling(() => {
      throw new Error("refused");
    });
    const runner = new WorkerJobRunner(jobs);
    runner.warm();
    expect(jobs.workersWork).toBe(false);
    expect(await runner.run(2)).toBe(4);
  });
});
