// What the page asks of the native host: its commands and events, and the
// plugin operations of the window shell (files, dialogs, the key-value
// store, paths, the window, the updater). The native adapter (`native.ts`)
// carries them over the bridge; tests use the in-memory fake (`fake.ts`).

export type Bytes = Uint8Array;

export interface DialogFilter {
  name: string;
  extensions: string[];
}

/** A file dialog's texts in the interface's language: its title and the labels of its two buttons. */
export interface FileDialogTexts {
  title?: string;
  acceptLabel?: string;
  cancelLabel?: string;
}

export interface OpenDialogOptions extends FileDialogTexts {
  filters?: DialogFilter[];
  defaultPath?: string;
  directory?: boolean;
}

export interface SaveDialogOptions extends FileDialogTexts {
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

/** Every operation rejects with a `HostError` (`./hostError`) when the host refuses it. */
export interface Host {
  /** True when the page runs inside the native window. */
  readonly inside: boolean;
  /** One of the host's own commands. Rejects with a `HostError` holding the command's error text. */
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Listens for a host event; the answer removes the listener. */
  listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  fs: {
    exists(path: string): Promise<boolean>;
    mkdir(path: string, options?: { recursive?: boolean }): Promise<void>;
    readTextFile(path: string): Promise<string>;
    /**
     * The file's text, as `readTextFile` gives it, parsed as JSON after a
     * byte-order mark before it is dropped. A text that is not JSON rejects
     * with a SyntaxError; a file that cannot be read, as `readTextFile` does.
     */
    readJsonFile(path: string): Promise<unknown>;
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
