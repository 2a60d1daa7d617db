// Which view fills the main panel, and how the openers and navigation
// requests change it. The state belongs to the shell root, not to the
// world: closing or replacing the world leaves it as it is.

import type { NavigationRequest } from "../store/navigationStore";
import type { World } from "../store/records";

export interface ViewState {
  selectedChapterId: string | null;
  selectedEntityId: string | null;
  selectedTagId: string | null;
  searchOpen: boolean;
  statsOpen: boolean;
  mapOpen: boolean;
  settingsOpen: boolean;
  helpOpen: boolean;
  bookOpen: boolean;
  historyPanelOpen: boolean;
  /** The entry whose first mention the chapter editor points out. */
  highlightEntityId: string | null;
  /** Each new value makes the chapter editor scroll to its top. */
  scrollResetKey: number;
  /** The chapter or entry just made, whose title takes the focus; any other step clears it. */
  newRecordId: string | null;
}

/** Every view and the history panel closed. */
const closed = {
  selectedChapterId: null,
  selectedEntityId: null,
  selectedTagId: null,
  searchOpen: false,
  statsOpen: false,
  mapOpen: false,
  settingsOpen: false,
  helpOpen: false,
  bookOpen: false,
  historyPanelOpen: false,
  newRecordId: null,
} satisfies Omit<ViewState, "highlightEntityId" | "scrollResetKey">;

export const initialViewState: ViewState = { ...closed, highlightEntityId: null, scrollResetKey: 0 };

export type PageFlag = "searchOpen" | "statsOpen" | "mapOpen" | "settingsOpen" | "helpOpen" | "bookOpen";

/** The overview: every view closed. */
export const openOverview = (v: ViewState): ViewState => ({ ...v, ...closed });

/** One page open, every other view and the history panel closed. */
export const openPage = (v: ViewState, flag: PageFlag): ViewState => ({ ...v, ...closed, [flag]: true });

/** A chapter chosen in the sidebar: a fresh scroll position and no highlight. */
export const selectChapter = (v: ViewState, id: string): ViewState => ({
  ...v,
  ...closed,
  selectedChapterId: id,
  highlightEntityId: null,
  scrollResetKey: v.scrollResetKey + 1,
});

/** A chapter just added: shown without a highlight, its title to be typed; the scroll key stays. */
export const showNewChapter = (v: ViewState, id: string): ViewState => ({
  ...v,
  ...closed,
  selectedChapterId: id,
  highlightEntityId: null,
  newRecordId: id,
});

export const selectEntity = (v: ViewState, id: string): ViewState => ({ ...v, ...closed, selectedEntityId: id });

/** An entry just added: shown with its name to be typed. */
export const showNewEntity = (v: ViewState, id: string): ViewState => ({
  ...v,
  ...closed,
  selectedEntityId: id,
  newRecordId: id,
});

export const selectTag = (v: ViewState, id: string): ViewState => ({ ...v, ...closed, selectedTagId: id });

/** A chapter or an entry chosen on the tag page: nothing else changes. */
export const leaveTagFor = (v: ViewState, pick: { chapter: string } | { entity: string }): ViewState =>
  "chapter" in pick
    ? { ...v, selectedChapterId: pick.chapter, selectedTagId: null, newRecordId: null }
    : { ...v, selectedEntityId: pick.entity, selectedTagId: null, newRecordId: null };

/**
 * A navigation request from a page. The history panel, the help page and the
 * scroll key stay as they are, so an open history panel follows to the newly
 * shown chapter or entry.
 */
export function applyNavigationRequest(v: ViewState, request: NavigationRequest): ViewState {
  const base: ViewState = {
    ...v,
    selectedTagId: null,
    searchOpen: false,
    statsOpen: false,
    mapOpen: false,
    settingsOpen: false,
    bookOpen: false,
    newRecordId: null,
  };
  switch (request.type) {
    case "book":
      return { ...base, bookOpen: true, selectedChapterId: null, selectedEntityId: null };
    case "entity":
      return { ...base, selectedEntityId: request.id, selectedChapterId: null };
    case "chapter":
      return {
        ...base,
        selectedChapterId: request.id,
        selectedEntityId: null,
        highlightEntityId: request.highlightEntityId ?? null,
      };
  }
}

/** What the main panel shows for this state and world. */
export function shownRecords(v: ViewState, world: World | null) {
  const chapter = (v.selectedChapterId !== null && world?.chapters.find((c) => c.id === v.selectedChapterId)) || null;
  const entity = (v.selectedEntityId !== null && world?.entities.find((e) => e.id === v.selectedEntityId)) || null;
  const overviewOpen =
    !chapter &&
    !entity &&
    v.selectedTagId === null &&
    !v.searchOpen &&
    !v.statsOpen &&
    !v.mapOpen &&
    !v.helpOpen &&
    !v.settingsOpen &&
    !v.bookOpen;
  return { chapter, entity, overviewOpen };
}
