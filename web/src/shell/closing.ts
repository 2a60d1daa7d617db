// Guards every step that would lose unsaved changes or the world's file:
// the window's close request, replacing the open world, and deleting it.

import { getMessages } from "../i18n";
import { deleteAutosave, replaceDiscardingChanges } from "../store/file/autosave";
import { kestrelStore } from "../store/kestrelStore";
import { deleteWorldFile, saveWorld } from "../store/file/fileOperations";
import { confirmDialog, showError } from "../ui/dialogs";
import { getHost, type CloseRequest } from "../host";

/**
 * The world's own file could not be written: said in the error box before
 * the save dialog asks for another place. A box that cannot be shown does
 * not stop the dialog.
 */
export async function tellWhySaveFailed(error: unknown): Promise<void> {
  try {
    await showError(getMessages().errors.save, error);
  } catch {
    /* the message box could not be shown */
  }
}

/** Asks before unsaved changes are dropped; true when the caller may replace the open world. */
export async function confirmDiscardChanges(): Promise<boolean> {
  if (!kestrelStore.getState().isDirty) return true;
  const t = getMessages();
  return confirmDialog(t.dialogs.unsavedBody, { title: t.dialogs.unsavedTitle, kind: "warning" });
}

/**
 * Replaces the open world after asking about its unsaved changes. When the
 * user agreed to lose them, the recovery copy is deleted once `replace` has
 * actually replaced the world (not when, say, the file picker was
 * cancelled). Answers whether it replaced the world; failures of `replace`
 * pass to the caller.
 */
export async function replaceOpenWorld(replace: () => boolean | Promise<boolean>): Promise<boolean> {
  const hadChanges = kestrelStore.getState().isDirty;
  if (!(await confirmDiscardChanges())) return false;
  return hadChanges ? replaceDiscardingChanges(replace) : replace();
}

/** Delete world: a question, then the file goes and the world closes. */
export async function deleteWorld(): Promise<void> {
  const world = kestrelStore.getState().kestrel;
  if (!world) return;
  const t = getMessages();
  const yes = await confirmDialog(t.dialogs.deleteKestrelBody(world.name), {
    title: t.dialogs.deleteKestrelTitle,
    kind: "warning",
  });
  if (!yes) return;
  try {
    await deleteWorldFile();
  } catch (error) {
    await showError(getMessages().errors.remove, error);
  }
}

export interface CloseState {
  /** The save-on-close question is shown. */
  question: boolean;
  /** A save started from the question is running. */
  busy: boolean;
}

export interface CloseDeps {
  isDirty(): boolean;
  save(): Promise<boolean>;
  deleteAutosave(): Promise<void>;
  destroy(): Promise<void>;
}

const defaultDeps: CloseDeps = {
  isDirty: () => kestrelStore.getState().isDirty,
  save: () => saveWorld(tellWhySaveFailed),
  deleteAutosave,
  destroy: () => getHost().window.destroy(),
};

/**
 * The window's close request and the save-on-close question. The window
 * closes only while the question still stands: a Cancel (or Escape) during
 * a running save keeps it open once the save is done.
 */
export class CloseFlow {
  private state: CloseState = { question: false, busy: false };
  private readonly watchers = new Set<() => void>();

  constructor(private readonly deps: CloseDeps = defaultDeps) {}

  getState = (): CloseState => this.state;

  subscribe = (watch: () => void): (() => void) => {
    this.watchers.add(watch);
    return () => this.watchers.delete(watch);
  };

  private set(change: Partial<CloseState>): void {
    this.state = { ...this.state, ...change };
    for (const w of [...this.watchers]) w();
  }

  /** The window was asked to close: held, with the question, while the world has unsaved changes. */
  request = (event: CloseRequest): void => {
    if (!this.deps.isDirty()) return;
    event.preventDefault();
    if (!this.state.question) this.set({ question: true });
  };

  /** Save, then close. A cancelled save dialog keeps the question; a failure is shown. */
  save = async (): Promise<void> => {
    if (this.state.busy || !this.state.question) return;
    this.set({ busy: true });
    let saved: boolean;
    try {
      saved = await this.deps.save();
    } catch (error) {
      this.set({ busy: false });
      await showError(getMessages().errors.save, error);
      return;
    }
    if (saved && this.state.question) {
      try {
        await this.deps.destroy();
        return;
      } catch {
        /* the window stayed: the question can be answered again */
      }
    }
    this.set({ busy: false });
  };

  /** Don't save: the recovery copy goes, then the window. */
  discard = async (): Promise<void> => {
    if (this.state.busy || !this.state.question) return;
    try {
      await this.deps.deleteAutosave();
    } catch {
      /* the window closes all the same */
    }
    await this.deps.destroy();
  };

  cancel = (): void => {
    if (this.state.question) this.set({ question: false });
  };
}
