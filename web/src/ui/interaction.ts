// Keyboard activation of button-like elements and the narrow-layout test.

import { createElement, useEffect, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";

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

/**
 * The button that makes a list item act: it lies over the whole item (see
 * `.item-button` in the stylesheet), so the item stays a list item and a
 * click anywhere on it is a click on the button.
 */
export function ItemButton(props: {
  className?: string;
  title?: string;
  onClick(): void;
  onDoubleClick?(event: MouseEvent): void;
  children: ReactNode;
}) {
  return createElement(
    "button",
    {
      type: "button",
      className: props.className ? `item-button ${props.className}` : "item-button",
      title: props.title,
      onClick: () => props.onClick(),
      onDoubleClick: props.onDoubleClick,
    },
    props.children,
  );
}
