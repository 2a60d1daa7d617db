// Where the keyboard focus goes when the control that chose a page hides as
// it does so (the narrow layout's drawer): to the top-level heading of the
// page the main panel now shows, which names it to a screen reader and from
// which Tab goes on into the page.

import { createContext, useContext } from "react";

/** How long a page whose module still loads is waited for before the focus is left where it is. */
const pageWaitMs = 10_000;

/**
 * Focuses the `h1` inside `main` once it is there (the page may still be
 * loading); answers a function that stops waiting. Call it after the choice
 * is drawn, so that the heading found is the new page's. Waiting also stops
 * when the focus goes elsewhere first: the author has moved on.
 */
export function focusPageHeading(main: HTMLElement | null = document.querySelector("main")): () => void {
  if (!main) return () => {};
  const start = document.activeElement;
  const land = (): boolean => {
    const heading = main.querySelector("h1");
    if (!heading) return false;
    if (!heading.hasAttribute("tabindex")) heading.tabIndex = -1;
    heading.focus({ preventScroll: true });
    return true;
  };
  if (land()) return () => {};
  const observer = new MutationObserver(() => {
    if (land()) stop();
  });
  const onFocus = (event: FocusEvent) => {
    if (event.target !== start && event.target !== document.body) stop();
  };
  const timer = setTimeout(() => stop(), pageWaitMs);
  function stop() {
    observer.disconnect();
    clearTimeout(timer);
    document.removeEventListener("focusin", onFocus, true);
  }
  observer.observe(main, { childList: true, subtree: true });
  document.addEventListener("focusin", onFocus, true);
  return stop;
}

/**
 * Brings each control the keyboard focuses wholly into view, its ring
 * included (the stylesheet gives a focused control a scroll margin): a
 * browser leaves a control that Tab reached half out of its scrolling box
 * where it was. A control hidden under the box that draws it (a check box)
 * brings its label. Editing surfaces, larger than their boxes, are left
 * where the caret is, and so is what a box that hides its overflow holds. Answers a function that stops it.
 */
export function revealKeyboardFocus(): () => void {
  const onFocus = (event: FocusEvent) => {
    const el = event.target;
    if (
      !(el instanceof Element) ||
      !el.matches(":focus-visible") ||
      (el instanceof HTMLElement && el.isContentEditable)
    )
      return;
    // A box that hides its overflow (the map's drawing) is not scrolled:
    // what it clips stays put. Only the boxes up to the nearest that scrolls count.
    for (let a = el.parentElement; a; a = a.parentElement) {
      const overflow = getComputedStyle(a).overflowX + getComputedStyle(a).overflowY;
      if (/auto|scroll/.test(overflow)) break;
      if (/hidden|clip/.test(overflow)) return;
    }
    const box = el.getBoundingClientRect();
    const drawn =
      box.width <= 1 || box.height <= 1
        ? ((el instanceof HTMLInputElement ? el.labels?.[0] : null) ?? el.parentElement)
        : el;
    drawn?.scrollIntoView({ block: "nearest", inline: "nearest" });
  };
  document.addEventListener("focusin", onFocus);
  return () => document.removeEventListener("focusin", onFocus);
}

/**
 * What a navigation inside the sidebar runs through: `away(action)` is the
 * action that first puts the drawer away (when it is open) and leaves the
 * focus on the chosen page. Outside a sidebar, the action itself.
 */
export const SidebarNavigation = createContext<(action: () => void) => () => void>((action) => action);

export const useSidebarNavigation = () => useContext(SidebarNavigation);
