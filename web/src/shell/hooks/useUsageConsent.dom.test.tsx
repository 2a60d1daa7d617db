// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { FakeHost } from "../../host/fake";
import { freshPage } from "../../testing/page";
import { prefsFile, putPreferences } from "../../testing/shell";
import { consentNotRead, useUsageConsent } from "./useUsageConsent";

let host: FakeHost;
beforeEach(() => {
  host = freshPage();
});
const stored = () => JSON.parse((host.files.get(prefsFile) as string | undefined) ?? "{}").analyticsConsent;

describe("useUsageConsent", () => {
  it.each([
    ["stored true", { analyticsConsent: true }, true],
    ["stored false", { analyticsConsent: false }, false],
    ["not decided", {}, null],
  ])("reads the consent %s", async (_, prefs, expected) => {
    putPreferences(host, prefs);
    const { result } = renderHook(() => useUsageConsent());
    expect(result.current.consent).toBe(consentNotRead);
    await waitFor(() => expect(result.current.consent).toBe(expected));
  });

  it("counts a failed read as undecided", async () => {
    host.failures.set("store.get", "store down");
    const { result } = renderHook(() => useUsageConsent());
    await waitFor(() => expect(result.current.consent).toBeNull());
  });

  it("shows a decision and a change at once and stores them", async () => {
    const { result } = renderHook(() => useUsageConsent());
    await waitFor(() => expect(result.current.consent).toBeNull());
    act(() => result.current.decide(true));
    expect(result.current.consent).toBe(true);
    await waitFor(() => expect(stored()).toBe(true));
    act(() => result.current.change(false));
    expect(result.current.consent).toBe(false);
    await waitFor(() => expect(stored()).toBe(false));
  });
});
