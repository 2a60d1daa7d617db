// The native adapter: the `Host` over the bridge that the window shell
// injects as `window.__KESTRELON__` before any page script runs.
//
// `nativeOperations.json` names, for every plugin operation of the page, the
// command the shell's plugins answer, the host commands the page invokes and
// the events it listens for. The native build's tests read the same file, so
// the page asks for nothing the shell does not grant and handle.

import operations from "./nativeOperations.json";
import type { Bytes, Host, StoreHandle, Unlisten } from "./types";

/** The bridge as the native shell injects it. */
export interface NativeBridge {
  invoke(command: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
}

declare global {
  interface Window {
    __KESTRELON__?: NativeBridge;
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

export function createNativeHost(bridge: NativeBridge): Host {
  let answered = false;
  const send = (command: string, args: unknown) =>
    bridge.invoke(command, args).finally(() => {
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
      readFile: async (path) => bytesFromJson(await call("fs.readFile", { path })),
      writeTextFile: (path, text) => call("fs.writeTextFile", { path, text }),
      writeFile: (path, data) => call("fs.writeFile", { path, data: bytesToJson(data) }),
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
