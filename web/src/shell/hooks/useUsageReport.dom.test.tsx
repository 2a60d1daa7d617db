// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { kestrelStore } from "../../store/kestrelStore";
import { freshPage } from "../../testing/page";
import { putPreferences } from "../../testing/shell";
import { usageReportDelay } from "../usage";
import { useUsageReport } from "./useUsageReport";

let posts: { words: number }[];
beforeEach(() => {
  const host = freshPage();
  putPreferences(host, { analyticsConsent: true });
  kestrelStore.getState().newKestrel("Saga");
  posts = [];
  vi.stubGlobal("fetch", async (_url: string, init: RequestInit) => {
    posts.push({ words: JSON.parse(String(init.body)).current_kestrel_words });
    return new Response(null, { status: 201 });
  });
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("useUsageReport", () => {
  it("sends one report the delay after the consent becomes true, with the open world's words", async () => {
    const { rerender } = renderHook(({ consent }) => useUsageReport(consent), {
      initialProps: { consent: null as unknown },
    });
    rerender({ consent: true });
    await vi.advanceTimersByTimeAsync(usageReportDelay - 1);
    expect(posts).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(posts).toEqual([{ words: 0 }]));
  });

  it("sends nothing when the consent changes before the delay has passed", async () => {
    const { rerender, unmount } = renderHook(({ consent }) => useUsageReport(consent), {
      initialProps: { consent: true as unknown },
    });
    await vi.advanceTimersByTimeAsync(usageReportDelay / 2);
    rerender({ consent: false });
    await vi.advanceTimersByTimeAsync(usageReportDelay * 2);
    unmount();
    expect(posts).toEqual([]);
  });
});
