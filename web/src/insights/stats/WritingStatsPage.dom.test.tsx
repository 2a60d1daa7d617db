// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { kestrelStore } from "../../store/kestrelStore";
import { freshPage } from "../../testing/page";
import { buildWorld, words } from "../../testing/world";
import { WritingStatsPage, parseGoal } from "./WritingStatsPage";

beforeEach(() => {
  freshPage();
});
afterEach(() => cleanup());

const worldWithGoal = (id: string, goal: number | undefined, lastKnownTotal = 3) => ({
  ...buildWorld({ chapters: [{ title: "Um", paragraphs: [words(3)] }] }),
  id,
  writingStats: { dailyWords: {}, lastKnownTotal, ...(goal !== undefined && { monthlyGoal: goal }) },
});

describe("WritingStatsPage", () => {
  it.each<[string, number | null]>([
    ["1500", 1500],
    ["12.6", 13],
    ["0.3", 0],
    [" 2e3 ", 2000],
    ["", null],
    ["   ", null],
    ["0", null],
    ["-5", null],
    ["abc", null],
    ["Infinity", null],
  ])("reads the goal %j as %s", (text, goal) => {
    expect(parseGoal(text)).toBe(goal);
  });

  it("records progress once, and takes the goal text of a world opened in place while editing", () => {
    kestrelStore.getState().setKestrel(worldWithGoal("a", 100, 1), null);
    const view = render(<WritingStatsPage />);
    expect(kestrelStore.getState().isDirty).toBe(true);
    const daily = () => Object.values(kestrelStore.getState().kestrel!.writingStats!.dailyWords);
    expect(daily()).toEqual([2]);
    expect(view.container.querySelectorAll(".stat-card-value")[1].textContent).toBe("2");
    // Later edits re-render the page but record nothing more.
    act(() =>
      kestrelStore.getState().updateChapter("c-Um", {
        content: buildWorld({ chapters: [{ title: "x", paragraphs: [words(10)] }] }).chapters[0].content,
      }),
    );
    expect(daily()).toEqual([2]);

    fireEvent.click(view.getByRole("button", { name: "Editar meta" }));
    const input = () => view.container.querySelector<HTMLInputElement>(".stats-goal-row input")!;
    expect(input().value).toBe("100");
    fireEvent.change(input(), { target: { value: "777" } });
    act(() => kestrelStore.getState().setKestrel(worldWithGoal("b", 250), null));
    expect(input().value).toBe("250");
    act(() => kestrelStore.getState().setKestrel(worldWithGoal("c", 0), null));
    expect(input().value).toBe("");
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(view.container.querySelector(".stats-goal-value")?.textContent).toBe("Sem meta definida");
  });

  it("renders nothing without a world", () => {
    const view = render(<WritingStatsPage />);
    expect(view.container.innerHTML).toBe("");
  });
});
