// The operations that open, save, duplicate and delete a world file, through
// the host's files and dialogs. They report failures by rejecting; the shell
// shows them. They never ask about unsaved changes: the shell asks first.

import { getHost, type DialogFilter } from "../../host";
import { hasDocumentBridge, isAndroid, isContentUri, pickDocumentWithBridge } from "../../host/androidDocuments";
import { fileDialogTexts, getMessages } from "../../i18n";
import { newId, nowIso } from "../doc";
import { kestrelStore } from "../kestrelStore";
import { forgetLastOpenedFile, getLastOpenedFile, rememberRecentFile } from "../preferences";
import type { World } from "../records";
import { addVersionSnapshot } from "../snapshots";
import { appVersion, isNewerVersion } from "../version";
import { deleteAutosaveOf } from "./autosave";
import { sanitizeFileName } from "../fileName";
import { encodeWorldOffThread, prepareWorldEncoding } from "./worldEncoder";
import { quotedAppVersion, readWorldFile } from "./worldFormat";

/** Writes the world file; its text is made off the page's thread. */
export async function writeWorldFile(path: string, world: World): Promise<void> {
  const { bytes } = await encodeWorldOffThread({ world, form: "file" });
  await getHost().fs.writeFile(path, bytes);
}

/**
 * Records the writing progress and a version snapshot, and writes the open
 * world to path; the snapshot and the text are made off the page's thread.
 * Answers the world as written, or the world as it was when edits landed
 * meanwhile (the file then lacks them).
 */
async function writeOpenWorld(path: string): Promise<World> {
  kestrelStore.getState().recordWritingProgress();
  const base = kestrelStore.getState().kestrel as World;
  const { snapshot, bytes } = await encodeWorldOffThread({ world: base, form: "file", snapshotAt: nowIso() });
  const now = kestrelStore.getState().kestrel;
  if (snapshot && now?.id === base.id) kestrelStore.getState().recordVersionSnapshot(snapshot);
  const written = now === base ? (kestrelStore.getState().kestrel as World) : base;
  await getHost().fs.writeFile(path, bytes);
  return written;
}

/** The last save of the open world started: the next one starts when it has ended. */
let lastSave: Promise<unknown> = Promise.resolve();

/**
 * Writes the open world to path and marks it saved there, once the saves
 * already under way have ended. Two at once would each take the world as it
 * was before the other recorded its snapshot, so the later one found the
 * world changed and left it marked unsaved, and their writes could end in
 * either order, the older text last.
 */
function saveOpenWorldTo(path: string): Promise<World> {
  const save = async () => {
    const world = await writeOpenWorld(path);
    kestrelStore.getState().markSaved(path, world);
    return world;
  };
  const run = lastSave.then(save, save);
  lastSave = run.catch(() => {});
  return run;
}

/** Recent-file bookkeeping after the world itself is safe: a failure is only logged. */
async function rememberQuietly(path: string, name: string): Promise<void> {
  try {
    await rememberRecentFile(path, name);
  } catch (error) {
    console.warn("Não foi possível atualizar os arquivos recentes:", error);
  }
}

export async function openWorldFile(path: string): Promise<void> {
  // The open's steps are marked for the open benchmark: the read ends where the page's own work begins.
  performance.mark("kestrelon:world-open");
  // The texts made ahead for the world open now would only hold this one up.
  prepareWorldEncoding(null);
  const host = getHost();
  const file = await readWorldFile(host, path);
  performance.mark("kestrelon:world-read");
  const fileVersion = file.appVersion === undefined || file.appVersion === null ? undefined : String(file.appVersion);
  if (isNewerVersion(fileVersion, appVersion)) {
    const t = getMessages();
    await host.dialog.message(t.dialogs.newerFileBody(quotedAppVersion(fileVersion as string), appVersion), {
      title: t.dialogs.newerFileTitle,
      kind: "warning",
    });
  }
  kestrelStore.getState().setKestrel(file.kestrel, path);
  await rememberQuietly(path, file.kestrel.name);
  prepareWorldEncoding(file.kestrel);
}

/** Start-up: reopens the last opened file. True when it opened; never fails. */
export async function reopenLastWorld(): Promise<boolean> {
  try {
    const path = await getLastOpenedFile();
    if (!path) return false;
    if (!isContentUri(path) && !(await getHost().fs.exists(path))) {
      await forgetLastOpenedFile();
      return false;
    }
    await openWorldFile(path);
    return true;
  } catch (error) {
    console.warn("Não foi possível reabrir o último kestrel:", error);
    return false;
  }
}

/** The document bridge on Android, else the open dialog. True when a world was opened. */
export async function openWorldWithPicker(): Promise<boolean> {
  const answer: unknown = hasDocumentBridge()
    ? await pickDocumentWithBridge()
    : await getHost().dialog.open({
        ...fileDialogTexts("open", getMessages().dialogs.openWorldTitle),
        ...dialogOptions(),
      });
  if (typeof answer !== "string" || answer === "") return false;
  await openWorldFile(answer);
  return true;
}

function dialogOptions(defaultPath?: string): { filters?: DialogFilter[]; defaultPath?: string } {
  const filters = worldFileFilters();
  return { ...(defaultPath !== undefined && { defaultPath }), ...(filters && { filters }) };
}

/**
 * Saves to the world's path, or asks for one. True when written. When the
 * write to the known path fails, `tellWhy` is awaited with its failure
 * before the save dialog asks for a new path, so that the user learns why
 * the dialog comes.
 */
export async function saveWorld(tellWhy?: (error: unknown) => Promise<void>): Promise<boolean> {
  const store = kestrelStore.getState();
  if (!store.kestrel) return false;
  const path = store.filePath;
  if (!path) return saveWorldAs();
  try {
    await saveOpenWorldTo(path);
  } catch (error) {
    console.warn("Falha ao escrever no caminho conhecido; pedindo um novo destino:", error);
    await tellWhy?.(error);
    return saveWorldAs();
  }
  return true;
}

/** Asks for a path and saves there; the world then belongs to that path. True when written. */
export async function saveWorldAs(): Promise<boolean> {
  const before = kestrelStore.getState().kestrel;
  if (!before) return false;
  const path = await getHost().dialog.save({
    ...fileDialogTexts("save", getMessages().dialogs.saveWorldTitle),
    ...dialogOptions(defaultWorldFileName(before.name)),
  });
  if (!path) return false;
  if (!kestrelStore.getState().kestrel) return false;
  const world = await saveOpenWorldTo(path);
  await rememberQuietly(path, world.name);
  return true;
}

/** Saves a copy under a new id and name; the copy becomes the open world. True when written. */
export async function duplicateWorld(): Promise<boolean> {
  const world = kestrelStore.getState().kestrel;
  if (!world) return false;
  const { writingStats: _stats, versionSnapshots: _snapshots, ...kept } = world;
  const t = nowIso();
  const copy = addVersionSnapshot({
    ...kept,
    id: newId(),
    name: getMessages().welcome.copyName(world.name),
    createdAt: t,
    updatedAt: t,
  });
  const path = await getHost().dialog.save({
    ...fileDialogTexts("save", getMessages().dialogs.saveCopyTitle),
    ...dialogOptions(defaultWorldFileName(copy.name)),
  });
  if (!path) return false;
  await writeWorldFile(path, copy);
  kestrelStore.getState().setKestrel(copy, path);
  await rememberQuietly(path, copy.name);
  return true;
}

/**
 * Removes the world's file, and the autosave copy when it holds this world
 * (else the deleted world would come back at the next start), forgets it as
 * the last opened file and closes it.
 */
export async function deleteWorldFile(): Promise<void> {
  const { kestrel, filePath } = kestrelStore.getState();
  const host = getHost();
  if (filePath && (await host.fs.exists(filePath))) await host.fs.remove(filePath);
  if (kestrel) {
    try {
      await deleteAutosaveOf(kestrel.id);
    } catch (error) {
      console.warn("Não foi possível apagar a cópia automática:", error);
    }
  }
  try {
    await forgetLastOpenedFile();
  } catch (error) {
    console.warn("Não foi possível atualizar os arquivos recentes:", error);
  }
  kestrelStore.getState().closeKestrel();
}

/** The world file the host was started with, handed out once; null outside the host. */
export async function takePendingFile(): Promise<string | null> {
  const host = getHost();
  if (!host.inside) return null;
  try {
    const path = await host.invoke<string | null | undefined>("take_pending_file");
    return path ?? null;
  } catch (error) {
    console.warn("Não foi possível ler o arquivo de inicialização:", error);
    return null;
  }
}

// ---------------------------------------------------------------------------
// Names and filters

export { sanitizeFileName };

export function defaultWorldFileName(name: string): string {
  return `${sanitizeFileName(name)}.kestrel`;
}

/** The filter of the open and save dialogs; none on Android. */
export function worldFileFilters(): DialogFilter[] | undefined {
  return isAndroid() ? undefined : [{ name: "Kestrel", extensions: ["kestrel", "json"] }];
}
