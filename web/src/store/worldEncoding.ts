// The work of writing a world out: its version snapshot (a deflate of every
// document) and its file text in UTF-8. The encoder worker runs it off the
// page's thread; it is plain code, so that the page can also run it itself.

import { arrayItems, topMember } from "./compactJson";
import type { VersionSnapshot, World } from "./records";
import { maxVersionSnapshots, snapshotOfPayloadTextNatively, takeVersionSnapshot, withVersionSnapshot } from "./snapshots";
import { serializeWorldFileBytes, worldFileBytesOfText } from "./worldFormat";

export interface WorldEncoding {
  world: World;
  /** "file": the world file's text; "autosave": the recovery copy's compact JSON. */
  form: "file" | "autosave";
  /** Also takes a version snapshot at this time (file form only). */
  snapshotAt?: string;
}

/** The same work from the world's compact JSON text (`JSON.stringify(world)`), as the encoder worker gets it. */
export interface WorldTextEncoding {
  text: string;
  form: WorldEncoding["form"];
  snapshotAt?: string;
  /** With `snapshotAt`: the world's snapshot payload text (`snapshotPayloadText`), which spares parsing the world. */
  payloadText?: string;
}

export interface EncodedWorld {
  /** The snapshot taken, which the written world ends with; null when none was needed. */
  snapshot: VersionSnapshot | null;
  bytes: Uint8Array<ArrayBuffer>;
}

export function encodeWorld({ world, form, snapshotAt }: WorldEncoding): EncodedWorld {
  if (form === "autosave") {
    return { snapshot: null, bytes: new TextEncoder().encode(JSON.stringify({ schemaVersion: 1, kestrel: world })) };
  }
  const snapshot = snapshotAt === undefined ? null : takeVersionSnapshot(world, snapshotAt);
  return { snapshot, bytes: serializeWorldFileBytes(snapshot ? withVersionSnapshot(world, snapshot) : world) };
}

/**
 * `encodeWorld` of the world whose compact JSON this is. A text crosses to
 * a worker as one copy, where the world itself would be cloned object by
 * object on the page's thread; JSON keeps every value of a world as it is.
 * With the payload's text the file is made from the text itself: the new
 * snapshot goes into its list of snapshots as `withVersionSnapshot` puts it,
 * and the world is never parsed nor written again; the snapshot is deflated
 * by the engine's own zlib where it has one.
 */
export async function encodeWorldText({ text, form, snapshotAt, payloadText }: WorldTextEncoding): Promise<EncodedWorld> {
  if (form === "autosave") return { snapshot: null, bytes: new TextEncoder().encode(`{"schemaVersion":1,"kestrel":${text}}`) };
  if (snapshotAt === undefined) return { snapshot: null, bytes: worldFileBytesOfText(text) };
  const list = payloadText === undefined ? null : snapshotList(text);
  if (!list || payloadText === undefined) return encodeWorld({ world: JSON.parse(text) as World, form, snapshotAt });
  const snapshot = await snapshotOfPayloadTextNatively(payloadText, list.lastHash, snapshotAt);
  return { snapshot, bytes: worldFileBytesOfText(snapshot ? withSnapshotText(text, list, snapshot) : text) };
}

/** Where a world's compact text holds its snapshots. */
interface SnapshotList {
  /** The member's value, `[start, end)`; both at the closing brace when the world has no such member. */
  start: number;
  end: number;
  present: boolean;
  /** Where each snapshot's text starts. */
  items: number[];
  lastHash: unknown;
}

/** The world text's snapshots; null when they are neither absent, null nor a list ending with a record (the tree's rules then apply). */
function snapshotList(text: string): SnapshotList | null {
  const member = topMember(text, "versionSnapshots");
  if (!member) return { start: text.length - 1, end: text.length - 1, present: false, items: [], lastHash: undefined };
  const { start, end } = member;
  if (text.startsWith("null", start) && end === start + 4) return { start, end, present: true, items: [], lastHash: undefined };
  if (text[start] !== "[") return null;
  const items = arrayItems(text, start, end);
  if (items.length === 0) return { start, end, present: true, items, lastHash: undefined };
  const last: unknown = JSON.parse(text.slice(items[items.length - 1], end - 1));
  if (typeof last !== "object" || last === null) return null;
  return { start, end, present: true, items, lastHash: (last as { contentHash?: unknown }).contentHash };
}

/** The compact text of `withVersionSnapshot(world, snapshot)` for a snapshot that differs from the last. */
function withSnapshotText(text: string, list: SnapshotList, snapshot: VersionSnapshot): string {
  const { start, end, items } = list;
  const dropped = items.length - (maxVersionSnapshots - 1);
  const from = dropped <= 0 ? items[0] : items[dropped];
  const older = items.length === 0 || dropped >= items.length ? "" : `${text.slice(from, end - 1)},`;
  const value = `[${older}${JSON.stringify(snapshot)}]`;
  if (list.present) return `${text.slice(0, start)}${value}${text.slice(end)}`;
  const comma = text.length > 2 ? "," : "";
  return `${text.slice(0, start)}${comma}"versionSnapshots":${value}}`;
}
