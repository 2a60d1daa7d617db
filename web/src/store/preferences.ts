// The per-user preferences in `preferences.json` (the host's key-value
// store), their keys and defaults, and the recent-file list.
//
// Each module that keeps preferences holds its own handle from
// `createPreferencesHandle`. A handle loads the store on its first operation
// and keeps it; every handle of the file shares the host's one store, so a
// value written through one handle reads back through any other.

import { getHost, type Host, type StoreHandle } from "../host";
import type { Language } from "../i18n";

export const preferencesFile = "preferences.json";

export interface UsageCounters {
  chaptersCreated: number;
  entitiesCreated: number;
  kestrelsCreated: number;
  epubExports: number;
  versionRestores: number;
  cardsShared: number;
}

/** Every key of the preferences file with the type its writer stores. */
export interface PreferenceValues {
  collapsedSections: string[];
  locale: Language;
  themePreference: "light" | "dark";
  soundEnabled: boolean;
  onboardingSeen: boolean;
  analyticsConsent: boolean;
  analyticsInstallId: string;
  analyticsCounters: UsageCounters;
  updateCheckEnabled: boolean;
  updateCheckLastAt: number;
  updateNoticeDismissedVersion: string;
  lastOpenedFile: string;
  recentFiles: string[];
  recentFileNames: Record<string, string>;
}

export type PreferenceKey = keyof PreferenceValues;

/** What a read gives when the key is absent; undefined where the absence itself means something. */
export const preferenceDefaults: { [K in PreferenceKey]: () => PreferenceValues[K] | undefined } = {
  collapsedSections: () => [],
  locale: () => undefined, // the browser's language decides (resolveLocale)
  themePreference: () => "light",
  soundEnabled: () => true,
  onboardingSeen: () => false,
  analyticsConsent: () => undefined, // undecided: the consent screen shows
  analyticsInstallId: () => undefined, // made by the first usage report that is sent
  analyticsCounters: () => ({
    chaptersCreated: 0,
    entitiesCreated: 0,
    kestrelsCreated: 0,
    epubExports: 0,
    versionRestores: 0,
    cardsShared: 0,
  }),
  updateCheckEnabled: () => true,
  updateCheckLastAt: () => 0,
  updateNoticeDismissedVersion: () => undefined,
  lastOpenedFile: () => undefined,
  recentFiles: () => [],
  recentFileNames: () => ({}),
};

export interface PreferencesHandle {
  get<K extends PreferenceKey>(key: K): Promise<PreferenceValues[K] | undefined>;
  set<K extends PreferenceKey>(key: K, value: PreferenceValues[K]): Promise<void>;
  delete(key: PreferenceKey): Promise<void>;
  save(): Promise<void>;
}

/**
 * A handle on the preferences file. It loads the store once, on its first
 * operation; a failed load fails every later operation of the handle.
 */
export function createPreferencesHandle(): PreferencesHandle {
  let loaded: { host: Host; store: Promise<StoreHandle> } | undefined;
  const store = () => {
    const host = getHost();
    // The host changes only in tests, which swap in a fresh fake per case.
    if (!loaded || loaded.host !== host) loaded = { host, store: host.store.load(preferencesFile) };
    return loaded.store;
  };
  return {
    get: async (key) => (await store()).get(key),
    set: async (key, value) => (await store()).set(key, value),
    delete: async (key) => {
      await (await store()).delete(key);
    },
    save: async () => (await store()).save(),
  };
}

/** A key's stored value, or its default; a stored value outside a key's choices counts as absent. */
export async function readPreference<K extends PreferenceKey>(
  handle: PreferencesHandle,
  key: K,
): Promise<PreferenceValues[K] | undefined> {
  const value = await handle.get(key);
  if (key === "locale" && value !== "pt" && value !== "en") return undefined;
  if (key === "themePreference" && value !== "dark") return "light" as PreferenceValues[K];
  return value === undefined ? preferenceDefaults[key]() : value;
}

/** Stores a key and saves the file at once, as every preference write does. */
export async function writePreference<K extends PreferenceKey>(
  handle: PreferencesHandle,
  key: K,
  value: PreferenceValues[K],
): Promise<void> {
  await handle.set(key, value);
  await handle.save();
}

/** Removes a key and saves the file. */
export async function removePreference(handle: PreferencesHandle, key: PreferenceKey): Promise<void> {
  await handle.delete(key);
  await handle.save();
}

// ---------------------------------------------------------------------------
// Recent files

export const maxRecentFiles = 5;

const recent = createPreferencesHandle();

function namesOf(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

/** The recent files, newest first; the last opened file alone when no list is stored. */
export async function listRecentFiles(): Promise<string[]> {
  const list = await recent.get("recentFiles");
  if (Array.isArray(list) && list.length > 0) return list;
  const last = await recent.get("lastOpenedFile");
  return typeof last === "string" ? [last] : [];
}

/** Makes the path the last opened file and the first recent one, with the world's name when given. */
export async function rememberRecentFile(path: string, name?: string): Promise<void> {
  const list = [path, ...(await listRecentFiles()).filter((p) => p !== path)].slice(0, maxRecentFiles);
  await recent.set("lastOpenedFile", path);
  await recent.set("recentFiles", list);
  if (typeof name === "string" && name !== "") {
    const old = namesOf(await recent.get("recentFileNames"));
    const named = new Map<string, unknown>(Object.entries(old));
    named.set(path, name);
    const kept = list.flatMap((p) => {
      const n = named.get(p);
      return typeof n === "string" && n !== "" ? [[p, n] as const] : [];
    });
    await recent.set("recentFileNames", Object.fromEntries(kept));
  }
  await recent.save();
}

export async function recentFileName(path: string): Promise<string | null> {
  const names = namesOf(await recent.get("recentFileNames"));
  const name = Object.hasOwn(names, path) ? names[path] : undefined;
  return typeof name === "string" ? name : null;
}

export async function getLastOpenedFile(): Promise<string | null> {
  const last = await recent.get("lastOpenedFile");
  return typeof last === "string" ? last : null;
}

export async function forgetLastOpenedFile(): Promise<void> {
  await recent.delete("lastOpenedFile");
  await recent.save();
}

export async function forgetRecentFile(path: string): Promise<void> {
  const list = (await listRecentFiles()).filter((p) => p !== path);
  await recent.set("recentFiles", list);
  if ((await recent.get("lastOpenedFile")) === path) await recent.delete("lastOpenedFile");
  await recent.save();
}

/** The label of a path for which no world name is stored. */
export function fileDisplayName(path: string): string {
  let decoded = path;
  try {
    decoded = decodeURIComponent(path);
  } catch {
    /* not a valid escape sequence: use it as it is */
  }
  const base = decoded.slice(Math.max(decoded.lastIndexOf("/"), decoded.lastIndexOf("\\")) + 1);
  for (const ending of [".kestrel.json", ".kestrel", ".json"]) {
    if (base.endsWith(ending)) {
      const rest = base.slice(0, -ending.length);
      return rest === "" ? base : rest;
    }
  }
  return base;
}
