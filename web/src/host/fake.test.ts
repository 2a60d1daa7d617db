import { describe, expect, it } from "vitest";
import { createFakeHost, type FakeHost } from "./fake";
import { HostError } from "./hostError";

type Listen = (host: FakeHost, handler: () => void) => Promise<() => void>;

describe("the fake host's listeners", () => {
  // React runs an effect, its clean-up and the effect again with the same
  // callback: the second registration must outlive the first one's stop, as
  // it does on the bridge.
  it.each<[string, Listen, (host: FakeHost) => Promise<unknown>]>([
    [
      "host events",
      (host, handler) => host.listen("open-kestrel-file", handler),
      async (host) => host.emit("open-kestrel-file", "/a.kestrel"),
    ],
    ["close requests", (host, handler) => host.window.onCloseRequested(handler), (host) => host.requestClose()],
  ])("keep one registration of %s per listen, however often the handler listens", async (_, listen, fire) => {
    const host = createFakeHost();
    let calls = 0;
    const handler = () => void calls++;
    const first = await listen(host, handler);
    const second = await listen(host, handler);
    first();
    await fire(host);
    expect(calls).toBe(1);
    second();
    await fire(host);
    expect(calls).toBe(1);
  });
});

describe("the fake host's refusals", () => {
  it("reject as the native adapter's do: a HostError with the shell's command and the text", async () => {
    const host = createFakeHost({ commands: { build_pdf: () => Promise.reject("página sem dimensão") } });
    host.failures.set("fs.writeFile", "disk full");
    await expect(host.fs.writeFile("/a", Uint8Array.of(1))).rejects.toEqual(
      new HostError("plugin:fs|write_file", "disk full"),
    );
    await expect(host.fs.readTextFile("/none")).rejects.toBeInstanceOf(HostError);
    await expect(host.invoke("build_pdf")).rejects.toEqual(new HostError("build_pdf", "página sem dimensão"));
    await expect(host.invoke("unknown")).rejects.toEqual(new HostError("unknown", "Command unknown not found"));
  });
});
