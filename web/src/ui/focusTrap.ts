// The keyboard focus of a dialog: it moves into the dialog when it opens (to
// what the content focused as it appeared, else its first control, else the
// card itself), Tab and Shift+Tab stay inside while it is open, and it goes
// back to the control that opened the dialog when the dialog closes. Beside
// it, the focus of what shows and goes without being a dialog (a menu, a
// side panel, a page): a keyboard author is never left on the page's body.

import { useEffect, useLayoutEffect, useState, type RefObject } from "react";
import { createFocusTrap } from "focus-trap";

/**
 * Whether the key is Tab, with or without Shift. WebKitGTK names Shift+Tab
 * "Unidentified" (the toolkit's ISO_Left_Tab); its code is still Tab.
 */
export function isTabKey(event: { key: string; code: string }): boolean {
  return event.key === "Tab" || event.code === "Tab";
}

/** Whether nothing of the page has the focus: what had it went away and the focus fell to the body. */
export function focusLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || active === document.documentElement;
}

/** The element that takes the focus when it would fall to the body: the shown page's heading or name field. */
const landingSelector = "[data-focus-landing]";
const landing = () => document.querySelector<HTMLElement>(landingSelector);

/** The control that has the focus now, read as something opens. */
function focusedControl(): HTMLElement | null {
  return !focusLost() && document.activeElement instanceof HTMLElement ? document.activeElement : null;
}

export function useDialogFocus(card: RefObject<HTMLElement | null>): void {
  // Read while the dialog is first drawn, before its content takes the focus.
  const [opener] = useState(focusedControl);
  useEffect(() => {
    const node = card.current;
    if (!node) return;
    const trap = createFocusTrap(node, {
      fallbackFocus: node,
      // Each dialog answers Escape and a click beside it by closing itself.
      escapeDeactivates: false,
      allowOutsideClick: true,
      // The opener when it is still there, else the page's landing place.
      setReturnFocus: () => (opener?.isConnected ? opener : (landing() ?? false)),
    });
    trap.activate();
    return () => {
      trap.deactivate();
    };
  }, [card, opener]);
}

/**
 * Gives the focus to the element as it appears (and as `key` changes) when
 * nothing else has it: a page shown after the control that had the focus
 * went away (the start screen's form, a chapter's text left for an entry).
 */
export function useFocusWhenLost(target: RefObject<HTMLElement | null>, key?: unknown): void {
  useEffect(() => {
    if (focusLost()) target.current?.focus({ preventScroll: true });
  }, [target, key]);
}

/**
 * For what shows without being a dialog (a menu, a side panel): when it goes
 * while the focus is inside it, the focus goes back to the control that had
 * it as it opened, else to `fallback`.
 */
export function useReturnFocus(part: RefObject<HTMLElement | null>, fallback?: RefObject<HTMLElement | null>): void {
  const [opener] = useState(focusedControl);
  useLayoutEffect(() => {
    const node = part.current;
    const other = fallback?.current;
    return () => {
      const inside = node?.contains(document.activeElement) ?? false;
      if (!inside && !focusLost()) return;
      // After the part is gone from the page, so that the focus does not fall from the removed node.
      queueMicrotask(() => {
        if (!focusLost() && !node?.contains(document.activeElement)) return;
        const back = opener?.isConnected && !node?.contains(opener) ? opener : other;
        (back ?? landing())?.focus({ preventScroll: true });
      });
    };
  }, [part, fallback, opener]);
}
