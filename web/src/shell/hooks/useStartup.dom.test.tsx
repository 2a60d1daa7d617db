// @vitest-environment jsdom
import { StrictMode } from "react";
import { describe, expect, it } from "vitest";
import { renderHook } from "@testing-library/react";
import { useStartup } from "./useStartup";

describe("useStartup", () => {
  it("runs the start-up file sequence once per page load and keeps one autosave timer while mounted", () => {
    const events: string[] = [];
    const run = async () => void events.push("start-up");
    const autosave = () => {
      events.push("timer on");
      return () => events.push("timer off");
    };
    const { unmount } = renderHook(() => useStartup(run, autosave), { wrapper: StrictMode });
    // Strict mode mounts, unmounts and mounts again: the timer follows, the start-up does not run twice.
    expect(events).toEqual(["start-up", "timer on", "timer off", "timer on"]);
    unmount();
    expect(events.at(-1)).toBe("timer off");
  });
});
