// The keyboard focus of a dialog: it moves into the dialog when it opens (to
// what the content focused as it appeared, else its first control, else the
// card itself), Tab and Shift+Tab stay inside while it is open, and it goes
// back to the control that opened the dialog when the dialog closes.

import { useEffect, useState, type RefObject } from "react";
import { createFocusTrap } from "focus-trap";

export function useDialogFocus(card: RefObject<HTMLElement | null>): void {
  // Read while the dialog is first drawn, before its content takes the focus.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null));
  useEffect(() => {
    const node = card.current;
    if (!node) return;
    const trap = createFocusTrap(node, {
      fallbackFocus: node,
      // Each dialog answers Escape and a click beside it by closing itself.
      escapeDeactivates: false,
      allowOutsideClick: true,
      setReturnFocus: () => (opener?.isConnected ? opener : false),
    });
    trap.activate();
    return () => {
      trap.deactivate();
    };
  }, [card, opener]);
}
