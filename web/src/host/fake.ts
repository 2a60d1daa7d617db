// The in-memory fake of the host, for unit tests and for the browser-test
// pages. The built page never loads it: inside the product `getHost()`
// answers the native adapter or fails.

import { asHostError, HostError } from "./hostError";
import { parseJsonText } from "./jsonText";
import { pluginCommands, type PluginOperation } from "./native";
import type {
  Bytes,
  CloseRequest,
  Host,
  MessageOptions,
  OpenDialogOptions,
  SaveDialogOptions,
  StoreHandle,
} from "./types";

export interface FakeHostOptions {
  appDataDir?: string;
  files?: Record<string, string | Bytes>;
  commands?: Record<string, (args: Record<string, unknown>) => unknown>;
}

export interface FakeHost extends Host {
  /** Files by absolute path. */
  files: Map<string, string | Bytes>;
  folders: Set<string>;
  /** Answers for the next dialogs, taken in order; null means cancelled. */
  openAnswers: (string | null)[];
  saveAnswers: (string | null)[];
  messages: { text: string; options?: MessageOptions }[];
  dialogCalls: { kind: "open" | "save"; options: OpenDialogOptions | SaveDialogOptions }[];
  openedUrls: string[];
  destroyed: boolean;
  commands: Map<string, (args: Record<string, unknown>) => unknown>;
  invocations: { command: string; args: Record<string, unknown> }[];
  /** Makes the next operations of one kind (as "fs.writeFile") fail with the text, as a HostError. */
  failures: Map<string, string>;
  /** A file's content read as UTF-8 text, however it was written; undefined when there is none. */
  fileText(path: string): string | undefined;
  emit(event: string, payload: unknown): void;
  /** Simulates the user asking to close the window; true when it closed. */
  requestClose(): Promise<boolean>;
}

function joinPath(...parts: string[]): string {
  return parts
    .filter((p) => p.length > 0)
    .join("/")
    .replace(/\/+/g, "/");
}

export function createFakeHost(options: FakeHostOptions = {}): FakeHost {
  const appData = options.appDataDir ?? "/home/user/.local/share/dev.qorv.kestrelon";
  const files = new Map<string, string | Bytes>(Object.entries(options.files ?? {}));
  const folders = new Set<string>([appData.replace(/\/[^/]+$/, "")]);
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const stores = new Map<string, Map<string, unknown>>();
  const closeHandlers = new Set<(event: CloseRequest) => void | Promise<void>>();
  const commands = new Map(Object.entries(options.commands ?? {}));

  // Refusals as the native adapter gives them: the shell's command and the text.
  const refusal = (op: PluginOperation, text: string) => new HostError(pluginCommands[op], text);
  const fail = (op: PluginOperation) => {
    const text = host.failures.get(op);
    if (text !== undefined) {
      host.failures.delete(op);
      throw refusal(op, text);
    }
  };
  const parentOf = (path: string) => path.replace(/\/[^/]*$/, "") || "/";
  const asText = (v: string | Bytes) => (typeof v === "string" ? v : new TextDecoder().decode(v));
  const asBytes = (v: string | Bytes) => (typeof v === "string" ? new TextEncoder().encode(v) : v);
  const missing = (op: PluginOperation, path: string) =>
    refusal(op, `failed to open file at path: ${path} with error: No such file or directory (os error 2)`);

  const storeHandle = (name: string): StoreHandle => {
    const path = name.startsWith("/") ? name : joinPath(appData, name);
    let data = stores.get(path);
    if (!data) {
      data = new Map();
      const text = files.get(path);
      if (text !== undefined) {
        try {
          for (const [k, v] of Object.entries(JSON.parse(asText(text)) as Record<string, unknown>)) data.set(k, v);
        } catch {
          /* a damaged file starts empty */
        }
      }
      stores.set(path, data);
    }
    const d = data;
    return {
      get: async <T>(key: string) => {
        fail("store.get");
        return d.has(key) ? (structuredClone(d.get(key)) as T) : undefined;
      },
      set: async (key, value) => {
        fail("store.set");
        d.set(key, structuredClone(value));
      },
      has: async (key) => d.has(key),
      delete: async (key) => d.delete(key),
      keys: async () => [...d.keys()],
      clear: async () => d.clear(),
      save: async () => {
        fail("store.save");
        files.set(path, JSON.stringify(Object.fromEntries(d), null, 2));
      },
      reload: async () => {
        /* the in-memory store is the file */
      },
    };
  };

  const host: FakeHost = {
    inside: false,
    files,
    folders,
    openAnswers: [],
    saveAnswers: [],
    messages: [],
    dialogCalls: [],
    openedUrls: [],
    destroyed: false,
    commands,
    invocations: [],
    failures: new Map(),
    fileText: (path) => {
      const v = files.get(path);
      return v === undefined ? undefined : asText(v);
    },
    invoke: async <T>(command: string, args: Record<string, unknown> = {}) => {
      host.invocations.push({ command, args });
      const fn = commands.get(command);
      if (fn) {
        try {
          return (await fn(args)) as T;
        } catch (reason) {
          throw asHostError(command, reason);
        }
      }
      if (command === "take_pending_file") return null as T;
      if (command === "can_self_update") return false as T;
      if (command === "set_spell_language") return [] as T;
      if (command === "set_spell_words") return null as T;
      throw new HostError(command, `Command ${command} not found`);
    },
    listen: async <T>(event: string, handler: (payload: T) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      // One entry per registration, as the bridge keeps them: the same
      // handler listening twice (an effect run again) stays after one stop.
      const h = (payload: unknown) => handler(payload as T);
      set.add(h);
      return () => set.delete(h);
    },
    emit: (event, payload) => {
      for (const h of [...(listeners.get(event) ?? [])]) h(payload);
    },
    fs: {
      exists: async (path) => {
        fail("fs.exists");
        return files.has(path) || folders.has(path);
      },
      mkdir: async (path, opts) => {
        fail("fs.mkdir");
        if (!opts?.recursive && !folders.has(parentOf(path))) throw missing("fs.mkdir", path);
        let p = path;
        while (p && p !== "/" && !folders.has(p)) {
          folders.add(p);
          p = parentOf(p);
        }
      },
      readTextFile: async (path) => {
        fail("fs.readTextFile");
        const v = files.get(path);
        if (v === undefined) throw missing("fs.readTextFile", path);
        return asText(v).replace(/^\uFEFF/, "");
      },
      readJsonFile: async (path) => parseJsonText(await host.fs.readTextFile(path)),
      readFile: async (path) => {
        fail("fs.readFile");
        const v = files.get(path);
        if (v === undefined) throw missing("fs.readFile", path);
        return asBytes(v);
      },
      writeTextFile: async (path, text) => {
        fail("fs.writeTextFile");
        files.set(path, text);
      },
      writeFile: async (path, data) => {
        fail("fs.writeFile");
        files.set(path, new Uint8Array(data));
      },
      remove: async (path) => {
        fail("fs.remove");
        if (!files.delete(path) && !folders.delete(path)) throw missing("fs.remove", path);
      },
    },
    dialog: {
      message: async (text, opts) => {
        host.messages.push({ text, options: opts });
      },
      open: async (opts = {}) => {
        host.dialogCalls.push({ kind: "open", options: opts });
        return host.openAnswers.length ? (host.openAnswers.shift() ?? null) : null;
      },
      save: async (opts = {}) => {
        host.dialogCalls.push({ kind: "save", options: opts });
        return host.saveAnswers.length ? (host.saveAnswers.shift() ?? null) : null;
      },
    },
    store: { load: async (name) => storeHandle(name) },
    path: {
      appDataDir: async () => appData,
      join: async (...parts) => joinPath(...parts),
    },
    window: {
      onCloseRequested: async (handler) => {
        const h = (event: CloseRequest) => handler(event);
        closeHandlers.add(h);
        return () => closeHandlers.delete(h);
      },
      destroy: async () => {
        host.destroyed = true;
      },
    },
    requestClose: async () => {
      let prevented = false;
      for (const h of [...closeHandlers]) await h({ preventDefault: () => (prevented = true) });
      if (!prevented) host.destroyed = true;
      return host.destroyed;
    },
    opener: {
      openUrl: async (url) => {
        host.openedUrls.push(url);
      },
    },
    process: { relaunch: async () => {} },
    updater: {
      check: async () => null,
      downloadAndInstall: async () => {},
    },
    app: { getVersion: async () => "1.9.0" },
  };
  return host;
}
