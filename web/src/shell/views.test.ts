import { describe, expect, it } from "vitest";
import { buildWorld } from "../testing/world";
import * as views from "./views";
import type { ViewState } from "./views";

const busy: ViewState = {
  selectedChapterId: "c1",
  selectedEntityId: "e1",
  selectedTagId: "t1",
  searchOpen: true,
  statsOpen: true,
  mapOpen: true,
  settingsOpen: true,
  helpOpen: true,
  bookOpen: true,
  historyPanelOpen: true,
  highlightEntityId: "h",
  scrollResetKey: 7,
  newRecordId: "n",
};

/** The names of what is open, plus highlight and scroll key. */
function shown(v: ViewState): string {
  const open = (Object.keys(v) as (keyof ViewState)[]).filter(
    (k) => k !== "highlightEntityId" && k !== "scrollResetKey" && v[k] !== null && v[k] !== false,
  );
  return `${open.map((k) => (typeof v[k] === "string" ? `${k}=${v[k]}` : k)).join(" ")} | ${v.highlightEntityId} ${v.scrollResetKey}`;
}

describe("the openers", () => {
  it.each([
    ["overview", (v: ViewState) => views.openOverview(v), " | h 7"],
    ["search", (v: ViewState) => views.openPage(v, "searchOpen"), "searchOpen | h 7"],
    ["map", (v: ViewState) => views.openPage(v, "mapOpen"), "mapOpen | h 7"],
    ["help", (v: ViewState) => views.openPage(v, "helpOpen"), "helpOpen | h 7"],
    ["publish", (v: ViewState) => views.openPage(v, "bookOpen"), "bookOpen | h 7"],
    ["a chapter", (v: ViewState) => views.selectChapter(v, "c2"), "selectedChapterId=c2 | null 8"],
    ["a new chapter", (v: ViewState) => views.showNewChapter(v, "c3"), "selectedChapterId=c3 newRecordId=c3 | null 7"],
    ["an entry", (v: ViewState) => views.selectEntity(v, "e2"), "selectedEntityId=e2 | h 7"],
    ["a new entry", (v: ViewState) => views.showNewEntity(v, "e3"), "selectedEntityId=e3 newRecordId=e3 | h 7"],
    ["a tag", (v: ViewState) => views.selectTag(v, "t2"), "selectedTagId=t2 | h 7"],
  ])("%s leaves exactly one view open and the history panel closed", (_, opener, expected) => {
    expect(shown(opener(busy))).toBe(expected);
  });

  it("from the tag page change only the selection", () => {
    const onTag = { ...views.selectTag(busy, "t1"), historyPanelOpen: true };
    expect(shown(views.leaveTagFor(onTag, { chapter: "c9" }))).toBe("selectedChapterId=c9 historyPanelOpen | h 7");
    expect(shown(views.leaveTagFor(onTag, { entity: "e9" }))).toBe("selectedEntityId=e9 historyPanelOpen | h 7");
  });
});

describe("navigation requests", () => {
  it.each([
    [{ type: "book" } as const, "helpOpen bookOpen historyPanelOpen | h 7"],
    [{ type: "entity", id: "e5" } as const, "selectedEntityId=e5 helpOpen historyPanelOpen | h 7"],
    [{ type: "chapter", id: "c5" } as const, "selectedChapterId=c5 helpOpen historyPanelOpen | null 7"],
    [
      { type: "chapter", id: "c5", highlightEntityId: "e1" } as const,
      "selectedChapterId=c5 helpOpen historyPanelOpen | e1 7",
    ],
  ])("%j keeps the history panel, the help flag and the scroll key", (request, expected) => {
    expect(shown(views.applyNavigationRequest(busy, request))).toBe(expected);
  });
});

describe("the overview", () => {
  const world = buildWorld({ chapters: [{ id: "c1", title: "" }] });

  it("shows when nothing is chosen, or when the chosen chapter or entry is not in the world", () => {
    expect(views.shownRecords(views.initialViewState, world).overviewOpen).toBe(true);
    const gone = { ...views.initialViewState, selectedChapterId: "deleted", selectedEntityId: "gone" };
    expect(views.shownRecords(gone, world)).toEqual({ chapter: null, entity: null, overviewOpen: true });
    const chosen = views.shownRecords({ ...views.initialViewState, selectedChapterId: "c1" }, world);
    expect([chosen.chapter?.id, chosen.overviewOpen]).toEqual(["c1", false]);
  });

  it("stays hidden for a tag id alone, found or not", () => {
    expect(views.shownRecords({ ...views.initialViewState, selectedTagId: "missing" }, world).overviewOpen).toBe(false);
  });
});
