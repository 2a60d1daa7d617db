// Version snapshots (compressed copies of every document, one per save that
// changed one) and shared excerpts (the share cards the user saved).

import { deflate, Inflate } from "pako";
import { collapseWhitespace, type DocNode } from "./doc";
import type { ExcerptKind, SharedExcerpt, VersionSnapshot, World } from "./records";

export const maxVersionSnapshots = 20;
export const maxSharedExcerpts = 200;

export interface SnapshotPayload {
  chapters: { id: string; content: DocNode }[];
  entities: { id: string; content: DocNode }[];
}

/** 32-bit FNV-1a over the UTF-16 code units, as lower-case hex without leading zeros. */
export function contentHash(text: string): string {
  return contentHashOf([text]);
}

/** `contentHash` of the texts one after another. */
export function contentHashOf(texts: readonly string[]): string {
  let h = 2166136261;
  for (const text of texts) {
    for (let i = 0; i < text.length; i++) {
      h ^= text.charCodeAt(i);
      h = Math.imul(h, 16777619) >>> 0;
    }
  }
  return h.toString(16);
}

const byId = (a: { id: string }, b: { id: string }) => a.id.localeCompare(b.id);

export function buildSnapshotPayload(world: World): SnapshotPayload {
  return {
    chapters: world.chapters.map((c) => ({ id: c.id, content: c.content })).sort(byId),
    entities: world.entities
      .filter((e) => e.content !== undefined)
      .map((e) => ({ id: e.id, content: e.content as DocNode }))
      .sort(byId),
  };
}

/**
 * The payload's canonical text. JSON.stringify without indentation writes
 * exactly the form hashed and stored: keys in the record's order, shortest
 * numbers, only the escapes JSON needs (lower-case \u for the other control
 * characters and lone surrogates), everything else as itself.
 */
export function snapshotPayloadText(payload: SnapshotPayload): string {
  return JSON.stringify(payload);
}

const base64Codes = new TextEncoder().encode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
const PAD = 0x3d;

/** `btoa` of the bytes as a binary string, written straight as ASCII (a tenth of the time for a large snapshot). */
export function bytesToBase64(bytes: Uint8Array): string {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  const whole = n - (n % 3);
  let o = 0;
  for (let i = 0; i < whole; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = base64Codes[v >> 18];
    out[o++] = base64Codes[(v >> 12) & 63];
    out[o++] = base64Codes[(v >> 6) & 63];
    out[o++] = base64Codes[v & 63];
  }
  if (whole < n) {
    const v = (bytes[whole] << 16) | (whole + 1 < n ? bytes[whole + 1] << 8 : 0);
    out[o++] = base64Codes[v >> 18];
    out[o++] = base64Codes[(v >> 12) & 63];
    out[o++] = whole + 1 < n ? base64Codes[(v >> 6) & 63] : PAD;
    out[o] = PAD;
  }
  return new TextDecoder().decode(out);
}

function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function encodeText(text: string): string {
  return bytesToBase64(deflate(new TextEncoder().encode(text), { level: 6, windowBits: 15 }));
}

export function encodeSnapshot(payload: SnapshotPayload): string {
  return encodeText(snapshotPayloadText(payload));
}

/**
 * How large a snapshot's text may inflate to from this many compressed bytes.
 * The JSON of written documents deflates a few times over; data that inflates
 * a hundredfold past a few megabytes is made to hold the page still.
 */
export function maxInflatedSnapshot(compressedBytes: number): number {
  return Math.max(4 * 1024 * 1024, 100 * compressedBytes);
}

/** The payload a snapshot holds; throws on data that is not base64, zlib (or gzip) and JSON, and on data that inflates past `maxInflatedSnapshot`. */
export function decodeSnapshot(snapshot: VersionSnapshot): SnapshotPayload {
  const compressed = base64ToBytes(snapshot.data);
  const limit = maxInflatedSnapshot(compressed.length);
  const inflater = new Inflate();
  const keep = inflater.onData.bind(inflater);
  let size = 0;
  inflater.onData = (chunk) => {
    size += chunk.length;
    if (size > limit) throw new Error(`A version snapshot inflates past ${limit} bytes`);
    keep(chunk);
  };
  inflater.push(compressed, true);
  if (inflater.err) throw new Error(inflater.msg || `inflate failed (${inflater.err})`);
  return JSON.parse(new TextDecoder().decode(inflater.result)) as SnapshotPayload;
}

/** A snapshot of the world's documents, or null when they equal the last snapshot's. */
export function takeVersionSnapshot(world: World, timestamp: string): VersionSnapshot | null {
  const list = world.versionSnapshots ?? [];
  return snapshotOfPayloadText(
    snapshotPayloadText(buildSnapshotPayload(world)),
    list.length > 0 ? list[list.length - 1].contentHash : undefined,
    timestamp,
  );
}

/** The snapshot of a payload's text, or null when its hash is `lastHash` (the last snapshot's). */
export function snapshotOfPayloadText(text: string, lastHash: unknown, timestamp: string): VersionSnapshot | null {
  const hash = contentHash(text);
  if (lastHash === hash) return null;
  return { timestamp, contentHash: hash, data: encodeText(text) };
}

/** The world with the snapshot appended (the oldest beyond the limit dropped), unless its last snapshot has the same documents. */
export function withVersionSnapshot(world: World, snapshot: VersionSnapshot): World {
  const list = world.versionSnapshots ?? [];
  if (list.length > 0 && list[list.length - 1].contentHash === snapshot.contentHash) return world;
  return { ...world, versionSnapshots: [...list, snapshot].slice(-maxVersionSnapshots) };
}

/** The world with a snapshot of its documents appended, unless they equal the last snapshot's. */
export function addVersionSnapshot(world: World, timestamp = new Date().toISOString()): World {
  const snapshot = takeVersionSnapshot(world, timestamp);
  return snapshot ? withVersionSnapshot(world, snapshot) : world;
}

export interface Share {
  text: string;
  kind: ExcerptKind;
  sourceId?: string;
  sourceTitle?: string;
}

/** Texts that count as the same excerpt have the same key. */
export function excerptMatchKey(text: string): string {
  return collapseWhitespace(text).toLowerCase();
}

function excerptOrder(a: SharedExcerpt, b: SharedExcerpt): number {
  if (a.shareCount !== b.shareCount) return b.shareCount - a.shareCount;
  return a.lastSharedAt < b.lastSharedAt ? 1 : a.lastSharedAt > b.lastSharedAt ? -1 : 0;
}

/** The world with the share added or counted; the same world for an empty text. */
export function addSharedExcerpt(world: World, share: Share, id: string, at: string): World {
  const key = excerptMatchKey(share.text);
  if (key === "") return world;
  const text = collapseWhitespace(share.text);
  const list = [...(world.sharedExcerpts ?? [])];
  const found = list.findIndex((e) => excerptMatchKey(e.text) === key);
  if (found >= 0) {
    const old = list[found];
    const next: SharedExcerpt = { ...old, shareCount: old.shareCount + 1, lastSharedAt: at, text };
    if (share.sourceTitle !== undefined) next.sourceTitle = share.sourceTitle;
    list[found] = next;
  } else {
    list.push({
      id,
      text,
      kind: share.kind,
      ...(share.sourceId !== undefined && { sourceId: share.sourceId }),
      ...(share.sourceTitle !== undefined && { sourceTitle: share.sourceTitle }),
      shareCount: 1,
      firstSharedAt: at,
      lastSharedAt: at,
    });
  }
  const kept = list.length > maxSharedExcerpts ? list.sort(excerptOrder).slice(0, maxSharedExcerpts) : list;
  return { ...world, sharedExcerpts: kept };
}

/** The shared excerpts, most shared first, then most recently shared. */
export function sortedSharedExcerpts(world: World): SharedExcerpt[] {
  return [...(world.sharedExcerpts ?? [])].sort(excerptOrder);
}
