// @vitest-environment jsdom
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { FakeHost } from "../../host/fake";
import { freshPage } from "../../testing/page";
import { prefsFile } from "../../testing/shell";
import type { InstallableUpdate, UpdateInfo } from "../update";
import { useUpdateNotice, type UpdateChecks } from "./useUpdateNotice";

let host: FakeHost;
beforeEach(() => {
  host = freshPage();
});
afterEach(() => vi.restoreAllMocks());

const found: UpdateInfo = { version: "1.10.0", novidadesUrl: "https://kestrelon.invalid/novidades" };
const handle: InstallableUpdate = { version: "1.10.0", currentVersion: "1.9.0" };

function checks(answer: Promise<UpdateInfo | null>): UpdateChecks & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    check: (running) => {
      calls.push(`check ${running}`);
      return answer;
    },
    findInstallable: async () => {
      calls.push("installable");
      return handle;
    },
  };
}

describe("useUpdateNotice", () => {
  it("checks once per page load, then asks whether the updater can install the version found", async () => {
    const c = checks(Promise.resolve(found));
    const { result } = renderHook(() => useUpdateNotice(c), { wrapper: StrictMode });
    await waitFor(() => expect(result.current.installable).toEqual(handle));
    expect(result.current.update).toEqual(found);
    expect(c.calls).toEqual(["check 1.9.0", "installable"]);
  });

  it("puts the notice away on dismissal and stores the version", async () => {
    const { result } = renderHook(() => useUpdateNotice(checks(Promise.resolve(found))));
    await waitFor(() => expect(result.current.update).toEqual(found));
    act(() => result.current.dismiss());
    expect(result.current.update).toBeNull();
    await waitFor(() =>
      expect(JSON.parse(host.files.get(prefsFile) as string).updateNoticeDismissedVersion).toBe("1.10.0"),
    );
  });

  it("shows nothing without a newer version or when the check fails, asking the updater nothing", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    for (const makeAnswer of [async () => null, async () => Promise.reject(new Error("offline"))]) {
      const answer = makeAnswer();
      const c = checks(answer);
      const { result } = renderHook(() => useUpdateNotice(c));
      await act(() =>
        answer.then(
          () => undefined,
          () => undefined,
        ),
      );
      expect([result.current.update, result.current.installable, c.calls]).toEqual([null, null, ["check 1.9.0"]]);
    }
    await waitFor(() =>
      expect(warn).toHaveBeenCalledWith("Não foi possível verificar se há atualização:", expect.any(Error)),
    );
  });
});
