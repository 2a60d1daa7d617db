// The encoder worker: encodes the worlds the page posts, off its thread.

import { encodeWorldText, type WorldTextEncoding } from "./worldEncoding";

self.onmessage = async (event: MessageEvent<{ id: number; job: WorldTextEncoding }>) => {
  const { id, job } = event.data;
  try {
    const encoded = await encodeWorldText(job);
    self.postMessage({ id, encoded }, { transfer: [encoded.bytes.buffer] });
  } catch (error) {
    self.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
  }
};
