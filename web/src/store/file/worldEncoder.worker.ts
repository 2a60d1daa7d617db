// The encoder worker: encodes the worlds the page posts, off its thread, one
// job at a time (a file job relies on what the one before it left held).

import { MissingParts, WorldFileAssembler } from "./worldFileAssembler";
import { encodeWorldText, type EncodedWorld, type WorldTextEncoding } from "./worldEncoding";
import type { WorldFileJob } from "./worldFileParts";

type Job = { id: number; job?: WorldTextEncoding; file?: WorldFileJob };

const assembler = new WorldFileAssembler();
let queue = Promise.resolve();

async function run({ id, job, file }: Job): Promise<void> {
  try {
    const encoded: EncodedWorld = file ? await assembler.assemble(file) : encodeWorldText(job as WorldTextEncoding);
    self.postMessage({ id, encoded }, { transfer: [encoded.bytes.buffer] });
  } catch (error) {
    if (error instanceof MissingParts) self.postMessage({ id, missing: true });
    else self.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
  }
}

self.onmessage = (event: MessageEvent<Job>) => {
  queue = queue.then(() => run(event.data));
};
