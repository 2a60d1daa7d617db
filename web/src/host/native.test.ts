import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { HostError } from "./hostError";
import {
  bodyRequest,
  createNativeHost,
  hostCommands,
  hostEvents,
  pluginCommands,
  type BodyRoad,
  type NativeBridge,
  type PayloadRoad,
} from "./native";
import type { Host } from "./types";

/** The call a body-road request stands for, read back as the host reads it: bytes in place of their nulls. */
function readRequest(target: string, body: Uint8Array): { command: string; args: unknown } {
  const [name, query] = target.split("?");
  const command = decodeURIComponent(name);
  if (!query) return { command, args: body.length ? JSON.parse(new TextDecoder().decode(body)) : {} };
  const [textLength, ...parts] = JSON.parse(decodeURIComponent(query.replace(/^layout=/, ""))) as [
    number,
    ...[string, number][],
  ];
  const args = textLength ? JSON.parse(new TextDecoder().decode(body.subarray(0, textLength))) : {};
  let at = textLength;
  for (const [pointer, length] of parts) {
    const keys = pointer
      .split("/")
      .slice(1)
      .map((k) => k.replace(/~1/g, "/").replace(/~0/g, "~"));
    let holder = args;
    for (const k of keys.slice(0, -1)) holder = holder[k];
    holder[keys.at(-1) as string] = body.slice(at, at + length);
    at += length;
  }
  return { command, args };
}

/** The host's answer on the body road, as the shell sends it. */
function bodyResponse(answer: unknown): Response {
  if (answer instanceof Error)
    return new Response(answer.message, { status: 400, headers: { "Content-Type": "text/plain; charset=utf-8" } });
  if (answer instanceof Uint8Array)
    return new Response(answer.slice(), { headers: { "Content-Type": "application/octet-stream" } });
  if (typeof answer === "string")
    return new Response(answer, { headers: { "Content-Type": "text/plain; charset=utf-8" } });
  return new Response(JSON.stringify(answer ?? null), { headers: { "Content-Type": "application/json" } });
}

/** A bridge and a body road that record every call and answer from `answers` by command name. */
function recordingBridge(answers: Record<string, unknown> = {}) {
  const calls: { command: string; args: unknown; road: "message" | "body" }[] = [];
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let nextId = 1;
  const bridge: NativeBridge = {
    invoke: async (command, args) => {
      calls.push({ command, args, road: "message" });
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
  const road: BodyRoad = async (target, body) => {
    const call = readRequest(target, body);
    calls.push({ ...call, road: "body" });
    return bodyResponse(answers[call.command]);
  };
  const host = () => createNativeHost(bridge, road);
  return { bridge, road, host, calls, listeners, emit };
}

const store = async (host: Host) => host.store.load("preferences.json");

const utf8 = (text: string) => new TextEncoder().encode(text);

const operationCases: [string, (host: Host) => Promise<unknown>, string, unknown][] = [
  ["fs.exists", (h) => h.fs.exists("/a"), "plugin:fs|exists", { path: "/a" }],
  ["fs.mkdir", (h) => h.fs.mkdir("/a", { recursive: true }), "plugin:fs|mkdir", { path: "/a", recursive: true }],
  ["fs.readTextFile", (h) => h.fs.readTextFile("/a"), "plugin:fs|read_text_file", { path: "/a" }],
  ["fs.readJsonFile", (h) => h.fs.readJsonFile("/a"), "plugin:fs|read_text_file", { path: "/a" }],
  ["fs.readFile", (h) => h.fs.readFile("/a"), "plugin:fs|read_file", { path: "/a" }],
  [
    "fs.writeTextFile",
    (h) => h.fs.writeTextFile("/a", "ç"),
    "plugin:fs|write_text_file",
    { path: "/a", text: utf8("ç") },
  ],
  [
    "fs.writeFile",
    (h) => h.fs.writeFile("/a", Uint8Array.of(0, 255)),
    "plugin:fs|write_file",
    { path: "/a", data: Uint8Array.of(0, 255) },
  ],
  ["fs.remove", (h) => h.fs.remove("/a"), "plugin:fs|remove", { path: "/a", recursive: false }],
  [
    "dialog.message",
    (h) => h.dialog.message("T", { title: "Erro", kind: "error" }),
    "plugin:dialog|message",
    { message: "T", title: "Erro", kind: "error" },
  ],
  [
    "dialog.message, plain",
    (h) => h.dialog.message("T"),
    "plugin:dialog|message",
    { message: "T", title: null, kind: "info" },
  ],
  ["dialog.open", (h) => h.dialog.open({ title: "x" }), "plugin:dialog|open", { title: "x" }],
  [
    "dialog.save",
    (h) => h.dialog.save({ defaultPath: "a.kestrel" }),
    "plugin:dialog|save",
    { defaultPath: "a.kestrel" },
  ],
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
  [
    "opener.openUrl",
    (h) => h.opener.openUrl("https://x.invalid"),
    "plugin:opener|open_url",
    { url: "https://x.invalid" },
  ],
  ["process.relaunch", (h) => h.process.relaunch(), "plugin:process|restart", {}],
  ["updater.check", (h) => h.updater.check(), "plugin:updater|check", {}],
  ["updater.downloadAndInstall", (h) => h.updater.downloadAndInstall(), "plugin:updater|download_and_install", {}],
  ["app.getVersion", (h) => h.app.getVersion(), "plugin:app|version", {}],
  ["a host command", (h) => h.invoke("build_zip", { entries: [] }), "build_zip", { entries: [] }],
];

describe("the native adapter", () => {
  it.each(operationCases)("carries %s to the shell's command", async (_name, run, command, args) => {
    const { host, calls } = recordingBridge({
      "plugin:store|load": 7,
      "plugin:store|get": [null, false],
      "plugin:fs|read_file": Uint8Array.of(1, 2),
    });
    await run(host());
    expect(calls.at(-1)).toMatchObject({ command, args });
  });

  it("sends files, books and images by the body road and every other call as a script message", async () => {
    const { host, calls } = recordingBridge({
      "plugin:store|load": 7,
      "plugin:store|get": [null, false],
      "plugin:fs|read_file": Uint8Array.of(1),
    });
    for (const [, run] of operationCases) await run(host());
    const byBody = new Set(calls.filter((c) => c.road === "body").map((c) => c.command));
    expect([...byBody].sort()).toEqual([
      "build_zip",
      "plugin:fs|read_file",
      "plugin:fs|read_text_file",
      "plugin:fs|write_file",
      "plugin:fs|write_text_file",
    ]);
    await host().invoke("build_pdf", { spec: {} });
    await host().invoke("export_epub", { title: "T" });
    expect(calls.slice(-2).map((c) => c.road)).toEqual(["body", "body"]);
  });

  it("takes the payload road when there is one, with the body in its parts and the answer or refusal as it comes", async () => {
    const { bridge, road, calls } = recordingBridge({ "plugin:store|load": 7 });
    const carried: { command: string; args: unknown; parts: number; json?: boolean }[] = [];
    const payload: PayloadRoad = async (target, parts, json) => {
      const joined = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
      let at = 0;
      for (const p of parts) {
        joined.set(new Uint8Array(p.buffer, p.byteOffset, p.byteLength), at);
        at += p.byteLength;
      }
      const call = readRequest(target, joined);
      carried.push({ ...call, parts: parts.length, ...(json !== undefined && { json }) });
      if (call.command === "plugin:fs|read_text_file") return json ? { parsed: "texto" } : "texto";
      if (call.command === "plugin:fs|read_file") return Uint8Array.of(9);
      throw "forbidden path: /b";
    };
    const host = createNativeHost(bridge, road, payload);
    const data = Uint8Array.of(1, 2, 3, 4).subarray(1, 3);
    expect(await host.fs.readTextFile("/a")).toBe("texto");
    // A text wanted as JSON is parsed on the far side of the road.
    expect(await host.fs.readJsonFile("/a")).toEqual({ parsed: "texto" });
    expect(await host.fs.readFile("/a")).toEqual(Uint8Array.of(9));
    await expect(host.fs.writeFile("/b", data)).rejects.toEqual(
      new HostError("plugin:fs|write_file", "forbidden path: /b"),
    );
    expect(carried).toEqual([
      { command: "plugin:fs|read_text_file", args: { path: "/a" }, parts: 1 },
      { command: "plugin:fs|read_text_file", args: { path: "/a" }, parts: 1, json: true },
      { command: "plugin:fs|read_file", args: { path: "/a" }, parts: 1 },
      // The byte array goes as its own part, not copied into one body.
      { command: "plugin:fs|write_file", args: { path: "/b", data: Uint8Array.of(2, 3) }, parts: 2 },
    ]);
    // Small calls stay script messages.
    await host.store.load("preferences.json");
    expect(calls).toEqual([{ command: "plugin:store|load", args: { path: "preferences.json" }, road: "message" }]);
  });

  it("puts byte arrays anywhere in the arguments after the text, and as numbers on the script-message road", async () => {
    const args = {
      title: "Saga / ~ ç",
      coverPng: Uint8Array.of(137, 80, 78, 71),
      resources: [{ name: "a/b~c", bytes: new Uint8Array(new Uint8Array([9, 1, 2, 3]).buffer, 1, 2) }],
      keys: { "x/y": new Uint8Array(0) },
    };
    const { target, body } = bodyRequest("export_epub", args);
    expect(target.startsWith("export_epub?layout=")).toBe(true);
    expect(JSON.parse(decodeURIComponent(target.split("=")[1]))).toEqual([
      expect.any(Number),
      ["/coverPng", 4],
      ["/resources/0/bytes", 2],
      ["/keys/x~1y", 0],
    ]);
    expect(readRequest(target, body)).toEqual({ command: "export_epub", args });
    expect(
      readRequest(...(Object.values(bodyRequest("plugin:fs|exists", { path: "/a" })) as [string, Uint8Array])),
    ).toEqual({
      command: "plugin:fs|exists",
      args: { path: "/a" },
    });

    const { host, calls } = recordingBridge({ "plugin:store|load": 7 });
    await host()
      .store.load("p.json")
      .then((h) => h.set("k", { png: Uint8Array.of(1, 2), at: "x" }));
    expect(calls.at(-1)).toEqual({
      command: "plugin:store|set",
      args: { rid: 7, key: "k", value: { png: [1, 2], at: "x" } },
      road: "message",
    });
  });

  it("has a case above for every plugin operation it names", () => {
    const tried = new Set(operationCases.map(([, , command]) => command));
    expect(Object.values(pluginCommands).filter((command) => !tried.has(command))).toEqual([]);
  });

  it("turns the shell's answers into the page's values", async () => {
    const { host: make } = recordingBridge({
      "plugin:fs|read_file": Uint8Array.of(0, 128, 255),
      "plugin:fs|read_text_file": "ação\n{}",
      build_pdf: Uint8Array.of(37, 80),
      build_zip: [80, 75],
      "plugin:store|load": 3,
      "plugin:store|get": [{ a: 1 }, true],
    });
    const host = make();
    expect(await host.fs.readFile("/a")).toEqual(Uint8Array.of(0, 128, 255));
    expect(await host.fs.readTextFile("/a")).toBe("ação\n{}");
    expect(await host.invoke("build_pdf", { spec: {} })).toEqual(Uint8Array.of(37, 80));
    expect(await host.invoke("build_zip", { entries: [] })).toEqual([80, 75]);
    const handle = await host.store.load("p.json");
    expect(await handle.get("k")).toEqual({ a: 1 });
    const { bridge: empty } = recordingBridge({ "plugin:store|load": 3, "plugin:store|get": [null, false] });
    expect(await (await createNativeHost(empty).store.load("p.json")).get("k")).toBeUndefined();
  });

  it("rejects with the command and the shell's error text on either road", async () => {
    const { host } = recordingBridge({
      "plugin:fs|read_text_file": new Error("forbidden path: /etc/passwd"),
      "plugin:fs|exists": new Error("forbidden path: /etc"),
    });
    const refused = new HostError("plugin:fs|read_text_file", "forbidden path: /etc/passwd");
    await expect(host().fs.readTextFile("/etc/passwd")).rejects.toEqual(refused);
    await expect(host().fs.readJsonFile("/etc/passwd")).rejects.toEqual(refused);
    await expect(host().fs.exists("/etc")).rejects.toEqual(new HostError("plugin:fs|exists", "forbidden path: /etc"));
  });

  it("reads a file's text as JSON on the body road, less a byte-order mark, and refuses a text that is not JSON with a SyntaxError", async () => {
    const read = (text: string) => recordingBridge({ "plugin:fs|read_text_file": text }).host().fs.readJsonFile("/a");
    expect(await read('\uFEFF{"a":"ação","b":[1]}')).toEqual({ a: "ação", b: [1] });
    await expect(read('{"a":')).rejects.toBeInstanceOf(SyntaxError);
    await expect(read("")).rejects.toBeInstanceOf(SyntaxError);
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
    expect(calls).toEqual([{ command: "plugin:window|destroy", args: {}, road: "message" }]);
    unlisten();
    expect(listeners.size).toBe(0);
  });

  it("reports the download's progress and stops listening when it ends, failed or not", async () => {
    const { bridge, listeners, emit } = recordingBridge({
      "plugin:updater|download_and_install": new Error("signature"),
    });
    const seen: [number, number | null][] = [];
    const install = createNativeHost(bridge).updater.downloadAndInstall((d, t) => seen.push([d, t]));
    await Promise.resolve();
    await emit(hostEvents["updater.progress"], { downloaded: 10, total: null });
    await expect(install).rejects.toEqual(new HostError("plugin:updater|download_and_install", "signature"));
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
