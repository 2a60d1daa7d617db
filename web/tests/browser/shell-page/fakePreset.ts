// Installs the in-memory fake host for the browser tests' page. The test
// sets `window.__KESTRELON_FAKE__` before the page's scripts run to give the
// fake its files and answers; the page then exposes the fake as
// `window.__kestrelonFake`, so the test can drive it (close the window, emit
// host events) and look at what the page did, and logs the files the page
// reads and its fetches (`__kestrelonReads`, `__kestrelonFetches`), so that a
// test can tell when the page has taken them in. Only this test page loads
// it: the built product has no fake.

import { createFakeHost, type FakeHost } from "../../../src/host/fake";
import { setHost } from "../../../src/host";

export interface FakePreset {
  /** Act as the native window: close requests and host events are listened for. */
  inside?: boolean;
  appDataDir?: string;
  /** Files by absolute path. */
  files?: Record<string, string>;
  /** The world file the host was started with, handed out once. */
  pendingFile?: string;
  openAnswers?: (string | null)[];
  saveAnswers?: (string | null)[];
  /** The self-update: its calls are recorded in `invocations` under the names the native host uses. */
  updater?: {
    /** What `can_self_update` answers (false when not given). */
    canSelfUpdate?: boolean;
    /** The version the update server offers, or none. */
    available?: string;
    /** Makes the download and installation fail with this text. */
    failInstall?: string;
    /** Holds the installation until the page calls `window.__kestrelonReleaseInstall()`. */
    holdInstall?: boolean;
  };
}

/** The page's requests through `fetch`, for a test that must know when the page has none left to take in. */
export interface FetchLog {
  /** Every address asked for, in order. */
  urls: string[];
  /** The requests whose answers the page has not yet had whole. */
  open: number;
}

declare global {
  interface Window {
    __KESTRELON_FAKE__?: FakePreset;
    __kestrelonFake?: FakeHost;
    __kestrelonReleaseInstall?: () => void;
    __kestrelonFetches?: FetchLog;
    /** The files the page has begun to read as text, in order. */
    __kestrelonReads?: string[];
  }
}

function installPresetFakeHost(): void {
  const preset = window.__KESTRELON_FAKE__;
  if (!preset) return;
  let pending = preset.pendingFile ?? null;
  const host = createFakeHost({
    ...(preset.appDataDir !== undefined && { appDataDir: preset.appDataDir }),
    files: preset.files ?? {},
    commands: {
      take_pending_file: () => {
        const path = pending;
        pending = null;
        return path;
      },
    },
  });
  (host as { inside: boolean }).inside = preset.inside === true;
  host.openAnswers.push(...(preset.openAnswers ?? []));
  host.saveAnswers.push(...(preset.saveAnswers ?? []));
  if (preset.updater) presetUpdater(host, preset.updater);
  const reads: string[] = [];
  const readTextFile = host.fs.readTextFile;
  host.fs.readTextFile = (path) => {
    reads.push(path);
    return readTextFile(path);
  };
  window.__kestrelonReads = reads;
  setHost(host);
  window.__kestrelonFake = host;
}

function presetUpdater(host: FakeHost, preset: NonNullable<FakePreset["updater"]>): void {
  const record = (command: string) => host.invocations.push({ command, args: {} });
  host.commands.set("can_self_update", () => preset.canSelfUpdate === true);
  host.updater.check = async () => {
    record("plugin:updater|check");
    return preset.available ? { version: preset.available, currentVersion: "1.9.0" } : null;
  };
  host.updater.downloadAndInstall = async () => {
    record("plugin:updater|download_and_install");
    if (preset.holdInstall) await new Promise<void>((resolve) => (window.__kestrelonReleaseInstall = resolve));
    if (preset.failInstall !== undefined) throw preset.failInstall;
  };
  host.process.relaunch = async () => {
    record("plugin:process|restart");
  };
}

/**
 * Logs the page's fetches. An answer reaches the page with its body already
 * read, and reading it again takes no task: once no request is open, what an
 * answer sets going runs within the task that took it in, so a test that
 * waits a task more sees its whole effect.
 */
function logFetches(): void {
  const log: FetchLog = { urls: [], open: 0 };
  const fetch = window.fetch.bind(window);
  window.__kestrelonFetches = log;
  window.fetch = async (input, init) => {
    log.urls.push(input instanceof Request ? input.url : String(input));
    log.open++;
    try {
      const answer = await fetch(input, init);
      // An opaque answer (status 0) has no body to read, and no Response can be made with its status.
      if (answer.status < 200) return answer;
      const bytes = await answer.arrayBuffer();
      const { status, statusText, headers } = answer;
      const read = new Response([204, 205, 304].includes(status) ? null : bytes, { status, statusText, headers });
      const text = () => new TextDecoder().decode(bytes);
      return Object.assign(read, {
        arrayBuffer: async () => bytes.slice(0),
        text: async () => text(),
        json: async () => JSON.parse(text()) as unknown,
      });
    } finally {
      log.open--;
    }
  };
}

if (window.__KESTRELON_FAKE__) logFetches();
installPresetFakeHost();
