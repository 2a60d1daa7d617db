// The anonymous usage report: six running counts kept in the preferences
// file, sent with an installation id, the open world's word count, the app
// version and the platform, only while the user has agreed.

import { newId } from "../store/doc";
import { createPreferencesHandle, preferenceDefaults, type UsageCounters } from "../store/preferences";
import { getMessages } from "../i18n";
import { usageBackend, type UsageBackend } from "../host/buildSettings";
import { showError } from "../ui/dialogs";
import { bestEffort } from "../ui/bestEffort";

export type { UsageCounters };
export type UsageCounterName = keyof UsageCounters;

export const usageCounterNames: readonly UsageCounterName[] = [
  "chaptersCreated",
  "entitiesCreated",
  "kestrelsCreated",
  "epubExports",
  "versionRestores",
  "cardsShared",
];

export const usageReportPath = "/rest/v1/usage_events";
export const usageReportDelay = 3_000;

export type Platform = "android" | "windows" | "linux" | "unknown";

export interface UsageEvent {
  install_id: string;
  chapters_created: number;
  entities_created: number;
  kestrels_created: number;
  epub_exports: number;
  version_restores: number;
  cards_shared: number;
  current_kestrel_words: number;
  app_version: string;
  platform: Platform;
}

const prefs = createPreferencesHandle();

export function emptyUsageCounters(): UsageCounters {
  return preferenceDefaults.analyticsCounters() as UsageCounters;
}

/** True, false, or null while undecided. Any other stored value is given as it is. */
export async function getUsageConsent(): Promise<boolean | null> {
  const value = await prefs.get("analyticsConsent");
  return value === undefined ? null : value;
}

export async function setUsageConsent(consent: boolean): Promise<void> {
  await prefs.set("analyticsConsent", consent);
  await prefs.save();
}

/**
 * Stores the user's choice without holding anything up. Failures are
 * ignored, except that of a withdrawal: the user is told, since the consent
 * stored before would send reports again at the next start.
 */
export async function storeUsageConsent(consent: boolean, { withdrawal }: { withdrawal: boolean }): Promise<void> {
  try {
    await setUsageConsent(consent);
  } catch (error) {
    if (withdrawal) await bestEffort("Não foi possível mostrar o erro:", showError(getMessages().errors.save, error));
  }
}

const count = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;

/** The stored counts; a count that is missing or not a non-negative number reads as 0. */
export async function readUsageCounters(): Promise<UsageCounters> {
  const stored = (await prefs.get("analyticsCounters")) as Partial<Record<UsageCounterName, unknown>> | undefined;
  const counters = emptyUsageCounters();
  if (stored && typeof stored === "object") for (const name of usageCounterNames) counters[name] = count(stored[name]);
  return counters;
}

export async function writeUsageCounters(counters: UsageCounters): Promise<void> {
  await prefs.set("analyticsCounters", counters);
  await prefs.save();
}

// Every change of the counts is a read followed by a write; they run one
// after another so that none of them overwrites another's count.
let counterQueue: Promise<unknown> = Promise.resolve();

function updateCounters<T>(change: () => Promise<T>): Promise<T> {
  const run = counterQueue.then(change, change);
  // The queue goes on after a failure; the caller of this change gets it.
  counterQueue = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

/** Raises one count without waiting for it; a failure is only logged. */
export function countUsage(name: UsageCounterName): void {
  void bestEffort("Não foi possível contar o uso:", bumpUsageCounter(name));
}

/** Raises one count by one. Rejects with the store's error. */
export function bumpUsageCounter(name: UsageCounterName): Promise<void> {
  return updateCounters(async () => {
    const counters = await readUsageCounters();
    await writeUsageCounters({ ...counters, [name]: counters[name] + 1 });
  });
}

/** Takes away counts that a report carried, leaving whatever was counted since. */
export function subtractUsageCounters(sent: UsageCounters): Promise<void> {
  return updateCounters(async () => {
    const counters = await readUsageCounters();
    const left = emptyUsageCounters();
    for (const name of usageCounterNames) left[name] = Math.max(0, counters[name] - sent[name]);
    await writeUsageCounters(left);
  });
}

/** The stored installation id, made and stored when there is none. */
export async function getInstallId(): Promise<string> {
  const stored = await prefs.get("analyticsInstallId");
  if (typeof stored === "string" && stored !== "") return stored;
  const id = newId();
  await prefs.set("analyticsInstallId", id);
  await prefs.save();
  return id;
}

export function detectPlatform(
  userAgent: string = typeof navigator !== "undefined" ? (navigator.userAgent ?? "") : "",
): Platform {
  const ua = userAgent.toLowerCase();
  if (ua.includes("android")) return "android";
  if (ua.includes("windows")) return "windows";
  if (ua.includes("linux")) return "linux";
  return "unknown";
}

export function buildUsageEvent(
  installId: string,
  counters: UsageCounters,
  words: number,
  appVersion: string,
  platform: Platform,
): UsageEvent {
  return {
    install_id: installId,
    chapters_created: counters.chaptersCreated,
    entities_created: counters.entitiesCreated,
    kestrels_created: counters.kestrelsCreated,
    epub_exports: counters.epubExports,
    version_restores: counters.versionRestores,
    cards_shared: counters.cardsShared,
    current_kestrel_words: words,
    app_version: appVersion,
    platform,
  };
}

/**
 * Sends one report when the stored consent is exactly true. An accepted
 * report takes what it carried off the counts. Resolves whatever the request
 * gives; rejects only when reading or writing a preference before the
 * request fails.
 */
export async function sendUsageSnapshot(
  words: number,
  appVersion: string,
  backend: UsageBackend = usageBackend,
): Promise<void> {
  if ((await getUsageConsent()) !== true) return;
  // Counts raised before this point are in the report; later ones stay for the next.
  const counters = await updateCounters(readUsageCounters);
  const installId = await getInstallId();
  const event = buildUsageEvent(installId, counters, words, appVersion, detectPlatform());
  try {
    const response = await fetch(`${backend.origin}${usageReportPath}`, {
      method: "POST",
      headers: {
        "Content-Type": "application/json",
        apikey: backend.token,
        Authorization: `Bearer ${backend.token}`,
        Prefer: "return=minimal",
      },
      body: JSON.stringify(event),
    });
    if (response.ok) await subtractUsageCounters(counters);
  } catch (error) {
    console.debug("Analytics: falha ao enviar o snapshot de uso (ignorado):", error);
  }
}
