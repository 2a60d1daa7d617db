import { beforeEach, describe, expect, it, vi } from "vitest";
import { navigationStore } from "./navigationStore";
import { freshPage } from "../testing/page";

beforeEach(() => void freshPage());

describe("navigationStore", () => {
  const nav = () => navigationStore.getState();

  it("makes a new request value each time, replacing a pending one", () => {
    const seen = vi.fn();
    const stop = navigationStore.subscribe((state, prev) => seen(state.requested, prev.requested));
    nav().requestEntity("e1");
    nav().requestEntity("e1");
    nav().requestChapter("c1");
    stop();
    expect(seen).toHaveBeenCalledTimes(3);
    expect(nav().requested).toEqual({ type: "chapter", id: "c1" });
    expect("highlightEntityId" in nav().requested!).toBe(false);
    nav().requestChapter("c1", "e1");
    expect(nav().requested).toEqual({ type: "chapter", id: "c1", highlightEntityId: "e1" });
    nav().requestBook();
    expect(nav().requested).toEqual({ type: "book" });
  });

  it("keeps the request and the highlight apart", () => {
    nav().requestEntity("e1");
    nav().setHighlightedEntity("e2");
    expect(nav().requested).toEqual({ type: "entity", id: "e1" });
    nav().clearRequest();
    expect([nav().requested, nav().highlightedEntityId]).toEqual([null, "e2"]);
  });
});
