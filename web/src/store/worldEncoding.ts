// The work of writing a world out: its version snapshot (a deflate of every
// document) and its file text in UTF-8. The encoder worker runs it off the
// page's thread; it is plain code, so that the page can also run it itself.

import type { VersionSnapshot, World } from "./records";
import { takeVersionSnapshot, withVersionSnapshot } from "./snapshots";
import { serializeWorldFile } from "./worldFormat";

export interface WorldEncoding {
  world: World;
  /** "file": the world file's text; "autosave": the recovery copy's compact JSON. */
  form: "file" | "autosave";
  /** Also takes a version snapshot at this time (file form only). */
  snapshotAt?: string;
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
  const text = serializeWorldFile(snapshot ? withVersionSnapshot(world, snapshot) : world);
  return { snapshot, bytes: new TextEncoder().encode(text) };
}
