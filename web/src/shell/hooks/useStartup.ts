// The work that starts with the page: which world is open after launch (once
// per page load, even when the root's effects run twice) and the autosave
// timer, which stops when the root goes.

import { useEffect, useRef } from "react";
import { startAutosave } from "../../store/autosave";
import { runStartupFileSequence } from "../startup";

export function useStartup(run: () => Promise<void> = runStartupFileSequence, autosave: () => () => void = startAutosave): void {
  const started = useRef(false);
  useEffect(() => {
    if (!started.current) {
      started.current = true;
      void run();
    }
    return autosave();
  }, [run, autosave]);
}
