// Helpers for the shell's tests.

import { writeWorldFile } from "../store/file/fileOperations";
import { worldSchemaVersion } from "../store/file/worldFormat";
import type { World } from "../store/records";
import type { FakeHost } from "../host/fake";

export const appData = "/home/user/.local/share/dev.qorv.kestrelon";
export const autosaveFile = `${appData}/autosave.kestrel.json`;
export const prefsFile = `${appData}/preferences.json`;

/** The fake acts as the native window, handing out `pending` once as the start-up file. */
export function actInside(host: FakeHost, pending: string | null = null): void {
  (host as { inside: boolean }).inside = true;
  host.commands.set("take_pending_file", () => {
    const path = pending;
    pending = null;
    return path;
  });
}

export async function putWorldFile(path: string, w: World): Promise<void> {
  await writeWorldFile(path, w);
}

export function putAutosave(host: FakeHost, w: World): void {
  host.files.set(autosaveFile, JSON.stringify({ schemaVersion: worldSchemaVersion, kestrel: w }));
}

export function putPreferences(host: FakeHost, values: Record<string, unknown>): void {
  host.files.set(prefsFile, JSON.stringify(values));
}
