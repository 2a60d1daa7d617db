// The editing kit (TipTap and ProseMirror) is a module of its own, loaded the
// first time an editor is shown, or earlier when the shell asks for it once a
// world is open. An editor whose module is there is made in the same render
// as the page around it, and mounted at once. (Behind React's `lazy`, the
// first editor was made in a retry render that may pause between components;
// TipTap destroys an editor not mounted a moment after it was made, and the
// render then made another: in WebKitGTK the first chapter opened paid for two.)

import { useEffect, useSyncExternalStore } from "react";
import { whenBackgroundWorkMayRun } from "../../workers/backgroundWork";
import type { ChapterEditorProps } from "./ChapterEditor";

type EditorModule = typeof import("./ChapterEditor");

let loaded: EditorModule | null = null;
let failure: { error: unknown } | null = null;
let loading: Promise<EditorModule> | null = null;
const listeners = new Set<() => void>();
const tell = () => listeners.forEach((l) => l());

/** Loads the editor's module once; later calls answer the same promise. */
export function loadEditorModule(): Promise<EditorModule> {
  loading ??= import("./ChapterEditor").then(
    (m) => {
      loaded = m;
      tell();
      return m;
    },
    (error: unknown) => {
      failure = { error };
      tell();
      throw error;
    },
  );
  return loading;
}

let warmed = false;

/**
 * Loads the editor's module ahead and then, in a task of its own, runs its
 * kit once a page (`warmEditor`), so that the first chapter opened is made as
 * fast as later ones. A module that cannot be loaded is left for the first
 * editor shown to report.
 */
export function preloadEditor(): void {
  if (warmed) return;
  warmed = true;
  loadEditorModule().then(
    (m) => setTimeout(() => whenBackgroundWorkMayRun(() => m.warmEditor()), 0),
    () => {},
  );
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => void listeners.delete(listener);
};
const current = () => loaded ?? failure;

/** The chapter editor: nothing until its module is loaded; a module that cannot be loaded fails the render, for the error boundary. */
export function ChapterEditor(props: ChapterEditorProps) {
  const state = useSyncExternalStore(subscribe, current);
  useEffect(() => {
    if (!loaded) loadEditorModule().catch(() => {});
  }, []);
  if (state !== null && "error" in state) throw state.error;
  if (state === null) return null;
  return <state.ChapterEditor {...props} />;
}
