import { afterEach, describe, expect, it, vi } from "vitest";
import { createFakeHost } from "./fake";
import { errorText, getHost, hasHost, HostError, HostMissingError, setHost } from "./index";

afterEach(() => {
  setHost(undefined);
  vi.unstubAllGlobals();
});

describe("getHost", () => {
  it("fails without the bridge and without an installed host, so nothing saves nowhere", () => {
    expect(hasHost()).toBe(false);
    expect(() => getHost()).toThrow(HostMissingError);
  });

  it("answers the native adapter when the window injected the bridge", async () => {
    const invoke = vi.fn(async () => true);
    vi.stubGlobal("window", { __KESTRELON__: { invoke, listen: () => 1, unlisten: () => {} } });
    expect(hasHost()).toBe(true);
    const host = getHost();
    expect(host.inside).toBe(true);
    expect(await host.fs.exists("/a")).toBe(true);
    expect(invoke).toHaveBeenCalledWith("plugin:fs|exists", { path: "/a" });
    expect(getHost()).toBe(host);
  });

  it("answers the host a test installed", () => {
    const fake = createFakeHost();
    setHost(fake);
    expect(hasHost()).toBe(true);
    expect(getHost()).toBe(fake);
  });
});

describe("errorText", () => {
  it("shows a refusal as the host's text alone, and other errors with their name", () => {
    expect(errorText(new HostError("plugin:fs|write_file", "disk full"))).toBe("disk full");
    expect(errorText(new TypeError("Load failed"))).toBe("TypeError: Load failed");
    expect(errorText("plain")).toBe("plain");
  });
});
