// The encoder worker: encodes the worlds the page posts, off its thread.

import { encodeWorld, type WorldEncoding } from "./worldEncoding";

self.onmessage = (event: MessageEvent<{ id: number; job: WorldEncoding }>) => {
  const { id, job } = event.data;
  try {
    const encoded = encodeWorld(job);
    self.postMessage({ id, encoded }, { transfer: [encoded.bytes.buffer] });
  } catch (error) {
    self.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
  }
};
