// The daily update check: the web site's version manifest, read at most once
// a day at start-up, and the signed self-update through the host's updater.

import { createPreferencesHandle, readPreference } from "../store/preferences";
import { compareVersions } from "../store/version";
import { siteOrigin } from "../host/buildSettings";
import { getHost, type UpdateInfo as HostUpdate } from "../host";

/** How long a successful check holds before the next start-up asks again. */
export const updateCheckInterval = 86_400_000;

export interface UpdateSite {
  /** The version manifest: a JSON object with `version` and optional `novidades`. */
  manifestUrl: string;
  /** The release notes when the manifest names none. */
  releaseNotesUrl: string;
}

export const updateSite: UpdateSite = {
  manifestUrl: `${siteOrigin}/versao.json`,
  releaseNotesUrl: `${siteOrigin}/novidades`,
};

/** A release newer than the running one that the user has not dismissed. */
export interface UpdateInfo {
  version: string;
  novidadesUrl: string;
}

/** What the updater plugin found to install; the page only asks it to install. */
export type InstallableUpdate = HostUpdate;

const prefs = createPreferencesHandle();

export async function getUpdateCheckEnabled(): Promise<boolean> {
  return (await readPreference(prefs, "updateCheckEnabled")) !== false;
}

export async function setUpdateCheckEnabled(enabled: boolean): Promise<void> {
  await prefs.set("updateCheckEnabled", enabled);
  await prefs.save();
}

export async function setDismissedUpdateVersion(version: string): Promise<void> {
  await prefs.set("updateNoticeDismissedVersion", version);
  await prefs.save();
}

/** The manifest's JSON, or undefined when it cannot be had (nothing is logged). */
async function fetchManifest(url: string): Promise<unknown> {
  try {
    const response = await fetch(url, { cache: "no-store" });
    if (!response.ok) return undefined;
    return await response.json();
  } catch {
    return undefined;
  }
}

export interface UpdateCheckOptions {
  site?: UpdateSite;
  now?: () => number;
}

/**
 * Asks the manifest whether a newer release than `runningVersion` is out.
 * Skipped while switched off and within a day of the last successful
 * request; a failed request stores nothing, so the next start-up tries again.
 */
export async function checkForUpdateNotice(
  runningVersion: string,
  { site = updateSite, now = Date.now }: UpdateCheckOptions = {},
): Promise<UpdateInfo | null> {
  if (!(await getUpdateCheckEnabled())) return null;

  const lastAt = await readPreference(prefs, "updateCheckLastAt");
  const time = now();
  // A time ahead of the clock (a clock set wrong once) does not hold the check back.
  if (typeof lastAt === "number" && lastAt <= time && time - lastAt < updateCheckInterval) return null;

  const manifest = await fetchManifest(site.manifestUrl);
  if (manifest === undefined) return null;
  await prefs.set("updateCheckLastAt", time);
  await prefs.save();

  const { version, novidades } = manifest as { version?: unknown; novidades?: unknown };
  if (version === undefined || version === "") return null;
  if (typeof version !== "string") throw new TypeError(`versão inválida no manifesto: ${JSON.stringify(version)}`);
  if (compareVersions(version, runningVersion) <= 0) return null;

  const dismissed = await prefs.get("updateNoticeDismissedVersion");
  if (typeof dismissed === "string" && compareVersions(version, dismissed) <= 0) return null;

  return { version, novidadesUrl: typeof novidades === "string" ? novidades : site.releaseNotesUrl };
}

/** The update the updater plugin can install, when this installation may update itself; never rejects. */
export async function findInstallableUpdate(): Promise<InstallableUpdate | null> {
  try {
    const host = getHost();
    if ((await host.invoke<boolean>("can_self_update")) !== true) return null;
    return (await host.updater.check()) ?? null;
  } catch {
    return null;
  }
}

/** Downloads and installs the update (the plugin checks its signature), then restarts the program. */
export async function installUpdate(_update: InstallableUpdate): Promise<void> {
  const host = getHost();
  await host.updater.downloadAndInstall();
  await host.process.relaunch();
}
