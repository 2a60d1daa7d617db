// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { FakeHost } from "../../host/fake";
import { freshPage, settle } from "../../testing/page";
import { prefsFile, putPreferences } from "../../testing/shell";
import { useTour } from "./useTour";

let host: FakeHost;
beforeEach(() => {
  host = freshPage();
});

describe("useTour", () => {
  it("shows the tour once a world is open, ends it when the world closes and asks again at the next opening", async () => {
    const { result, rerender } = renderHook(({ open }) => useTour(open), { initialProps: { open: false } });
    await settle();
    expect(result.current.shown).toBe(false);
    rerender({ open: true });
    await waitFor(() => expect(result.current.shown).toBe(true));
    rerender({ open: false });
    expect(result.current.shown).toBe(false);
    rerender({ open: true });
    await waitFor(() => expect(result.current.shown).toBe(true));
  });

  it("is not shown again once finished", async () => {
    const { result, rerender } = renderHook(({ open }) => useTour(open), { initialProps: { open: true } });
    await waitFor(() => expect(result.current.shown).toBe(true));
    act(() => result.current.finish());
    expect(result.current.shown).toBe(false);
    await waitFor(() => expect(JSON.parse(host.files.get(prefsFile) as string).onboardingSeen).toBe(true));
    rerender({ open: false });
    rerender({ open: true });
    await settle();
    expect(result.current.shown).toBe(false);
  });

  it("stays away for a user who has seen it", async () => {
    putPreferences(host, { onboardingSeen: true });
    const { result } = renderHook(() => useTour(true));
    await settle();
    await settle();
    expect(result.current.shown).toBe(false);
  });
});
