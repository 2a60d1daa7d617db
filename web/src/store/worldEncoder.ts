// Encodes worlds in the encoder worker, so that a large world's snapshot and
// file text do not hold up the page. Where no worker can run (tests in Node,
// or a worker that failed to load) the page encodes on its own thread, with
// the same code and the same result.

import type { EncodedWorld, WorldEncoding, WorldTextEncoding } from "./worldEncoding";
import { buildSnapshotPayload, snapshotPayloadText } from "./snapshots";
import { encodeWorld } from "./worldEncoding";

type Waiting = { job: WorldEncoding; resolve: (e: EncodedWorld) => void; reject: (e: Error) => void };

let workerUrl: string | URL | null | undefined;
let worker: Worker | null | undefined;
let nextId = 1;
const waiting = new Map<number, Waiting>();

/**
 * Where the encoder worker's script is: undefined for the built page's own
 * (needing no call), null to encode on the page's thread.
 */
export function setWorldEncoderUrl(url: string | URL | null | undefined): void {
  worker?.terminate();
  worker = undefined;
  workerUrl = url;
}

/** The worker is gone: what it still had is encoded here. */
function fallBack(): void {
  worker?.terminate();
  worker = null;
  for (const [id, w] of waiting) {
    waiting.delete(id);
    try {
      w.resolve(encodeWorld(w.job));
    } catch (error) {
      w.reject(error instanceof Error ? error : new Error(String(error)));
    }
  }
}

function encoder(): Worker | null {
  if (worker !== undefined) return worker;
  if (workerUrl === null || typeof Worker === "undefined") return (worker = null);
  try {
    worker =
      workerUrl === undefined
        ? new Worker(new URL("./worldEncoder.worker.ts", import.meta.url), { type: "module" })
        : new Worker(workerUrl, { type: "module" });
  } catch {
    return (worker = null);
  }
  worker.onmessage = (event: MessageEvent<{ id: number; encoded?: EncodedWorld; error?: string }>) => {
    const w = waiting.get(event.data.id);
    if (!w) return;
    waiting.delete(event.data.id);
    if (event.data.encoded) w.resolve(event.data.encoded);
    else w.reject(new Error(event.data.error));
  };
  worker.onerror = (event) => {
    event.preventDefault();
    console.warn("O codificador de mundos parou; a página codifica sozinha:", event.message);
    fallBack();
  };
  return worker;
}

/** The world encoded as `encodeWorld` does, off the page's thread where a worker can run. */
export function encodeWorldOffThread(job: WorldEncoding): Promise<EncodedWorld> {
  const w = encoder();
  if (!w) return Promise.resolve().then(() => encodeWorld(job));
  return new Promise((resolve, reject) => {
    // The world crosses as its compact JSON: one string to copy, where a
    // structured clone of a large world held the page several times as long.
    // (A world JSON cannot write rejects here, as encodeWorld would throw.)
    const text = JSON.stringify(job.world);
    const id = nextId++;
    waiting.set(id, { job, resolve, reject });
    // With a snapshot, its payload's text too (a small part of a world with
    // snapshots), so that the worker need not parse the world.
    const snapshot = job.snapshotAt !== undefined && { snapshotAt: job.snapshotAt, payloadText: snapshotPayloadText(buildSnapshotPayload(job.world)) };
    const message: { id: number; job: WorldTextEncoding } = { id, job: { text, form: job.form, ...snapshot } };
    w.postMessage(message);
  });
}
