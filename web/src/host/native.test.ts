import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { createNativeHost, hostCommands, hostEvents, pluginCommands, type NativeBridge } from "./native";
import type { Host } from "./types";

/** A bridge that records every call and answers from `answers` by command name. */
function recordingBridge(answers: Record<string, unknown> = {}) {
  const calls: { command: string; args: unknown }[] = [];
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;
  const bridge: NativeBridge = {
    invoke: async (command, args) => {
      calls.push({ command, args });
      const answer = answers[command];
      if (answer instanceof Error) throw answer.message;
      return answer;
    },
    listen: (event, handler) => {
      listeners.set(nextId, { event, handler });
      return nextId++;
    },
    unlisten: (id) => void listeners.delete(id),
  };
  const emit = async (event: string, payload: unknown) => {
    for (const l of [...listeners.values()]) if (l.event === event) await l.handler(payload);
  };
  return { bridge, calls, listeners, emit };
}

const store = async (host: Host) => host.store.load("preferences.json");

const operationCases: [string, (host: Host) => Promise<unknown>, string, unknown][] = [
  ["fs.exists", (h) => h.fs.exists("/a"), "plugin:fs|exists", { path: "/a" }],
  ["fs.mkdir", (h) => h.fs.mkdir("/a", { recursive: true }), "plugin:fs|mkdir", { path: "/a", recursive: true }],
  ["fs.readTextFile", (h) => h.fs.readTextFile("/a"), "plugin:fs|read_text_file", { path: "/a" }],
  ["fs.readFile", (h) => h.fs.readFile("/a"), "plugin:fs|read_file", { path: "/a" }],
  ["fs.writeTextFile", (h) => h.fs.writeTextFile("/a", "ç"), "plugin:fs|write_text_file", { path: "/a", text: "ç" }],
  ["fs.writeFile", (h) => h.fs.writeFile("/a", Uint8Array.of(0, 255)), "plugin:fs|write_file", { path: "/a", data: [0, 255] }],
  ["fs.remove", (h) => h.fs.remove("/a"), "plugin:fs|remove", { path: "/a", recursive: false }],
  ["dialog.message", (h) => h.dialog.message("T", { title: "Erro", kind: "error" }), "plugin:dialog|message", { message: "T", title: "Erro", kind: "error" }],
  ["dialog.message, plain", (h) => h.dialog.message("T"), "plugin:dialog|message", { message: "T", title: null, kind: "info" }],
  ["dialog.open", (h) => h.dialog.open({ title: "x" }), "plugin:dialog|open", { title: "x" }],
  ["dialog.save", (h) => h.dialog.save({ defaultPath: "a.kestrel" }), "plugin:dialog|save", { defaultPath: "a.kestrel" }],
  ["store.load", (h) => store(h), "plugin:store|load", { path: "preferences.json" }],
  ["store.get", async (h) => (await store(h)).get("k"), "plugin:store|get", { rid: 7, key: "k" }],
  ["store.set", async (h) => (await store(h)).set("k", [1]), "plugin:store|set", { rid: 7, key: "k", value: [1] }],
  ["store.has", async (h) => (await store(h)).has("k"), "plugin:store|has", { rid: 7, key: "k" }],
  ["store.delete", async (h) => (await store(h)).delete("k"), "plugin:store|delete", { rid: 7, key: "k" }],
  ["store.keys", async (h) => (await store(h)).keys(), "plugin:store|keys", { rid: 7 }],
  ["store.clear", async (h) => (await store(h)).clear(), "plugin:store|clear", { rid: 7 }],
  ["store.save", async (h) => (await store(h)).save(), "plugin:store|save", { rid: 7 }],
  ["store.reload", async (h) => (await store(h)).reload(), "plugin:store|reload", { rid: 7 }],
  ["path.appDataDir", (h) => h.path.appDataDir(), "plugin:path|resolve_directory", { directory: "AppData" }],
  ["path.join", (h) => h.path.join("/a", "b"), "plugin:path|join", { paths: ["/a", "b"] }],
  ["window.destroy", (h) => h.window.destroy(), "plugin:window|destroy", {}],
  ["opener.openUrl", (h) => h.opener.openUrl("https://x.invalid"), "plugin:opener|open_url", { url: "https://x.invalid" }],
  ["process.relaunch", (h) => h.process.relaunch(), "plugin:process|restart", {}],
  ["updater.check", (h) => h.updater.check(), "plugin:updater|check", {}],
  ["updater.downloadAndInstall", (h) => h.updater.downloadAndInstall(), "plugin:updater|download_and_install", {}],
  ["app.getVersion", (h) => h.app.getVersion(), "plugin:app|version", {}],
  ["a host command", (h) => h.invoke("build_zip", { entries: [] }), "build_zip", { entries: [] }],
];

describe("the native adapter", () => {
  it.each(operationCases)("carries %s to the shell's command", async (_name, run, command, args) => {
    const { bridge, calls } = recordingBridge({
      "plugin:store|load": 7,
      "plugin:store|get": [null, false],
      "plugin:fs|read_file": [1, 2],
    });
    await run(createNativeHost(bridge));
    expect(calls.at(-1)).toEqual({ command, args });
  });

  it("has a case above for every plugin operation it names", () => {
    const tried = new Set(operationCases.map(([, , command]) => command));
    expect(Object.values(pluginCommands).filter((command) => !tried.has(command))).toEqual([]);
  });

  it("turns the shell's answers into the page's values", async () => {
    const { bridge } = recordingBridge({
      "plugin:fs|read_file": [0, 128, 255],
      "plugin:store|load": 3,
      "plugin:store|get": [{ a: 1 }, true],
    });
    const host = createNativeHost(bridge);
    expect(await host.fs.readFile("/a")).toEqual(Uint8Array.of(0, 128, 255));
    const handle = await host.store.load("p.json");
    expect(await handle.get("k")).toEqual({ a: 1 });
    const { bridge: empty } = recordingBridge({ "plugin:store|load": 3, "plugin:store|get": [null, false] });
    expect(await (await createNativeHost(empty).store.load("p.json")).get("k")).toBeUndefined();
  });

  it("rejects with the shell's error text", async () => {
    const { bridge } = recordingBridge({ "plugin:fs|read_text_file": new Error("forbidden path: /etc/passwd") });
    await expect(createNativeHost(bridge).fs.readTextFile("/etc/passwd")).rejects.toBe("forbidden path: /etc/passwd");
  });

  it("closes the window after a close request unless the page holds it", async () => {
    const { bridge, calls, listeners, emit } = recordingBridge();
    const host = createNativeHost(bridge);
    let hold = true;
    const unlisten = await host.window.onCloseRequested((event) => {
      if (hold) event.preventDefault();
    });
    await emit(hostEvents["window.closeRequested"], null);
    expect(calls).toEqual([]);
    hold = false;
    await emit(hostEvents["window.closeRequested"], null);
    expect(calls).toEqual([{ command: "plugin:window|destroy", args: {} }]);
    unlisten();
    expect(listeners.size).toBe(0);
  });

  it("reports the download's progress and stops listening when it ends, failed or not", async () => {
    const { bridge, listeners, emit } = recordingBridge({ "plugin:updater|download_and_install": new Error("signature") });
    const seen: [number, number | null][] = [];
    const install = createNativeHost(bridge).updater.downloadAndInstall((d, t) => seen.push([d, t]));
    await Promise.resolve();
    await emit(hostEvents["updater.progress"], { downloaded: 10, total: null });
    await expect(install).rejects.toBe("signature");
    expect(seen).toEqual([[10, null]]);
    expect(listeners.size).toBe(0);
  });
});

describe("the host commands the page invokes", () => {
  it("are every command named in an invoke call of the page", () => {
    const src = path.resolve(__dirname, "..");
    const files = (dir: string): string[] =>
      fs.readdirSync(dir, { withFileTypes: true }).flatMap((d) => {
        const full = path.join(dir, d.name);
        if (d.isDirectory()) return files(full);
        return /\.tsx?$/.test(d.name) && !/\.test\.tsx?$/.test(d.name) ? [full] : [];
      });
    const invoked = new Set<string>();
    for (const file of files(src)) {
      for (const m of fs.readFileSync(file, "utf8").matchAll(/\.invoke(?:<[^>]*>)?\(\s*"([^"]+)"/g)) invoked.add(m[1]);
    }
    expect([...invoked].sort()).toEqual([...hostCommands].sort());
  });
});
