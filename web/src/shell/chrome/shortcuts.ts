// The shell's six keyboard shortcuts. One key listener on the window (in the
// bubbling phase) acts whatever the page shows and whatever has the focus,
// text fields and the chapter editor included.

import { useEffect, useRef } from "react";
import { shortcutCommand, type ShortcutCommand } from "../../ui/shortcuts";
import type { ProjectCommands } from "./projectCommands";

export { shortcutCommand, shortcutTable, type Shortcut, type ShortcutCommand } from "../../ui/shortcuts";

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
