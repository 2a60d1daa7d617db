// The native adapter: the `Host` over the bridge that the window shell
// injects as `window.__KESTRELON__` before any page script runs.
//
// `nativeOperations.json` names, for every plugin operation of the page, the
// command the shell's plugins answer, the host commands the page invokes and
// the events it listens for, and which calls take the body road.
//
// The roads to the host all lead through the same gate there. Small calls
// are script messages: JSON both ways. Calls that carry or answer large
// texts and bytes (world files, books, images) carry their payload as a
// body: their texts cross once, as UTF-8, their bytes as they are, and the
// answer comes back as a text, bytes (a `Uint8Array`) or JSON. When the
// shell's web extension runs in the page's process, it gives the page
// `window.__KESTRELON_PAYLOAD__`, which hands the body to the host in shared
// memory; without it the body goes as a request to the page's own scheme. A
// refused call rejects with a HostError holding the host's text on every road.

import { asHostError } from "./hostError";
import { parseJsonText } from "./jsonText";
import operations from "./nativeOperations.json";
import type { Bytes, Host, StoreHandle, Unlisten } from "./types";

/** The bridge as the native shell injects it. */
export interface NativeBridge {
  invoke(command: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
}

/**
 * The payload road of the shell's web extension: the same call as a request
 * of the body road (`target` and the parts of its body), answered with the
 * value itself; a refusal rejects with the host's text. With `json`, a text
 * answer comes as the JSON value it holds (as `parseJsonText` reads it), and
 * a text that is not JSON rejects with the parser's SyntaxError.
 */
export type PayloadRoad = (target: string, parts: ArrayBufferView[], json?: boolean) => Promise<unknown>;

declare global {
  interface Window {
    __KESTRELON__?: NativeBridge;
    __KESTRELON_PAYLOAD__?: PayloadRoad;
  }
}

export type PluginOperation = keyof typeof operations.plugins;

/** The shell's command name of each plugin operation the page calls. */
export const pluginCommands: Readonly<Record<PluginOperation, string>> = operations.plugins;

/** The host's own commands that the page invokes. */
export const hostCommands: readonly string[] = operations.commands;

/** The host events the page listens for. */
export const hostEvents = operations.events;

/** The bridge, when the page runs inside the native window. */
export function nativeBridge(): NativeBridge | undefined {
  return typeof window !== "undefined" ? window.__KESTRELON__ : undefined;
}

/** A byte array as the host expects it in JSON: numbers 0-255. */
export function bytesToJson(data: Bytes): number[] {
  return Array.from(data);
}

/** The host's byte answers arrive as arrays of numbers. */
export function bytesFromJson(value: unknown): Bytes {
  if (value instanceof Uint8Array) return value;
  if (!Array.isArray(value)) throw new Error("resposta de bytes inválida");
  return Uint8Array.from(value as number[]);
}

/** The web extension's payload road, when it runs in the page's process. */
export function payloadRoad(): PayloadRoad | undefined {
  return typeof window !== "undefined" ? window.__KESTRELON_PAYLOAD__ : undefined;
}

/** Posts one call's body to the call path of the page's scheme (`target` is the command and query). */
export type BodyRoad = (target: string, body: Uint8Array<ArrayBuffer>) => Promise<Response>;

/** The call path of the page's own scheme, relative to the page. */
export const callPath = "/ipc/";

export const fetchRoad: BodyRoad = (target, body) => fetch(callPath + target, { method: "POST", body });

/** The calls that take the body road, by shell command name. */
const bodyCommands = new Set<string>(
  operations.bodyRoad.map((name) => (name in pluginCommands ? pluginCommands[name as PluginOperation] : name)),
);

const isBytes = (value: unknown): value is ArrayBufferView => ArrayBuffer.isView(value);
const pointerPart = (key: string) => key.replace(/~/g, "~0").replace(/\//g, "~1");

/** Each byte array of a call's arguments with its JSON pointer, in the order JSON text has them. */
function byteArrays(args: unknown): [string, ArrayBufferView][] {
  const found: [string, ArrayBufferView][] = [];
  const walk = (value: unknown, pointer: string) => {
    if (value === null || typeof value !== "object") return;
    if (isBytes(value)) found.push([pointer, value]);
    else if (Array.isArray(value)) value.forEach((v, i) => walk(v, `${pointer}/${i}`));
    else if (typeof (value as { toJSON?: unknown }).toJSON !== "function")
      for (const [k, v] of Object.entries(value)) walk(v, `${pointer}/${pointerPart(k)}`);
  };
  walk(args, "");
  return found;
}

/**
 * A call as the body road carries it: the arguments as JSON text in UTF-8,
 * with a null where each byte array stands, and the byte arrays after it;
 * the query names where each goes (JSON pointers) and how long it is.
 */
export function bodyRequest(command: string, args: unknown): { target: string; body: Uint8Array<ArrayBuffer> } {
  const found = byteArrays(args);
  const { target, parts } = partsOf(command, args, found);
  // A text alone is a body of its own; byte arrays are the caller's, and copied.
  if (found.length === 0) return { target, body: parts[0] as Uint8Array<ArrayBuffer> };
  return { target, body: copyOf(parts) };
}

/** The body of `bodyRequest` before it is joined: the parts, in order. */
export function bodyParts(command: string, args: unknown): { target: string; parts: ArrayBufferView[] } {
  return partsOf(command, args, byteArrays(args));
}

function partsOf(
  command: string,
  args: unknown,
  found: [string, ArrayBufferView][],
): { target: string; parts: ArrayBufferView[] } {
  const name = encodeURIComponent(command);
  if (found.length === 1 && found[0][0] === "") {
    const [, bytes] = found[0];
    return {
      target: `${name}?layout=${encodeURIComponent(JSON.stringify([0, ["", bytes.byteLength]]))}`,
      parts: [bytes],
    };
  }
  const text = new TextEncoder().encode(
    found.length === 0 ? JSON.stringify(args ?? {}) : JSON.stringify(args, (_k, v: unknown) => (isBytes(v) ? null : v)),
  );
  if (found.length === 0) return { target: name, parts: [text] };
  const layout = [text.byteLength, ...found.map(([pointer, bytes]) => [pointer, bytes.byteLength])];
  return {
    target: `${name}?layout=${encodeURIComponent(JSON.stringify(layout))}`,
    parts: [text, ...found.map(([, b]) => b)],
  };
}

function copyOf(parts: ArrayBufferView[]): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const p of parts) {
    out.set(new Uint8Array(p.buffer, p.byteOffset, p.byteLength), at);
    at += p.byteLength;
  }
  return out;
}

/** The host's answer on the body road: JSON, a text or bytes by its type; a refusal rejects with its text. */
export async function bodyAnswer(response: Response): Promise<unknown> {
  if (response.status !== 200) throw await response.text();
  const type = response.headers.get("Content-Type") ?? "";
  if (type.startsWith("application/octet-stream")) return new Uint8Array(await response.arrayBuffer());
  if (type.startsWith("text/plain")) return response.text();
  return JSON.parse(await response.text());
}

/** The arguments as the script-message road carries them: byte arrays inside as arrays of numbers. */
function withByteArrays(args: unknown): unknown {
  const found = byteArrays(args);
  if (found.length === 0 || (found.length === 1 && found[0][0] === "")) return args;
  const arrays = new Set(found.map(([, bytes]) => bytes));
  return JSON.parse(
    JSON.stringify(args, (_k, v: unknown) =>
      isBytes(v) && arrays.has(v) ? bytesToJson(new Uint8Array(v.buffer, v.byteOffset, v.byteLength)) : v,
    ),
  );
}

/**
 * The host over this bridge. Calls with large payloads take the payload road
 * when there is one (`payload`: the web extension's, when it runs; null for
 * none), else the body road (`road`).
 */
export function createNativeHost(
  bridge: NativeBridge,
  road: BodyRoad = fetchRoad,
  payload: PayloadRoad | null = payloadRoad() ?? null,
): Host {
  let answered = false;
  // With `json`, a text answer is wanted as the JSON it holds: the payload
  // road parses it from a text the engine reads fastest, the others here.
  const carry = (command: string, args: unknown, json: boolean): Promise<unknown> => {
    const parsed = (answer: unknown) => (json && typeof answer === "string" ? parseJsonText(answer) : answer);
    if (bodyCommands.has(command)) {
      if (payload) {
        const { target, parts } = bodyParts(command, args);
        return json ? payload(target, parts, true) : payload(target, parts);
      }
      const { target, body } = bodyRequest(command, args);
      return road(target, body).then(bodyAnswer).then(parsed);
    }
    return bridge.invoke(command, withByteArrays(args)).then(parsed);
  };
  const send = (command: string, args: unknown, json = false) =>
    carry(command, args, json)
      .catch((reason: unknown) => {
        throw asHostError(command, reason);
      })
      .finally(() => {
        // The first answered call is marked for the start-up benchmark.
        if (!answered) {
          answered = true;
          performance.mark("kestrelon:first-host-answer");
        }
      });
  const call = <T>(op: PluginOperation, args: Record<string, unknown> = {}) =>
    send(pluginCommands[op], args) as Promise<T>;

  const listen = async <T>(event: string, handler: (payload: T) => void): Promise<Unlisten> => {
    const id = bridge.listen(event, handler as (payload: unknown) => void);
    return () => bridge.unlisten(id);
  };

  const storeHandle = (rid: number): StoreHandle => ({
    get: async <T>(key: string) => {
      const [value, exists] = await call<[unknown, boolean]>("store.get", { rid, key });
      return exists ? (value as T) : undefined;
    },
    set: (key, value) => call("store.set", { rid, key, value }),
    has: (key) => call("store.has", { rid, key }),
    delete: (key) => call("store.delete", { rid, key }),
    keys: () => call("store.keys", { rid }),
    clear: () => call("store.clear", { rid }),
    save: () => call("store.save", { rid }),
    reload: () => call("store.reload", { rid }),
  });

  return {
    inside: true,
    invoke: <T>(command: string, args: Record<string, unknown> = {}) => send(command, args) as Promise<T>,
    listen,
    fs: {
      exists: (path) => call("fs.exists", { path }),
      mkdir: (path, options) => call("fs.mkdir", { path, recursive: options?.recursive ?? false }),
      readTextFile: (path) => call("fs.readTextFile", { path }),
      readJsonFile: (path) => send(pluginCommands["fs.readTextFile"], { path }, true),
      readFile: async (path) => bytesFromJson(await call("fs.readFile", { path })),
      // The text crosses as its UTF-8 bytes.
      writeTextFile: (path, text) => call("fs.writeTextFile", { path, text: new TextEncoder().encode(text) }),
      writeFile: (path, data) => call("fs.writeFile", { path, data }),
      remove: (path, options) => call("fs.remove", { path, recursive: options?.recursive ?? false }),
    },
    dialog: {
      message: (text, options) =>
        call("dialog.message", { message: text, title: options?.title ?? null, kind: options?.kind ?? "info" }),
      open: (options = {}) => call("dialog.open", { ...options }),
      save: (options = {}) => call("dialog.save", { ...options }),
    },
    store: {
      load: async (name) => storeHandle(await call<number>("store.load", { path: name })),
    },
    path: {
      appDataDir: () => call("path.appDataDir", { directory: "AppData" }),
      join: (...parts) => call("path.join", { paths: parts }),
    },
    window: {
      onCloseRequested: async (handler) => {
        // While the page listens for this event, the shell holds the
        // user's close request and leaves the decision to the page.
        return listen<null>(hostEvents["window.closeRequested"], async () => {
          let prevented = false;
          await handler({ preventDefault: () => (prevented = true) });
          if (!prevented) await call("window.destroy");
        });
      },
      destroy: () => call("window.destroy"),
    },
    opener: {
      openUrl: (url) => call("opener.openUrl", { url }),
    },
    process: {
      relaunch: () => call("process.relaunch"),
    },
    updater: {
      check: () => call("updater.check"),
      downloadAndInstall: async (onProgress) => {
        let unlisten: Unlisten | undefined;
        if (onProgress) {
          unlisten = await listen<{ downloaded: number; total: number | null }>(hostEvents["updater.progress"], (p) =>
            onProgress(p.downloaded, p.total),
          );
        }
        try {
          await call("updater.downloadAndInstall");
        } finally {
          unlisten?.();
        }
      },
    },
    app: {
      getVersion: () => call("app.getVersion"),
    },
  };
}
