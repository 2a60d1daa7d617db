// Requests from pages deep in the interface to show an entry, a chapter or
// the publish workspace; the shell carries them out and clears them.

import { create } from "zustand";

export type NavigationRequest =
  { type: "entity"; id: string } | { type: "chapter"; id: string; highlightEntityId?: string } | { type: "book" };

export interface NavigationState {
  requested: NavigationRequest | null;
  /** The entity whose mentions the chapter editor is pointing out. */
  highlightedEntityId: string | null;
  requestEntity(id: string): void;
  requestChapter(id: string, highlightEntityId?: string): void;
  requestBook(): void;
  clearRequest(): void;
  setHighlightedEntity(id: string | null): void;
}

export const navigationStore = create<NavigationState>()((set) => ({
  requested: null,
  highlightedEntityId: null,
  requestEntity: (id) => set({ requested: { type: "entity", id } }),
  requestChapter: (id, highlightEntityId) =>
    set({
      requested: highlightEntityId === undefined ? { type: "chapter", id } : { type: "chapter", id, highlightEntityId },
    }),
  requestBook: () => set({ requested: { type: "book" } }),
  clearRequest: () => set({ requested: null }),
  setHighlightedEntity: (id) => set({ highlightedEntityId: id }),
}));
