// The page's polite live region: what an author would otherwise only see
// (a save, an export, a count of results, a refused file) is also said to
// assistive technology, without taking the focus.

import { createElement } from "react";
import { create } from "zustand";

interface AnnouncerState {
  text: string;
}

const announcer = create<AnnouncerState>()(() => ({ text: "" }));

/**
 * Says `text` through the live region. The same text said twice in a row is
 * told apart by a trailing no-break space, so that it is read again.
 */
export function announce(text: string): void {
  const last = announcer.getState().text;
  announcer.setState({ text: last === text ? `${text}\u00a0` : text });
}

/** What the live region says now. */
export const currentAnnouncement = () => announcer.getState().text.trimEnd();

/** The live region itself, drawn once by the page's shell: unseen, read politely. */
export function LiveRegion() {
  const text = announcer((s) => s.text);
  return createElement(
    "div",
    { className: "visually-hidden", role: "status", "aria-live": "polite", "aria-atomic": "true" },
    text,
  );
}
