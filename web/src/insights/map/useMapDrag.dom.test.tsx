// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PointerEvent } from "react";
import { act, cleanup, renderHook } from "@testing-library/react";
import { useMapDrag, zoomRestMs, type FollowView, type MapView, type Positions } from "./useMapDrag";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const pointer = (x: number, y: number) =>
  ({ clientX: x, clientY: y, pointerId: 1, currentTarget: {} }) as unknown as PointerEvent<Element>;
const layout: Positions = new Map([["e:a", { x: 100, y: 50 }]]);

/** The hook with `follow` (or none), counting its renders. */
function mount(follow: FollowView | null) {
  let renders = 0;
  const hook = renderHook(({ f }) => (renders++, useMapDrag(layout, f)), { initialProps: { f: follow } });
  return { hook, renders: () => renders };
}

/** Presses at (10, 10), moves through `path` and releases. */
function pan(hook: ReturnType<typeof mount>["hook"], path: [number, number][], release = true) {
  act(() => hook.result.current.startDrag(pointer(10, 10), null));
  for (const [x, y] of path) act(() => hook.result.current.moveDrag(pointer(x, y)));
  if (release) act(() => hook.result.current.endDrag());
}

describe("the map's view", () => {
  it("pans by the raw screen movement and zooms in clamped steps, drawn at once without a follower", () => {
    const { hook } = mount(null);
    act(() => hook.result.current.startDrag(pointer(10, 10), null));
    act(() => hook.result.current.moveDrag(pointer(30, 15)));
    expect(hook.result.current.pan).toEqual({ x: 20, y: 5 });
    act(() => hook.result.current.endDrag());
    const seen: number[] = [];
    for (let i = 0; i < 9; i++) {
      act(() => hook.result.current.zoomIn());
      seen.push(hook.result.current.zoom);
    }
    expect(seen).toEqual([1.2, 1.4, 1.6, 1.8, 2, 2.2, 2.4, 2.5, 2.5]);
    // Zoomed, a pan still follows the pointer on the screen.
    pan(hook, [[20, 30]]);
    expect(hook.result.current.pan).toEqual({ x: 30, y: 25 });
  });

  it("with a follower, moves the drawing during a pan and draws the view once, at the release", () => {
    const follow = vi.fn<FollowView>();
    const { hook, renders } = mount(follow);
    follow.mockClear();
    const before = renders();
    pan(
      hook,
      [
        [20, 10],
        [30, 14],
        [50, 30],
      ],
      false,
    );
    expect(renders()).toBe(before);
    expect(hook.result.current.pan).toEqual({ x: 0, y: 0 });
    const still: MapView = { pan: { x: 0, y: 0 }, zoom: 1 };
    expect(follow.mock.calls.map(([drawn, shown]) => [drawn, shown.pan])).toEqual([
      [still, { x: 10, y: 0 }],
      [still, { x: 20, y: 4 }],
      [still, { x: 40, y: 20 }],
    ]);
    expect(hook.result.current.shownView().pan).toEqual({ x: 40, y: 20 });

    act(() => hook.result.current.endDrag());
    expect(hook.result.current.pan).toEqual({ x: 40, y: 20 });
    // Drawn there, the drawing is put back in its place.
    const [drawn, shown] = follow.mock.lastCall!;
    expect(drawn).toEqual({ pan: { x: 40, y: 20 }, zoom: 1 });
    expect(shown).toBe(drawn);
  });

  it("with a follower, draws zoom steps once zooming rests, or when a node is pressed", () => {
    vi.useFakeTimers();
    const follow = vi.fn<FollowView>();
    const { hook } = mount(follow);
    act(() => hook.result.current.zoomIn());
    act(() => hook.result.current.zoomIn());
    expect(hook.result.current.zoom).toBe(1);
    expect(follow.mock.lastCall![1].zoom).toBe(1.4);
    act(() => vi.advanceTimersByTime(zoomRestMs - 1));
    expect(hook.result.current.zoom).toBe(1);
    act(() => vi.advanceTimersByTime(1));
    expect(hook.result.current.zoom).toBe(1.4);
    expect(follow.mock.lastCall![1]).toBe(follow.mock.lastCall![0]);

    // A node is dragged in the view drawn: a press draws a pending zoom first, and the drag divides by it.
    act(() => hook.result.current.zoomOut());
    act(() => hook.result.current.startDrag(pointer(0, 0), "e:a"));
    expect(hook.result.current.zoom).toBe(1.2);
    act(() => hook.result.current.moveDrag(pointer(12, 6)));
    expect(hook.result.current.draggedPositions.get("e:a")).toEqual({ x: 110, y: 55 });
  });

  it("draws what a follower moved when the follower goes, and puts the drawing back", () => {
    const follow = vi.fn<FollowView>();
    const { hook } = mount(follow);
    pan(hook, [[25, 18]], false);
    expect(hook.result.current.pan).toEqual({ x: 0, y: 0 });
    follow.mockClear();
    hook.rerender({ f: null });
    expect(hook.result.current.pan).toEqual({ x: 15, y: 8 });
    const [drawn, shown] = follow.mock.lastCall!;
    expect(shown).toBe(drawn);
    // And it is no longer used: the rest of the pan is drawn as it goes.
    act(() => hook.result.current.moveDrag(pointer(35, 18)));
    expect(hook.result.current.pan).toEqual({ x: 25, y: 8 });
    expect(follow).toHaveBeenCalledTimes(1);
  });
});
