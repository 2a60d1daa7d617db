// Helpers for the component tests that run in jsdom.

import { act } from "@testing-library/react";

/** A key press, dispatched as the browser would: to the focused element, else to the window. */
export const pressKey = (
  key: string,
  init: KeyboardEventInit = {},
  target: EventTarget = document.activeElement ?? window,
) =>
  act(() => void target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init })));
