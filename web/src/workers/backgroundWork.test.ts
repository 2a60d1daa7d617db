import { afterEach, describe, expect, it, vi } from "vitest";
import { backgroundWorkHeld, holdBackgroundWork, whenBackgroundWorkMayRun } from "./backgroundWork";

afterEach(() => vi.useRealTimers());

describe("background work", () => {
  it("runs at once while nothing holds it back", () => {
    const ran: string[] = [];
    whenBackgroundWorkMayRun(() => ran.push("now"));
    expect(ran).toEqual(["now"]);
    expect(backgroundWorkHeld()).toBe(false);
  });

  it("waits for the last of several holds, then runs in order, each in a task after the release", () => {
    vi.useFakeTimers();
    const ran: string[] = [];
    const releaseMap = holdBackgroundWork();
    const releaseOther = holdBackgroundWork();
    whenBackgroundWorkMayRun(() => ran.push("first"));
    whenBackgroundWorkMayRun(() => ran.push("second"));
    releaseMap();
    // A release given twice does not count for the other hold.
    releaseMap();
    vi.runAllTimers();
    expect(ran).toEqual([]);
    expect(backgroundWorkHeld()).toBe(true);
    releaseOther();
    expect(backgroundWorkHeld()).toBe(false);
    expect(ran).toEqual([]);
    vi.runAllTimers();
    expect(ran).toEqual(["first", "second"]);
    // Work asked for once every hold is gone runs at once, and what ran is not run again.
    whenBackgroundWorkMayRun(() => ran.push("later"));
    vi.runAllTimers();
    expect(ran).toEqual(["first", "second", "later"]);
  });
});
