import { describe, expect, it } from "vitest";
import { createFakeHost, type FakeHost } from "./fake";

type Listen = (host: FakeHost, handler: () => void) => Promise<() => void>;

describe("the fake host's listeners", () => {
  // React runs an effect, its clean-up and the effect again with the same
  // callback: the second registration must outlive the first one's stop, as
  // it does on the bridge.
  it.each<[string, Listen, (host: FakeHost) => Promise<unknown>]>([
    ["host events", (host, handler) => host.listen("open-kestrel-file", handler), async (host) => host.emit("open-kestrel-file", "/a.kestrel")],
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
