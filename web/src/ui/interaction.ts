// Keyboard activation of button-like elements and the narrow-layout test.

import { useEffect, useState, type KeyboardEvent } from "react";

export interface ButtonRoleProps {
  role: "button";
  tabIndex: 0;
  onKeyDown(event: KeyboardEvent<HTMLElement>): void;
}

/**
 * Lets a list item or a span act as a button from the keyboard: Enter and
 * Space run the action when the element itself has the focus. Keys aimed at
 * a control inside it are left to that control. The caller adds its own
 * click handler.
 */
export function buttonRoleProps(action: () => void): ButtonRoleProps {
  return {
    role: "button",
    tabIndex: 0,
    onKeyDown: (event) => {
      if (event.target !== event.currentTarget) return;
      if (event.key !== "Enter" && event.key !== " ") return;
      event.preventDefault();
      action();
    },
  };
}

export const narrowLayoutQuery = "(max-width: 900px)";

/** Whether the window is 900 pixels wide or less; follows resizes. */
export function useNarrowLayout(): boolean {
  const [narrow, setNarrow] = useState(() => window.matchMedia(narrowLayoutQuery).matches);
  useEffect(() => {
    const query = window.matchMedia(narrowLayoutQuery);
    const onChange = () => setNarrow(query.matches);
    onChange();
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);
  return narrow;
}
