// The open flag of a suggestion list under a text field: the field's focus
// opens it, and losing the focus closes it a moment later, so that a
// pointer press on a suggestion still lands.

import { useEffect, useRef, useState } from "react";

/** How long the list stays after the field loses the focus. */
export const closeDelayMs = 100;

export function useDelayedClose() {
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const set = (value: boolean) => {
    clearTimeout(timer.current);
    setOpen(value);
  };
  return {
    open,
    setOpen: set,
    fieldProps: {
      onFocus: () => set(true),
      onBlur: () => {
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setOpen(false), closeDelayMs);
      },
    },
  };
}
