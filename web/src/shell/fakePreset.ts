// Outside the native window the page talks to the in-memory fake host. A
// test harness may set `window.__KESTRELON_FAKE__` before the page's scripts
// run to give that fake its files and answers; the page then exposes the
// fake as `window.__kestrelonFake`, so the harness can drive it (close the
// window, emit host events) and look at what the page did. Inside the
// native window none of this happens.

import { createFakeHost, setHost, type FakeHost } from "./host";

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
}

declare global {
  interface Window {
    __KESTRELON_FAKE__?: FakePreset;
    __kestrelonFake?: FakeHost;
  }
}

export function installPresetFakeHost(): void {
  if (typeof window === "undefined" || window.__KESTRELON__) return;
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
  setHost(host);
  window.__kestrelonFake = host;
}
