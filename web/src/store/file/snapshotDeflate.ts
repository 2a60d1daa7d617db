// The deflate of a snapshot payload in chunks, each kept for the next
// snapshot: one zlib stream whose pieces end on a byte boundary (a sync
// flush), each deflated with the 32 KiB of text before it as its preset
// dictionary, so the pieces join into the stream one deflate of the whole
// text could have written (within about 1% of its size), and a piece only
// changes when its own text or the 32 KiB before it do. An edit of one
// chapter then deflates that chapter and the one after it, not the book.

import { Deflate, Z_SYNC_FLUSH } from "pako";

/** A stretch of the payload's text, with a key that is the same exactly when the text is. */
export interface PayloadSegment {
  key: string;
  text: string;
}

/** Chunks close once this many characters are in them. */
const chunkChars = 16384;
/** The deflate window: a chunk's dictionary. */
const window = 32768;
const ADLER = 65521;

function adler32(bytes: Uint8Array): number {
  let a = 1;
  let b = 0;
  for (let i = 0; i < bytes.length;) {
    // 5,552 bytes is the most before the sums must be reduced (zlib's NMAX).
    const end = Math.min(bytes.length, i + 5552);
    for (; i < end; i++) {
      a += bytes[i];
      b += a;
    }
    a %= ADLER;
    b %= ADLER;
  }
  return ((b << 16) | a) >>> 0;
}

/** The Adler-32 of two texts one after the other, from theirs (zlib's adler32_combine). */
function adler32Combine(first: number, second: number, secondLength: number): number {
  const rem = secondLength % ADLER;
  let sum1 = first & 0xffff;
  let sum2 = (rem * sum1) % ADLER;
  sum1 += (second & 0xffff) + ADLER - 1;
  sum2 += (first >>> 16) + (second >>> 16) + ADLER - rem;
  if (sum1 >= ADLER) sum1 -= ADLER;
  if (sum1 >= ADLER) sum1 -= ADLER;
  if (sum2 >= ADLER * 2) sum2 -= ADLER * 2;
  if (sum2 >= ADLER) sum2 -= ADLER;
  return ((sum2 << 16) | sum1) >>> 0;
}

interface Piece {
  deflated: Uint8Array[];
  adler: number;
  length: number;
}

// The stream's head (deflate, 32 KiB window, the default level) and the
// empty last block that closes it.
const head = Uint8Array.of(0x78, 0x9c);
const last = Uint8Array.of(0x03, 0x00);

export class SnapshotDeflater {
  private pieces = new Map<string, Piece>();

  /** The zlib stream of the segments' texts one after another, in UTF-8. */
  deflate(segments: readonly PayloadSegment[]): Uint8Array<ArrayBuffer> {
    // Chunks of whole segments; a key's characters never occur in JSON text
    // (raw control characters), so joined keys stay apart.
    const chunks: { key: string; texts: string[] }[] = [];
    let keys: string[] = [];
    let texts: string[] = [];
    let chars = 0;
    for (const s of segments) {
      keys.push(s.key);
      texts.push(s.text);
      chars += s.text.length;
      if (chars >= chunkChars) {
        chunks.push({ key: keys.join("\u0000"), texts });
        keys = [];
        texts = [];
        chars = 0;
      }
    }
    if (keys.length > 0) chunks.push({ key: keys.join("\u0000"), texts });

    const encoder = new TextEncoder();
    const bytesOf: (Uint8Array | undefined)[] = [];
    const bytes = (i: number) => (bytesOf[i] ??= encoder.encode(chunks[i].texts.join("")));
    const used = new Map<string, Piece>();
    const made: Piece[] = [];
    for (let i = 0; i < chunks.length; i++) {
      // The chunks whose text the dictionary holds, from the nearest back.
      let before = 0;
      let k = i;
      const dictionaryKeys: string[] = [];
      while (k > 0 && before < window) {
        k--;
        dictionaryKeys.push(chunks[k].key);
        before += made[k].length;
      }
      const key = `${dictionaryKeys.join("\u0001")}\u0002${chunks[i].key}`;
      let piece = used.get(key) ?? this.pieces.get(key);
      if (!piece) {
        const own = bytes(i);
        let dictionary: Uint8Array | undefined;
        if (i > 0) {
          const parts: Uint8Array[] = [];
          for (let j = k; j < i; j++) parts.push(bytes(j));
          dictionary = joinBytes(parts);
          dictionary = dictionary.subarray(Math.max(0, dictionary.length - window));
        }
        const deflater = new Deflate({ raw: true, level: 6, ...(dictionary && { dictionary }) });
        const deflated: Uint8Array[] = [];
        deflater.onData = (c) => deflated.push(c);
        deflater.push(own, Z_SYNC_FLUSH);
        if (deflater.err) throw new Error(`deflate failed: ${deflater.msg}`);
        piece = { deflated, adler: adler32(own), length: own.length };
      }
      used.set(key, piece);
      made.push(piece);
    }
    this.pieces = used;

    let adler = 1;
    const out: Uint8Array[] = [head];
    for (const piece of made) {
      adler = adler32Combine(adler, piece.adler, piece.length);
      out.push(...piece.deflated);
    }
    out.push(last, Uint8Array.of(adler >>> 24, (adler >>> 16) & 0xff, (adler >>> 8) & 0xff, adler & 0xff));
    return joinBytes(out);
  }
}

/** The byte arrays one after another, in one. */
export function joinBytes(parts: readonly Uint8Array[]): Uint8Array<ArrayBuffer> {
  let size = 0;
  for (const p of parts) size += p.length;
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}
