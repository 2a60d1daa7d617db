// The shell's six keyboard shortcuts. One key listener on the window (in the
// bubbling phase) acts whatever the page shows and whatever has the focus,
// text fields and the chapter editor included.

import { useEffect, useRef } from "react";
import type { ProjectCommands } from "./projectCommands";

export type ShortcutCommand = "onSave" | "onSaveAs" | "onOpen" | "onOpenSearch" | "onAddChapter" | "onOpenOverview";

export interface Shortcut {
  key: string;
  /** Whether Shift must be held, must not be, or either (null). */
  shift: boolean | null;
  command: ShortcutCommand;
}

/** Matched in this order, with Ctrl or Cmd held; Alt is not looked at. */
export const shortcutTable: readonly Shortcut[] = [
  { key: "s", shift: false, command: "onSave" },
  { key: "s", shift: true, command: "onSaveAs" },
  { key: "o", shift: null, command: "onOpen" },
  { key: "k", shift: null, command: "onOpenSearch" },
  { key: "n", shift: true, command: "onAddChapter" },
  { key: "h", shift: true, command: "onOpenOverview" },
];

type KeyPress = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey">;

/** The command a key press asks for, or null. */
export function shortcutCommand(event: KeyPress): ShortcutCommand | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  const key = typeof event.key === "string" ? event.key.toLowerCase() : "";
  const hit = shortcutTable.find((s) => s.key === key && (s.shift === null || s.shift === event.shiftKey));
  return hit ? hit.command : null;
}

/** Installs the listener; the answer removes it. */
export function installShortcuts(
  commands: Pick<ProjectCommands, ShortcutCommand>,
  target: Pick<Window, "addEventListener" | "removeEventListener"> = window,
): () => void {
  const onKey = (event: KeyboardEvent) => {
    const command = shortcutCommand(event);
    if (!command) return;
    event.preventDefault();
    // Started, not awaited: each command shows its own failures.
    try {
      Promise.resolve(commands[command]()).catch((error) => console.error("Falha no atalho de teclado:", error));
    } catch (error) {
      console.error("Falha no atalho de teclado:", error);
    }
  };
  target.addEventListener("keydown", onKey as EventListener);
  return () => target.removeEventListener("keydown", onKey as EventListener);
}

/**
 * For the root: the shortcuts for as long as the component lives. The
 * listener is installed anew whenever the sound switch changes, and always
 * runs the latest commands given.
 */
export function useShortcuts(commands: Pick<ProjectCommands, ShortcutCommand>, soundEnabled: boolean): void {
  const latest = useRef(commands);
  latest.current = commands;
  useEffect(() => {
    const forward = Object.fromEntries(
      (["onSave", "onSaveAs", "onOpen", "onOpenSearch", "onAddChapter", "onOpenOverview"] as const).map((name) => [
        name,
        () => latest.current[name](),
      ]),
    ) as Pick<ProjectCommands, ShortcutCommand>;
    return installShortcuts(forward);
  }, [soundEnabled]);
}
