// @vitest-environment jsdom
// The start-up's calls begin before the root renders; the root, in strict
// mode (effects twice), takes them over without running them again.
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import type { FakeHost } from "../host/fake";
import { i18nStore } from "../i18n";
import { kestrelStore } from "../store/kestrelStore";
import { freshPage, openWorld, dismissOpenConfirm } from "../testing/page";
import { buildWorld } from "../testing/world";
import { currentConfirmRequest } from "../ui/dialogs";
import { App } from "./App";
import { beginLaunch } from "./launch";
import { actInside, autosaveFile, putAutosave, putPreferences, putWorldFile } from "../testing/shell";

let host: FakeHost;
const last = "/docs/last.kestrel";
const handed = "/docs/handed.kestrel";
const savedAt = "2024-05-01T10:00:00.000Z";

beforeEach(() => {
  host = freshPage();
  // As when the page loads: no language chosen yet.
  i18nStore.setState({ chosen: false });
  vi.spyOn(console, "warn").mockImplementation(() => {});
  // jsdom has no media queries: a wide window.
  vi.stubGlobal("matchMedia", (media: string) => ({
    matches: false,
    media,
    addEventListener() {},
    removeEventListener() {},
  }));
});
afterEach(() => {
  cleanup();
  dismissOpenConfirm();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const renderRoot = (launch: ReturnType<typeof beginLaunch>) =>
  render(
    <StrictMode>
      <App launch={launch} />
    </StrictMode>,
  );
const asked = (command: string) => host.invocations.filter((i) => i.command === command).length;
const dialogs = () => [...document.querySelectorAll("[role=dialog]")].map((d) => d.getAttribute("aria-label"));

describe("the start-up begun before the root renders", () => {
  it("opens the pending file without waiting for React, and the shell shows it; the file is asked for once", async () => {
    await putWorldFile(handed, buildWorld({ name: "Entregue", updatedAt: savedAt }));
    await putWorldFile(last, buildWorld({ name: "Anterior", updatedAt: savedAt }));
    putPreferences(host, { analyticsConsent: false, onboardingSeen: true, lastOpenedFile: last });
    actInside(host, handed);
    const launch = beginLaunch();
    await launch.files;
    expect(kestrelStore.getState().filePath).toBe(handed);
    renderRoot(launch);
    await waitFor(() => expect(document.querySelector(".app-shell")?.textContent).toContain("Entregue"));
    expect(asked("take_pending_file")).toBe(1);
    expect(kestrelStore.getState().filePath).toBe(handed);
  });

  it("asks the recovery question once, in the stored language, when the shell comes; yes restores the copy", async () => {
    const saved = buildWorld({ name: "Saga", updatedAt: savedAt });
    await putWorldFile(last, saved);
    putAutosave(host, { ...saved, name: "Saga (mais nova)", updatedAt: "2024-05-01T12:00:00.000Z" });
    putPreferences(host, { analyticsConsent: false, onboardingSeen: true, lastOpenedFile: last, locale: "en" });
    actInside(host);
    const launch = beginLaunch();
    // The question waits for the shell, which is not there yet.
    await vi.waitFor(() => expect(currentConfirmRequest()?.title).toBe("Recover unsaved changes"));
    renderRoot(launch);
    await waitFor(() => expect(dialogs()).toEqual(["Recover unsaved changes"]));
    fireEvent.click(document.querySelector(".confirm-dialog-actions .form-button-danger")!);
    await launch.files;
    expect(openWorld().name).toBe("Saga (mais nova)");
    expect(kestrelStore.getState()).toMatchObject({ filePath: last, isDirty: true });
    expect(host.files.has(autosaveFile)).toBe(true);
    await waitFor(() => expect(dialogs()).toEqual([]));
    expect(asked("take_pending_file")).toBe(1);
  });
});
