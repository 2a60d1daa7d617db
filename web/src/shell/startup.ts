// Which world is open after launch, and the host's request to open another.

import { hostEvents } from "../host";
import { getMessages, whenLocaleChosen } from "../i18n";
import { deleteAutosave, isNewerAutosave, readAutosave } from "../store/file/autosave";
import { kestrelStore } from "../store/kestrelStore";
import type { World } from "../store/records";
import { openWorldFile, reopenLastWorld, takePendingFile } from "../store/file/fileOperations";
import { prepareWorldEncoding } from "../store/file/worldEncoder";
import { replaceOpenWorld } from "./closing";
import { askConfirm, showError } from "../ui/dialogs";
import { bestEffort } from "../ui/bestEffort";

/** The host's request to open a world file handed over by a second launch. */
export const openFileEvent = hostEvents.openFile;

async function readAutosaveQuietly(): Promise<World | null> {
  try {
    return await readAutosave();
  } catch {
    return null;
  }
}

async function showErrorQuietly(prefix: string, error: unknown): Promise<void> {
  try {
    await showError(prefix, error);
  } catch {
    /* the message box could not be shown */
  }
}

/**
 * The file the host was started with; else the last opened file, with the
 * recovery question when the autosave copy of the same world is newer; else
 * the autosave copy. Runs once per page load. Its message boxes and its
 * question wait for the stored language, so they speak the interface's.
 */
export async function runStartupFileSequence(): Promise<void> {
  await whenLocaleChosen();
  const pending = await takePendingFile();
  if (pending) {
    try {
      await openWorldFile(pending);
      return;
    } catch (error) {
      await showErrorQuietly(getMessages().errors.open, error);
    }
  }

  const reopened = await reopenLastWorld();
  const copy = await readAutosaveQuietly();
  const store = kestrelStore.getState();
  if (!reopened) {
    if (copy) {
      store.restoreKestrel(copy);
      prepareWorldEncoding(copy);
    }
    return;
  }
  const open = store.kestrel;
  if (!copy || !open || !isNewerAutosave(open, copy)) return;

  // No deletes the copy, so the question must reach the user: it waits for
  // the shell (behind the consent screen, say) instead of counting as no.
  const path = store.filePath;
  const t = getMessages();
  const outcome = await askConfirm(t.dialogs.recoverBody, {
    title: t.dialogs.recoverTitle,
    kind: "warning",
    waitForHost: true,
  });
  const now = kestrelStore.getState();
  // The answer is about the reopened world; another one opened meanwhile keeps the copy for the next start.
  if (now.kestrel?.id !== open.id || now.filePath !== path) return;
  if (outcome === "yes") {
    now.restoreKestrel(copy);
    prepareWorldEncoding(copy);
  } else if (outcome === "no") {
    await bestEffort("Não foi possível apagar a cópia automática:", deleteAutosave());
  }
  // Replaced by a later question before it was answered: the copy stays and is offered at the next start.
}

/** A second launch handed over a world file: ask about unsaved changes, then open it. */
export async function openHandedOverFile(path: unknown): Promise<void> {
  if (typeof path !== "string" || path === "") return;
  try {
    await replaceOpenWorld(async () => {
      await openWorldFile(path);
      return true;
    });
  } catch (error) {
    await showErrorQuietly(getMessages().errors.open, error);
  }
}
