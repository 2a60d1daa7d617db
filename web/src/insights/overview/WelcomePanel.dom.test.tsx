// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { kestrelStore } from "../../store/kestrelStore";
import { freshPage } from "../../testing/page";
import { buildWorld, words } from "../../testing/world";
import { WelcomePanel } from "./WelcomePanel";

beforeEach(() => {
  freshPage();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const world = (name: string, chapters: number) =>
  buildWorld({
    name,
    chapters: Array.from({ length: chapters }, (_, i) => ({ title: `C${i}`, paragraphs: [words(10)] })),
  });
const progress = (c: HTMLElement) => c.querySelector(".welcome-panel-progress")?.textContent ?? null;
const heading = (c: HTMLElement) => c.querySelector("h1")?.textContent;

describe("the overview's figures", () => {
  it("of a world counted within the render show in its first frame", () => {
    // A clock that stands still: the count never runs out of its slice.
    vi.spyOn(performance, "now").mockReturnValue(0);
    kestrelStore.getState().setKestrel(world("Saga", 3), null);
    const view = render(<WelcomePanel onCardShared={() => {}} />);
    expect(heading(view.container)).toBe("Saga");
    expect(progress(view.container)).toBe("30 palavras escritas");
  });

  it("of a world that takes longer come in later tasks, the name first; a newer world's replace them", async () => {
    // Each reading of the clock is 10 ms later: a slice of the count takes a few chapters.
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (now += 10));
    kestrelStore.getState().setKestrel(world("Saga", 40), null);
    const view = render(<WelcomePanel onCardShared={() => {}} />);
    const h1 = view.container.querySelector("h1");
    expect(heading(view.container)).toBe("Saga");
    expect(progress(view.container)).toBeNull();
    await waitFor(() => expect(progress(view.container)).toBe("400 palavras escritas"));
    // The same heading, so that the focus it may hold stays.
    expect(view.container.querySelector("h1")).toBe(h1);

    act(() => kestrelStore.getState().setKestrel(world("Outra", 20), null));
    expect(heading(view.container)).toBe("Outra");
    expect(progress(view.container)).toBeNull();
    await waitFor(() => expect(progress(view.container)).toBe("200 palavras escritas"));
  });
});
