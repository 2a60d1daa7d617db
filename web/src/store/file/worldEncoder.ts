// Encodes worlds in the encoder worker, so that a large world's snapshot and
// file text do not hold up the page. Where no worker can run (tests in Node,
// or a worker that failed to load) the page encodes on its own thread, with
// the same code and the same result.

import { countWorldAhead } from "../doc";
import type { World } from "../records";
import type { EncodedWorld, WorldEncoding, WorldTextEncoding } from "./worldEncoding";
import { encodeWorld } from "./worldEncoding";
import { isSlot, WorldFileParts, type FilePart, type WorldFileJob } from "./worldFileParts";
import { asError, WorkerLink, type WorkerNames } from "../../workers/workerRunner";
import { backgroundWorkHeld, whenBackgroundWorkMayRun } from "../../workers/backgroundWork";

type Waiting = {
  job: WorldEncoding;
  resolve: (e: EncodedWorld) => void;
  reject: (e: Error) => void;
  /** The number the encoder keeps the job's new snapshot by. */
  snapshotToken?: number;
  /** A job whose file and snapshot are dropped: it only leaves the encoder holding the world's texts. */
  warm?: true;
};

type EncoderRequest = { id: number; file: WorldFileJob } | { id: number; job: WorldTextEncoding };
type EncoderAnswer = { id: number; encoded?: EncodedWorld; error?: string; missing?: true };

const names: WorkerNames = { onPage: "Worlds are encoded on the page's thread", worker: "world encoder" };

let workerUrl: string | URL | null | undefined;
let worker: WorkerLink<EncoderRequest, EncoderAnswer> | null | undefined;
let nextId = 1;
const waiting = new Map<number, Waiting>();
/** What the current worker holds of the files it made. */
const parts = new WorldFileParts();

/**
 * Where the encoder worker's script is: undefined for the built page's own
 * (needing no call), null to encode on the page's thread.
 */
export function setWorldEncoderUrl(url: string | URL | null | undefined): void {
  worker?.end();
  worker = undefined;
  parts.forget();
  workerUrl = url;
}

/** The worker is gone: what it still had is encoded here. */
function fallBack(): void {
  worker = null;
  parts.forget();
  for (const [id, w] of waiting) {
    waiting.delete(id);
    if (w.warm) continue;
    try {
      w.resolve(encodeWorld(w.job));
    } catch (error) {
      w.reject(asError(error));
    }
  }
}

function answered({ id, encoded, error, missing }: EncoderAnswer): void {
  const w = waiting.get(id);
  if (!w) return;
  if (missing) {
    // It lacks what an earlier job should have left it (that job failed): this one goes again whole.
    parts.forget();
    try {
      if (worker) return post(worker, id, w);
    } catch (error) {
      waiting.delete(id);
      w.reject(asError(error));
    }
    return;
  }
  waiting.delete(id);
  if (encoded) {
    if (encoded.snapshot && w.snapshotToken !== undefined && !w.warm) parts.adopt(encoded.snapshot, w.snapshotToken);
    w.resolve(encoded);
  } else {
    parts.forget();
    w.reject(new Error(error));
  }
}

function encoder(): WorkerLink<EncoderRequest, EncoderAnswer> | null {
  if (worker !== undefined) return worker;
  const url = workerUrl;
  if (url === null) return (worker = null);
  const start = () =>
    url === undefined
      ? new Worker(new URL("./worldEncoder.worker.ts", import.meta.url), { type: "module" })
      : new Worker(url, { type: "module" });
  worker = WorkerLink.open(start, names, { answer: answered, failed: fallBack });
  return worker;
}

/**
 * Sends a job: a world file or its recovery copy as the records the worker
 * does not hold yet (the others by number); a world whose file the tree's
 * rules must make as its compact JSON (one string to copy, where a
 * structured clone of a large world held the page several times as long).
 * A world JSON cannot write rejects here, as encodeWorld would throw.
 */
function post(w: WorkerLink<EncoderRequest, EncoderAnswer>, id: number, waits: Waiting): void {
  const { job } = waits;
  const file = job.form === "file" ? parts.job(job.world, job.snapshotAt) : parts.autosaveJob(job.world);
  if (file) {
    // Deflated even when unchanged since the file's last snapshot, so that the encoder holds each chunk's deflate.
    if (waits.warm && file.snapshot) file.snapshot.lastHash = null;
    waits.snapshotToken = file.snapshot?.token;
    w.post({ id, file }, handedOver(file));
    return;
  }
  w.post({
    id,
    job: {
      text: JSON.stringify(job.world),
      form: job.form,
      ...(job.snapshotAt !== undefined && { snapshotAt: job.snapshotAt }),
    },
  });
}

/** The buffers of the texts made ahead that a job sends: the worker takes them over. */
function handedOver(job: WorldFileJob): ArrayBuffer[] {
  const buffers = new Set<ArrayBuffer>();
  const walk = (list: readonly FilePart[]) => {
    for (const part of list) {
      if (typeof part !== "object") continue;
      if (isSlot(part)) walk(part.items);
      else if (typeof part.text !== "string") buffers.add(part.text.buffer);
    }
  };
  walk(job.parts);
  if (job.snapshot) walk(job.snapshot.payload);
  return [...buffers];
}

/** The world encoded as `encodeWorld` does, off the page's thread where a worker can run. */
export function encodeWorldOffThread(job: WorldEncoding): Promise<EncodedWorld> {
  const w = encoder();
  if (!w) return Promise.resolve().then(() => encodeWorld(job));
  return new Promise((resolve, reject) => {
    const id = nextId++;
    const waits: Waiting = { job, resolve, reject };
    waiting.set(id, waits);
    try {
      post(w, id, waits);
    } catch (error) {
      waiting.delete(id);
      throw error;
    }
  });
}

let preparing = 0;

/**
 * Once the texts are made ahead, the encoder is handed the world as a save
 * would hand it, and its file and snapshot are dropped: it then holds every
 * record's file text and each snapshot chunk's deflate, so that the first
 * save after an open sends and deflates only what changed, as a later save
 * does, instead of the whole world. It runs off the page's thread; a save
 * asked for meanwhile waits for it in the encoder's queue.
 */
function warm(world: World): void {
  const w = encoder();
  if (!w) return;
  const id = nextId++;
  const waits: Waiting = {
    job: { world, form: "file", snapshotAt: new Date().toISOString() },
    resolve: () => {},
    reject: () => {},
    warm: true,
  };
  waiting.set(id, waits);
  try {
    post(w, id, waits);
  } catch {
    waiting.delete(id);
  }
}

/**
 * Makes ahead, in the page's idle moments, the word counts of the next
 * save's writing record and the record texts the next save or recovery copy
 * of this world would send, so that the first one after an open neither
 * counts nor stringifies the whole world at once. A newer call stops an
 * older one, and null only stops it; without a worker there is nothing to
 * send ahead of.
 */
export function prepareWorldEncoding(world: World | null): void {
  const run = ++preparing;
  if (world === null || worker === null || workerUrl === null || typeof Worker === "undefined") return;
  const steps = (function* () {
    yield* countWorldAhead(world);
    yield* parts.prepare(world);
  })();
  const idle = typeof requestIdleCallback === "function";
  const step = (deadline?: IdleDeadline) => {
    if (run !== preparing) return;
    // A page being opened or drawn goes first (the connection map holds this work back meanwhile).
    if (backgroundWorkHeld()) return whenBackgroundWorkMayRun(() => step());
    // The worker too is started in an idle moment, not during the open.
    if (!encoder()) return;
    const end = performance.now() + Math.min(deadline?.timeRemaining() ?? 8, 8);
    do {
      if (steps.next().done) return warm(world);
    } while (performance.now() < end);
    // Without idle callbacks (WebKitGTK has none) the next step comes as the
    // next task: the page draws and answers between two steps, and a large
    // world is ready within seconds of its open, where a pause of a frame
    // between steps took three times as long as the work.
    if (idle) requestIdleCallback(step, { timeout: 1000 });
    else setTimeout(step, 0);
  };
  if (idle) requestIdleCallback(step, { timeout: 1000 });
  else setTimeout(step, 16);
}
