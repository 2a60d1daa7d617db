// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import type { FakeHost } from "../../host/fake";
import { deferred, freshPage } from "../../testing/page";
import { useHostListener } from "./useHostListener";

let host: FakeHost;
beforeEach(() => {
  host = freshPage();
});
afterEach(() => vi.restoreAllMocks());

describe("useHostListener", () => {
  it("listens only inside the native window, and until unmounted", async () => {
    const heard: unknown[] = [];
    const register = () => host.listen("open-kestrel-file", (p) => heard.push(p));
    renderHook(() => useHostListener(register)).unmount();
    host.emit("open-kestrel-file", "/w/outside.kestrel");
    Object.assign(host, { inside: true });
    const { unmount } = renderHook(() => useHostListener(register));
    await vi.waitFor(() => {
      host.emit("open-kestrel-file", "/w/a.kestrel");
      expect(heard).toContain("/w/a.kestrel");
    });
    unmount();
    host.emit("open-kestrel-file", "/w/after.kestrel");
    expect(heard.filter((p) => p !== "/w/a.kestrel")).toEqual([]);
  });

  it("removes a listener whose registration ends after the unmount, and logs a failed registration", async () => {
    Object.assign(host, { inside: true });
    const late = deferred<() => void>();
    const stop = vi.fn();
    renderHook(() => useHostListener(() => late.promise)).unmount();
    late.resolve(stop);
    await vi.waitFor(() => expect(stop).toHaveBeenCalledTimes(1));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    renderHook(() => useHostListener(() => Promise.reject("no bridge")));
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith("Não foi possível escutar o programa nativo:", "no bridge"),
    );
  });
});
