// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { renderHook } from "@testing-library/react";
import { navigationStore, type NavigationRequest } from "../../store/navigationStore";
import { freshPage } from "../../testing/page";
import { useNavigationRequests } from "./useNavigationRequests";

beforeEach(() => freshPage());

describe("useNavigationRequests", () => {
  it("carries each request out with the latest handler, clears it, and stops listening when unmounted", () => {
    const seen: string[] = [];
    const { rerender, unmount } = renderHook(
      ({ tag }) => useNavigationRequests((r: NavigationRequest) => seen.push(`${tag}:${r.type}`)),
      {
        initialProps: { tag: "a" },
      },
    );
    navigationStore.getState().requestEntity("e-1");
    expect(navigationStore.getState().requested).toBeNull();
    rerender({ tag: "b" });
    navigationStore.getState().requestChapter("c-1", "e-1");
    navigationStore.getState().requestBook();
    unmount();
    navigationStore.getState().requestEntity("e-2");
    expect(seen).toEqual(["a:entity", "b:chapter", "b:book"]);
    expect(navigationStore.getState().requested).toEqual({ type: "entity", id: "e-2" });
  });
});
