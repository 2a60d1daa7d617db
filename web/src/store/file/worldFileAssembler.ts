// The encoder worker's half of an incremental save (worldFileParts.ts is the
// page's): it keeps, by number, each record's indented UTF-8 from the job
// that last sent it and each snapshot item's text, so a file is mostly
// copied from the last one. It holds exactly what the last job used, as
// the page expects; a job that fails leaves it holding nothing, and a job
// that then refers to something it lacks is refused as `MissingParts`
// (the page sends it again whole).

import { compactJson, indentJsonAt } from "./jsonIndent";
import type { VersionSnapshot } from "../records";
import { joinBytes, SnapshotDeflater, type PayloadSegment } from "./snapshotDeflate";
import { bytesToBase64, contentHashOf, maxVersionSnapshots } from "../snapshots";
import type { EncodedWorld } from "./worldEncoding";
import { autosaveHead, envelopeHead } from "./worldFormat";
import { isSlot, type FilePart, type FreshPart, type WorldFileJob } from "./worldFileParts";

export class MissingParts extends Error {
  override name = "MissingParts";
}

/** The file's indentation: `serializeWorldFile`'s two spaces. */
const width = 2;

export class WorldFileAssembler {
  private held = new Map<number, Uint8Array | string>();
  private readonly deflater = new SnapshotDeflater();

  assemble(job: WorldFileJob): EncodedWorld {
    const before = this.held;
    const now = new Map<number, Uint8Array | string>();
    this.held = new Map();
    const kept = (token: number) => {
      const value = before.get(token) ?? now.get(token);
      if (value === undefined) throw new MissingParts(`the encoder lacks part ${token}`);
      now.set(token, value);
      return value;
    };

    const encoder = new TextEncoder();
    const decoder = new TextDecoder();
    const textOf = (t: FreshPart["text"]) => (typeof t === "string" ? t : decoder.decode(t));
    const bytesOf = (t: FreshPart["text"]) => (typeof t === "string" ? encoder.encode(t) : t);

    let snapshot: VersionSnapshot | null = null;
    if (job.snapshot) {
      const segments: PayloadSegment[] = [];
      for (const part of job.snapshot.payload) {
        if (typeof part === "string") segments.push({ key: `=${part}`, text: part });
        else if (typeof part === "number") segments.push({ key: `#${part}`, text: kept(part) as string });
        else if (!isSlot(part)) {
          const text = textOf(part.text);
          now.set(part.token, text);
          segments.push({ key: `#${part.token}`, text });
        }
      }
      const hash = contentHashOf(segments.map((s) => s.text));
      if (hash !== job.snapshot.lastHash)
        snapshot = {
          timestamp: job.snapshot.at,
          contentHash: hash,
          data: bytesToBase64(this.deflater.deflate(segments)),
        };
    }

    const out: Uint8Array[] = [];
    let depth = 0;
    const indent = (text: FreshPart["text"]) => {
      const r = indentJsonAt(bytesOf(text), depth, width);
      depth = r.depth;
      return r.bytes;
    };
    const write = (part: FilePart) => {
      if (typeof part === "string") out.push(indent(part));
      else if (typeof part === "number") out.push(kept(part) as Uint8Array);
      else if (!isSlot(part)) {
        const bytes = indent(part.text);
        now.set(part.token, bytes);
        out.push(bytes);
      } else if (snapshot) {
        // As withVersionSnapshot: the new snapshot last, the oldest beyond the limit dropped.
        const drop = Math.max(0, part.items.length + 1 - maxVersionSnapshots);
        write(`${part.prefix}[`);
        part.items.forEach((item, i) => {
          if (i >= drop) {
            if (i > drop) write(",");
            return write(item);
          }
          // Dropped, but held all the same: the page counts on it.
          if (typeof item === "number") kept(item);
          else if (typeof item === "object" && !isSlot(item))
            now.set(item.token, indentJsonAt(bytesOf(item.text), depth, width).bytes);
        });
        if (part.items.length > drop) write(",");
        write({ token: (job.snapshot as { token: number }).token, text: JSON.stringify(snapshot) });
        write("]");
      } else if (part.original === "null") {
        write(`${part.prefix}null`);
      } else if (part.original === "list") {
        if (part.items.length === 0) write(`${part.prefix}[]`);
        else {
          write(`${part.prefix}[`);
          part.items.forEach((item, i) => {
            if (i > 0) write(",");
            write(item);
          });
          write("]");
        }
      }
    };
    for (const part of job.parts) write(part);
    for (const token of job.keep ?? []) kept(token);

    let bytes = joinBytes(out);
    if (job.autosave) {
      // The file's text made compact, under the copy's envelope instead of the file's.
      const compact = compactJson(bytes);
      const head = encoder.encode(envelopeHead);
      if (!head.every((b, i) => compact[i] === b))
        throw new Error("a recovery copy's parts without the file's envelope");
      bytes = joinBytes([encoder.encode(autosaveHead), compact.subarray(head.length)]);
    }
    this.held = now;
    return { snapshot, bytes };
  }
}
