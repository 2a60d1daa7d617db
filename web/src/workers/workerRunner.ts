// The page's side of its workers. A `WorkerLink` is one worker: its start,
// its answers (none once it is ended), and the fall-back to the page's thread
// when it cannot be started or its script does not load or run, said on the
// console. A `WorkerJobRunner` runs one job at a time in such a worker: a
// newer run cancels the one still going by ending its worker (so the work
// stops at once, and its promise gives null); where no worker can be had the
// job runs on the page's thread instead, after the current frame, with the
// same result.

/** How the console names a kind of work when it goes on on the page's thread. */
export interface WorkerNames {
  /** What happens instead, as "The search runs on the page's thread". */
  onPage: string;
  /** The worker's name in "the … worker failed", as "search". */
  worker: string;
}

export interface WorkerEvents<Answer> {
  /** A message of the worker, while it is not ended. */
  answer(data: Answer): void;
  /** The worker's script did not load or run: the worker is ended already. */
  failed(): void;
}

/** An error as thrown, or the text of whatever else was thrown. */
export const asError = (error: unknown): Error => (error instanceof Error ? error : new Error(String(error)));

export class WorkerLink<Request, Answer> {
  private ended = false;

  /**
   * A worker started by `start` (which names the worker's script, for the
   * bundler to find), or null where none can run: no Worker at all, or a
   * start that threw.
   */
  static open<Request, Answer>(
    start: () => Worker,
    names: WorkerNames,
    events: WorkerEvents<Answer>,
  ): WorkerLink<Request, Answer> | null {
    if (typeof Worker === "undefined") return null;
    try {
      return new WorkerLink<Request, Answer>(start(), names, events);
    } catch (error) {
      console.warn(`${names.onPage}: no worker could be started.`, error);
      return null;
    }
  }

  private constructor(
    private readonly worker: Worker,
    names: WorkerNames,
    events: WorkerEvents<Answer>,
  ) {
    // An answer already on its way when the worker was ended is not heard.
    worker.onmessage = ({ data }: MessageEvent<Answer>) => {
      if (!this.ended) events.answer(data);
    };
    // Only a worker whose script did not load or run reports here.
    worker.onerror = (event) => {
      event.preventDefault();
      if (this.ended) return;
      console.warn(`${names.onPage}: the ${names.worker} worker failed.`, event.message);
      this.end();
      events.failed();
    };
  }

  /** Sends a request, handing the worker the buffers in `transfer`. */
  post(request: Request, transfer: Transferable[] = []): void {
    this.worker.postMessage(request, transfer);
  }

  /** Ends the worker, even in the middle of its work; nothing it still sends is heard. */
  end(): void {
    this.ended = true;
    this.worker.terminate();
  }
}

/** A worker's answer to one job: its output, or the error it met. */
export interface JobAnswer {
  id: number;
  error?: string;
}

/** A kind of job: how its worker starts, what it is sent and answers, and the same work on the page's thread. */
export interface JobKind<Input extends unknown[], Output, Request, Answer extends JobAnswer> {
  names: WorkerNames;
  start(): Worker;
  request(id: number, ...input: Input): Request;
  /** The output in an answer; undefined for an answer that carries an error. */
  output(answer: Answer): Output | undefined;
  /** The error of an answer that says none. */
  failure: string;
  here(...input: Input): Output;
}

/** A kind of job with what all its runners share: whether workers work, and where the last job ran. */
export class WorkerJobs<Input extends unknown[], Output, Request, Answer extends JobAnswer> {
  /** Whether jobs leave the page's thread: false where there is no Worker, or once one could not be started or loaded. */
  workersWork = typeof Worker !== "undefined";
  /** Where the last finished job was worked out. */
  lastRun: "worker" | "page" | null = null;

  constructor(readonly kind: JobKind<Input, Output, Request, Answer>) {}
}

type Job<Input, Output> = { id: number; input: Input; settle(output: Output | null): void; fail(error: Error): void };

export class WorkerJobRunner<Input extends unknown[], Output, Request = unknown, Answer extends JobAnswer = JobAnswer> {
  private worker: WorkerLink<Request, Answer> | null = null;
  private pending: Job<Input, Output> | null = null;
  private nextId = 1;

  constructor(private readonly jobs: WorkerJobs<Input, Output, Request, Answer>) {}

  /** Whether a run is in progress. */
  get busy(): boolean {
    return this.pending !== null;
  }

  /** The job's output; null when a newer run, `cancel` or `dispose` superseded it. */
  run(...input: Input): Promise<Output | null> {
    this.cancel();
    return new Promise((settle, fail) => {
      const job: Job<Input, Output> = { id: this.nextId++, input, settle, fail };
      this.pending = job;
      if (this.jobs.workersWork) this.post(job);
      else this.runHere(job);
    });
  }

  /** Starts the worker ahead of the first job, which then does not wait for its start. */
  warm(): void {
    if (this.jobs.workersWork) this.opened();
  }

  /** Cancels the run in progress, if any. */
  cancel(): void {
    const job = this.pending;
    if (!job) return;
    this.pending = null;
    // A worker in the middle of a job cannot be interrupted otherwise.
    this.endWorker();
    job.settle(null);
  }

  /** Cancels any run and lets the worker go; a later run starts another. */
  dispose(): void {
    this.cancel();
    this.endWorker();
  }

  private endWorker() {
    this.worker?.end();
    this.worker = null;
  }

  private opened(): WorkerLink<Request, Answer> | null {
    const { kind } = this.jobs;
    this.worker ??= WorkerLink.open<Request, Answer>(() => kind.start(), kind.names, {
      answer: (data) => this.answered(data),
      // The job that waited for the worker goes on on the page's thread, and so do later ones.
      failed: () => {
        this.jobs.workersWork = false;
        this.worker = null;
        if (this.pending) this.runHere(this.pending);
      },
    });
    if (!this.worker) this.jobs.workersWork = false;
    return this.worker;
  }

  private post(job: Job<Input, Output>) {
    const worker = this.opened();
    if (!worker) return this.runHere(job);
    worker.post(this.jobs.kind.request(job.id, ...job.input));
  }

  private answered(data: Answer) {
    const job = this.pending;
    if (!job || job.id !== data.id) return;
    this.pending = null;
    const output = this.jobs.kind.output(data);
    if (output !== undefined) {
      this.jobs.lastRun = "worker";
      job.settle(output);
    } else job.fail(new Error(data.error ?? this.jobs.kind.failure));
  }

  private runHere(job: Job<Input, Output>) {
    // After the current frame, so the page shows that the job runs first.
    setTimeout(() => {
      if (this.pending !== job) return;
      this.pending = null;
      try {
        const output = this.jobs.kind.here(...job.input);
        this.jobs.lastRun = "page";
        job.settle(output);
      } catch (error) {
        job.fail(asError(error));
      }
    }, 0);
  }
}
