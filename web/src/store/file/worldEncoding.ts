// The work of writing a world out: its version snapshot (a deflate of every
// document) and its file text in UTF-8. The encoder worker runs it off the
// page's thread; it is plain code, so that the page can also run it itself.

import type { VersionSnapshot, World } from "../records";
import { takeVersionSnapshot, withVersionSnapshot } from "../snapshots";
import { autosaveHead, serializeWorldFileBytes, worldFileBytesOfText } from "./worldFormat";

export interface WorldEncoding {
  world: World;
  /** "file": the world file's text; "autosave": the recovery copy's compact JSON. */
  form: "file" | "autosave";
  /** Also takes a version snapshot at this time (file form only). */
  snapshotAt?: string;
}

/** The same work from the world's compact JSON text (`JSON.stringify(world)`), for a world the incremental jobs do not take. */
export interface WorldTextEncoding {
  text: string;
  form: WorldEncoding["form"];
  snapshotAt?: string;
}

export interface EncodedWorld {
  /** The snapshot taken, which the written world ends with; null when none was needed. */
  snapshot: VersionSnapshot | null;
  bytes: Uint8Array<ArrayBuffer>;
}

export function encodeWorld({ world, form, snapshotAt }: WorldEncoding): EncodedWorld {
  if (form === "autosave") {
    return { snapshot: null, bytes: new TextEncoder().encode(`${autosaveHead}${JSON.stringify(world)}}`) };
  }
  const snapshot = snapshotAt === undefined ? null : takeVersionSnapshot(world, snapshotAt);
  return { snapshot, bytes: serializeWorldFileBytes(snapshot ? withVersionSnapshot(world, snapshot) : world) };
}

/**
 * `encodeWorld` of the world whose compact JSON this is. A text crosses to
 * a worker as one copy, where the world itself would be cloned object by
 * object on the page's thread; JSON keeps every value of a world as it is.
 */
export function encodeWorldText({ text, form, snapshotAt }: WorldTextEncoding): EncodedWorld {
  if (form === "autosave") return { snapshot: null, bytes: new TextEncoder().encode(`${autosaveHead}${text}}`) };
  if (snapshotAt === undefined) return { snapshot: null, bytes: worldFileBytesOfText(text) };
  return encodeWorld({ world: JSON.parse(text) as World, form, snapshotAt });
}
