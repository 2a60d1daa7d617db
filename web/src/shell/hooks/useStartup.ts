// The work that starts with the page: which world is open after launch (once
// per page load, even when the root's effects run twice) and the autosave
// timer, which stops when the root goes. Answers whether the start-up file
// sequence has ended.

import { useEffect, useRef, useState } from "react";
import { startAutosave } from "../../store/file/autosave";
import { runStartupFileSequence } from "../startup";

export function useStartup(
  run: () => Promise<void> = runStartupFileSequence,
  autosave: () => () => void = startAutosave,
): boolean {
  const started = useRef<Promise<void> | null>(null);
  const [settled, setSettled] = useState(false);
  useEffect(() => {
    started.current ??= run();
    let live = true;
    void started.current.finally(() => {
      if (live) setSettled(true);
    });
    const stop = autosave();
    return () => {
      live = false;
      stop();
    };
  }, [run, autosave]);
  return settled;
}
