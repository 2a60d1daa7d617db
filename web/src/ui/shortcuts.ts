// The keys of the shell's six keyboard shortcuts. The shell acts on them
// wherever the focus is; the editors leave them alone.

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
