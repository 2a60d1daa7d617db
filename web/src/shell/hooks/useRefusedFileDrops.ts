// Files dragged onto the window from outside are neither opened nor shown:
// the web view would otherwise open a dropped file in place of the page, and
// the chapter editor would put its address into the text. Text dragged
// within the page (or from another program) still drops as usual.

import { useEffect } from "react";

/** Whether a drag carries files: their entries, or their addresses as a list of file URIs. */
function carriesFiles(transfer: DataTransfer | null, dropped: boolean): boolean {
  if (!transfer) return false;
  const types = Array.from(transfer.types);
  if (types.includes("Files")) return true;
  // The list of addresses can be read only once dropped.
  if (!dropped || !types.includes("text/uri-list")) return false;
  return transfer
    .getData("text/uri-list")
    .split(/\r?\n/)
    .some((line) => /^file:/i.test(line.trim()));
}

/**
 * Refuses drags of files over `target` and its descendants (the editor
 * included): the pointer says they cannot be dropped, and a drop does
 * nothing. The answer removes the listeners.
 */
export function refuseFileDrops(target: Pick<Window, "addEventListener" | "removeEventListener"> = window): () => void {
  const over = (event: Event) => {
    const drag = event as DragEvent;
    if (!carriesFiles(drag.dataTransfer, false)) return;
    drag.preventDefault();
    drag.stopPropagation();
    if (drag.dataTransfer) drag.dataTransfer.dropEffect = "none";
  };
  const drop = (event: Event) => {
    const drag = event as DragEvent;
    if (!carriesFiles(drag.dataTransfer, true)) return;
    drag.preventDefault();
    drag.stopPropagation();
  };
  // In the capture phase, ahead of the editor's own handlers.
  const listeners: [string, (event: Event) => void][] = [
    ["dragenter", over],
    ["dragover", over],
    ["drop", drop],
  ];
  for (const [type, listener] of listeners) target.addEventListener(type, listener, true);
  return () => {
    for (const [type, listener] of listeners) target.removeEventListener(type, listener, true);
  };
}

/** For the root: files dropped on the window are refused for as long as it lives. */
export function useRefusedFileDrops(): void {
  useEffect(() => refuseFileDrops(), []);
}
