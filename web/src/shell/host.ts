// The page's one road to the native host. Every command, event and plugin
// operation goes through here; nothing else in the page touches the bridge.
//
// Inside the host, the shell injects `window.__KESTRELON__` before any page
// script runs. Outside it (unit tests, browser tests on the built page) an
// in-memory fake of the same interface stands in: see `createFakeHost`.

export type Bytes = Uint8Array;

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export type MessageKind = "info" | "warning" | "error";

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
}

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  body?: string;
  date?: string;
}

export type Unlisten = () => void;

export interface CloseRequest {
  /** Keeps the window open; the page then decides and calls `destroy`. */
  preventDefault(): void;
}

export interface StoreHandle {
  get<T>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  has(key: string): Promise<boolean>;
  delete(key: string): Promise<boolean>;
  keys(): Promise<string[]>;
  clear(): Promise<void>;
  save(): Promise<void>;
  reload(): Promise<void>;
}

export interface Host {
  /** True when the page runs inside the native window. */
  readonly inside: boolean;
  /** One of the host's own commands. Rejects with the command's error text. */
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Listens for a host event; the answer removes the listener. */
  listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  fs: {
    exists(path: string): Promise<boolean>;
    mkdir(path: string, options?: { recursive?: boolean }): Promise<void>;
    readTextFile(path: string): Promise<string>;
    readFile(path: string): Promise<Bytes>;
    writeTextFile(path: string, text: string): Promise<void>;
    writeFile(path: string, data: Bytes): Promise<void>;
    remove(path: string, options?: { recursive?: boolean }): Promise<void>;
  };
  dialog: {
    message(text: string, options?: MessageOptions): Promise<void>;
    open(options?: OpenDialogOptions): Promise<string | null>;
    save(options?: SaveDialogOptions): Promise<string | null>;
  };
  store: {
    load(name: string): Promise<StoreHandle>;
  };
  path: {
    appDataDir(): Promise<string>;
    join(...parts: string[]): Promise<string>;
  };
  window: {
    /** The handler runs when the user asks to close the window `main`. */
    onCloseRequested(handler: (event: CloseRequest) => void | Promise<void>): Promise<Unlisten>;
    destroy(): Promise<void>;
  };
  opener: {
    openUrl(url: string): Promise<void>;
  };
  process: {
    relaunch(): Promise<void>;
  };
  updater: {
    check(): Promise<UpdateInfo | null>;
    downloadAndInstall(onProgress?: (downloaded: number, total: number | null) => void): Promise<void>;
  };
  app: {
    getVersion(): Promise<string>;
  };
}

// ---------------------------------------------------------------------------
// The bridge injected by the native shell.

interface NativeBridge {
  invoke(command: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
}

declare global {
  interface Window {
    __KESTRELON__?: NativeBridge;
  }
}

function nativeBridge(): NativeBridge | undefined {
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

function plugin(bridge: NativeBridge, name: string, op: string, args: Record<string, unknown> = {}) {
  return bridge.invoke(`plugin:${name}|${op}`, args);
}

function createNativeHost(bridge: NativeBridge): Host {
  let answered = false;
  const invoke = bridge.invoke;
  // The first answered call is marked for the start-up benchmark.
  bridge = {
    ...bridge,
    invoke: (command, args) =>
      invoke(command, args).finally(() => {
        if (!answered) {
          answered = true;
          performance.mark("kestrelon:first-host-answer");
        }
      }),
  };
  const call = <T>(name: string, op: string, args?: Record<string, unknown>) =>
    plugin(bridge, name, op, args) as Promise<T>;

  const listen = async <T>(event: string, handler: (payload: T) => void): Promise<Unlisten> => {
    const id = bridge.listen(event, handler as (payload: unknown) => void);
    return () => bridge.unlisten(id);
  };

  const storeHandle = (rid: number): StoreHandle => ({
    get: async <T>(key: string) => {
      const [value, exists] = await call<[unknown, boolean]>("store", "get", { rid, key });
      return exists ? (value as T) : undefined;
    },
    set: (key, value) => call("store", "set", { rid, key, value }),
    has: (key) => call("store", "has", { rid, key }),
    delete: (key) => call("store", "delete", { rid, key }),
    keys: () => call("store", "keys", { rid }),
    clear: () => call("store", "clear", { rid }),
    save: () => call("store", "save", { rid }),
    reload: () => call("store", "reload", { rid }),
  });

  return {
    inside: true,
    invoke: <T>(command: string, args: Record<string, unknown> = {}) => bridge.invoke(command, args) as Promise<T>,
    listen,
    fs: {
      exists: (path) => call("fs", "exists", { path }),
      mkdir: (path, options) => call("fs", "mkdir", { path, recursive: options?.recursive ?? false }),
      readTextFile: (path) => call("fs", "read_text_file", { path }),
      readFile: async (path) => bytesFromJson(await call("fs", "read_file", { path })),
      writeTextFile: (path, text) => call("fs", "write_text_file", { path, text }),
      writeFile: (path, data) => call("fs", "write_file", { path, data: bytesToJson(data) }),
      remove: (path, options) => call("fs", "remove", { path, recursive: options?.recursive ?? false }),
    },
    dialog: {
      message: (text, options) =>
        call("dialog", "message", { message: text, title: options?.title ?? null, kind: options?.kind ?? "info" }),
      open: (options = {}) => call("dialog", "open", { ...options }),
      save: (options = {}) => call("dialog", "save", { ...options }),
    },
    store: {
      load: async (name) => storeHandle(await call<number>("store", "load", { path: name })),
    },
    path: {
      appDataDir: () => call("path", "resolve_directory", { directory: "AppData" }),
      join: (...parts) => call("path", "join", { paths: parts }),
    },
    window: {
      onCloseRequested: async (handler) => {
        // While the page listens for this event, the shell holds the
        // user's close request and leaves the decision to the page.
        return listen<null>("kestrelon://close-requested", async () => {
          let prevented = false;
          await handler({ preventDefault: () => (prevented = true) });
          if (!prevented) await call("window", "destroy");
        });
      },
      destroy: () => call("window", "destroy"),
    },
    opener: {
      openUrl: (url) => call("opener", "open_url", { url }),
    },
    process: {
      relaunch: () => call("process", "restart"),
    },
    updater: {
      check: () => call("updater", "check"),
      downloadAndInstall: async (onProgress) => {
        let unlisten: Unlisten | undefined;
        if (onProgress) {
          unlisten = await listen<{ downloaded: number; total: number | null }>(
            "kestrelon://update-progress",
            (p) => onProgress(p.downloaded, p.total),
          );
        }
        try {
          await call("updater", "download_and_install");
        } finally {
          unlisten?.();
        }
      },
    },
    app: {
      getVersion: () => call("app", "version"),
    },
  };
}

// ---------------------------------------------------------------------------
// The in-memory fake, for unit tests and browser tests of the built page.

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
  /** Makes the next operations of one kind fail with the text. */
  failures: Map<string, string>;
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

  const fail = (op: string) => {
    const text = host.failures.get(op);
    if (text !== undefined) {
      host.failures.delete(op);
      throw text;
    }
  };
  const parentOf = (path: string) => path.replace(/\/[^/]*$/, "") || "/";
  const asText = (v: string | Bytes) => (typeof v === "string" ? v : new TextDecoder().decode(v));
  const asBytes = (v: string | Bytes) => (typeof v === "string" ? new TextEncoder().encode(v) : v);
  const missing = (path: string) => `failed to open file at path: ${path} with error: No such file or directory (os error 2)`;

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
    invoke: async <T>(command: string, args: Record<string, unknown> = {}) => {
      host.invocations.push({ command, args });
      const fn = commands.get(command);
      if (fn) return (await fn(args)) as T;
      if (command === "take_pending_file") return null as T;
      if (command === "can_self_update") return false as T;
      throw `Command ${command} not found`;
    },
    listen: async <T>(event: string, handler: (payload: T) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const h = handler as (payload: unknown) => void;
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
        if (!opts?.recursive && !folders.has(parentOf(path))) throw missing(path);
        let p = path;
        while (p && p !== "/" && !folders.has(p)) {
          folders.add(p);
          p = parentOf(p);
        }
      },
      readTextFile: async (path) => {
        fail("fs.readTextFile");
        const v = files.get(path);
        if (v === undefined) throw missing(path);
        return asText(v).replace(/^\uFEFF/, "");
      },
      readFile: async (path) => {
        fail("fs.readFile");
        const v = files.get(path);
        if (v === undefined) throw missing(path);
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
        if (!files.delete(path) && !folders.delete(path)) throw missing(path);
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
        closeHandlers.add(handler);
        return () => closeHandlers.delete(handler);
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

// ---------------------------------------------------------------------------

let current: Host | undefined;

/** The host the page talks to: the native one inside the window, else a fake. */
export function getHost(): Host {
  if (!current) {
    const bridge = nativeBridge();
    current = bridge ? createNativeHost(bridge) : createFakeHost();
  }
  return current;
}

/** Replaces the host (tests and the browser harness). */
export function setHost(host: Host | undefined): void {
  current = host;
}

/** The error text of a rejected host call or a thrown error, as the error box shows it. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}
