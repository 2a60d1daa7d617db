// The crash-recovery copy of the open world, `autosave.kestrel.json` in the
// application-data folder, written every 30 seconds while the world has
// unsaved changes.

import { getHost } from "../../host";
import { kestrelStore } from "../kestrelStore";
import { forgetLastOpenedFile, getLastOpenedFile } from "../preferences";
import type { World } from "../records";
import { checkWorld, isObject, type worldSchemaVersion } from "./worldFormat";
import { encodeWorldOffThread } from "./worldEncoder";

export const autosaveFileName = "autosave.kestrel.json";
export const autosaveInterval = 30_000;

export interface AutosaveFile {
  schemaVersion: typeof worldSchemaVersion;
  kestrel: World;
}

/** The recovery file's path; creates the application-data folder when it is missing. */
export async function autosavePath(): Promise<string> {
  const host = getHost();
  const folder = await host.path.appDataDir();
  if (!(await host.fs.exists(folder))) await host.fs.mkdir(folder, { recursive: true });
  return host.path.join(folder, autosaveFileName);
}

/** Deletions of the copy so far: a copy being made when one happens is not written. */
let deletions = 0;

/**
 * Records the writing progress, then writes the open world (compact JSON).
 * Not a save: the world stays unsaved. When the copy is deleted while this
 * one is being made (the user chose to lose the changes), it is not written,
 * so that the dropped changes are not offered again.
 */
export async function writeAutosave(): Promise<void> {
  kestrelStore.getState().recordWritingProgress();
  const world = kestrelStore.getState().kestrel;
  if (!world) return;
  const seen = deletions;
  const path = await autosavePath();
  // The text is made off the page's thread.
  const { bytes } = await encodeWorldOffThread({ world, form: "autosave" });
  if (seen !== deletions) return;
  await getHost().fs.writeFile(path, bytes);
  // A world without a file lives only in this copy: the next start must
  // bring it back rather than reopen the file open before it (a new world
  // made after it, say), whose first copy would then write over this one.
  const now = kestrelStore.getState();
  if (now.filePath === null && now.kestrel?.id === world.id) {
    try {
      if ((await getLastOpenedFile()) !== null) await forgetLastOpenedFile();
    } catch (error) {
      console.warn("Não foi possível atualizar os arquivos recentes:", error);
    }
  }
}

/**
 * The world of the recovery copy, or null when there is none (no file, or
 * a file without a world). A copy that is not JSON or whose world is
 * malformed is refused with an error, as a world file would be.
 */
export async function readAutosave(): Promise<World | null> {
  const host = getHost();
  const path = await autosavePath();
  if (!(await host.fs.exists(path))) return null;
  const data = await host.fs.readJsonFile(path);
  const world = isObject(data) ? data.kestrel : undefined;
  if (world === undefined || world === null) return null;
  return checkWorld(world);
}

export async function deleteAutosave(): Promise<void> {
  deletions++;
  const host = getHost();
  const path = await autosavePath();
  if (await host.fs.exists(path)) await host.fs.remove(path);
}

/** Deletes the recovery copy only when it holds the world with this id. True when deleted. */
export async function deleteAutosaveOf(worldId: string): Promise<boolean> {
  let held: World | null;
  try {
    held = await readAutosave();
  } catch {
    return false; // a damaged copy holds no world we could recognise
  }
  if (!held || held.id !== worldId) return false;
  await deleteAutosave();
  return true;
}

/** Starts the timer; the answer stops it. A clean world is never written. */
export function startAutosave(interval: number = autosaveInterval): () => void {
  const timer = setInterval(() => {
    if (!kestrelStore.getState().isDirty) return;
    writeAutosave().catch((error) => console.error("Falha ao salvar automaticamente:", error));
  }, interval);
  return () => clearInterval(timer);
}

/** The copy is of the same world and strictly newer. */
export function isNewerAutosave(open: World, copy: World): boolean {
  if (open.id !== copy.id) return false;
  const a = Date.parse(open.updatedAt);
  const b = Date.parse(copy.updatedAt);
  if (Number.isNaN(a) || Number.isNaN(b)) return false;
  return b > a;
}

/**
 * Replaces the open world after the user agreed to lose its unsaved
 * changes. `replace` answers whether it replaced the world (false for a
 * cancelled picker). Only then is the recovery copy deleted, so that the
 * discarded changes are not offered again at the next start, while a
 * cancelled replacement keeps them recoverable; a failure of that deletion
 * is ignored. Failures of `replace` pass to the caller.
 */
export async function replaceDiscardingChanges(replace: () => boolean | Promise<boolean>): Promise<boolean> {
  const discarded = kestrelStore.getState().kestrel;
  const replaced = await replace();
  if (replaced && discarded && kestrelStore.getState().kestrel !== discarded) {
    try {
      await deleteAutosave();
    } catch {
      /* the copy stays; the next tick or start copes with it */
    }
  }
  return replaced;
}
