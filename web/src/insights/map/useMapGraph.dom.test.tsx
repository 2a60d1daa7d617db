// @vitest-environment jsdom
// Sliced work on the page's thread: between slices the page may draw, and
// once a frame is due the work waits for it (the web view draws no frame
// between tasks that follow each other), or for a while at most where no
// frame comes.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, renderHook } from "@testing-library/react";
import { useSliced } from "./useMapGraph";

let clock = 0;
let steps = 0;
/** Twenty steps of 5 ms each on the page's clock. */
function* work() {
  for (let i = 0; i < 20; i++) {
    clock += 5;
    steps++;
    yield;
  }
  return "done";
}

beforeEach(() => {
  clock = 0;
  steps = 0;
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
  vi.spyOn(performance, "now").mockImplementation(() => clock);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("sliced work", () => {
  it("waits for the next frame once one is due, then goes on", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (draw: FrameRequestCallback) => frames.push(draw));
    const { result } = renderHook(() => useSliced(work));
    // Tasks alone, however many, take the work no further than a frame's worth.
    await act(() => vi.advanceTimersByTimeAsync(20));
    const before = steps;
    expect(before).toBeGreaterThan(0);
    expect(before).toBeLessThan(20);
    expect(frames).toHaveLength(1);
    // The frame drawn, the work goes on.
    frames.shift()!(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(steps).toBeGreaterThan(before);
    for (let k = 0; k < 20 && result.current === null; k++) {
      for (const draw of frames.splice(0)) draw(0);
      await act(() => vi.advanceTimersByTimeAsync(1));
    }
    expect([steps, result.current]).toEqual([20, "done"]);
  });

  it("ends where no frame is ever drawn", async () => {
    vi.stubGlobal("requestAnimationFrame", () => 0);
    const { result } = renderHook(() => useSliced(work));
    await act(() => vi.runAllTimersAsync());
    expect([steps, result.current]).toEqual([20, "done"]);
  });
});
