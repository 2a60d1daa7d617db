// @vitest-environment jsdom
import { StrictMode } from "react";
import { describe, expect, it } from "vitest";
import { renderHook, waitFor } from "@testing-library/react";
import { deferred } from "../../testing/page";
import { useStartup } from "./useStartup";

describe("useStartup", () => {
  it("runs the start-up file sequence once per page load, keeps one autosave timer while mounted, and tells when the sequence has ended", async () => {
    const events: string[] = [];
    const sequence = deferred<void>();
    const run = () => {
      events.push("start-up");
      return sequence.promise;
    };
    const autosave = () => {
      events.push("timer on");
      return () => events.push("timer off");
    };
    const { result, unmount } = renderHook(() => useStartup(run, autosave), { wrapper: StrictMode });
    // Strict mode mounts, unmounts and mounts again: the timer follows, the start-up does not run twice.
    expect(events).toEqual(["start-up", "timer on", "timer off", "timer on"]);
    expect(result.current).toBe(false);
    sequence.resolve();
    await waitFor(() => expect(result.current).toBe(true));
    unmount();
    expect(events.at(-1)).toBe("timer off");
  });
});
