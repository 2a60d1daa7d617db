// The start-up's calls, begun as soon as the page's entry module runs: the
// host answers them while React draws its first (empty) frame, instead of
// being asked only after React's first commit. They start in the order the
// root's hooks would start them: the theme, language and sound preferences,
// the start-up file sequence, the usage consent, the update check. The
// root's hooks take the promises over; the rest of the start-up work
// (listeners, shortcuts, the autosave timer) still starts with the root.
//
// The file sequence comes in a module of its own (with the world store and
// the snapshots' deflate), which the page fetches beside the entry: the
// entry stays small, so that the first calls go out once it is read. The
// sequence waits for the stored language first, which is asked for here.

import { detectLocale, i18nStore, type Language } from "../i18n";
import { appVersion } from "../store/version";
import { getSoundEnabled, getStoredLocale, getStoredTheme, type Theme } from "./appearance";
import { checkForUpdateNotice, type UpdateInfo } from "./update";
import { getUsageConsent } from "./usage";

export interface Launch {
  theme: Promise<Theme>;
  locale: Promise<Language | null>;
  sound: Promise<boolean>;
  /** The start-up file sequence; settles when it has ended. */
  files: Promise<void>;
  consent: Promise<boolean | null>;
  update: Promise<UpdateInfo | null>;
}

/** A promise whose rejection waits for the hook that takes it over, without being reported as unhandled meanwhile. */
function heldFor<T>(promise: Promise<T>): Promise<T> {
  promise.catch(() => {});
  return promise;
}

/** Starts the start-up's calls; once per page load, before the root renders. */
export function beginLaunch(): Launch {
  const theme = heldFor(getStoredTheme());
  const locale = heldFor(getStoredLocale());
  // The language is set as soon as it is read, as the language hook does
  // (unless a choice came first), so that the file sequence, which waits
  // for it, asks the host for the pending file without waiting for React.
  const choose = (language: Language) => {
    if (!i18nStore.getState().chosen) i18nStore.getState().setLocale(language);
  };
  locale.then(
    (stored) => choose(stored ?? detectLocale()),
    () => choose(detectLocale()),
  );
  const sound = heldFor(getSoundEnabled());
  const files = heldFor(import("./startup").then((startup) => startup.runStartupFileSequence()));
  const consent = heldFor(getUsageConsent());
  const update = heldFor(checkForUpdateNotice(appVersion));
  return { theme, locale, sound, files, consent, update };
}
