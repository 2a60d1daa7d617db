// The interface preferences kept in the preferences file: language, theme
// and sounds. Each hook is used once, by the shell root, which passes the
// values down; each reads its key once when the root mounts, or takes over
// the read that the page's start began before the root rendered.

import { useCallback, useEffect, useRef, useState } from "react";
import { detectLocale, i18nStore, type Language } from "../i18n";
import { getHost } from "../host";
import { createPreferencesHandle, readPreference } from "../store/preferences";
import { prepareChimes } from "./sounds";
import { whenBackgroundWorkMayRun } from "../workers/backgroundWork";

export type Theme = "light" | "dark";

const prefs = createPreferencesHandle();

export async function getStoredLocale(): Promise<Language | null> {
  return (await readPreference(prefs, "locale")) ?? null;
}

export async function setStoredLocale(locale: Language): Promise<void> {
  await prefs.set("locale", locale);
  await prefs.save();
}

export async function getStoredTheme(): Promise<Theme> {
  return (await readPreference(prefs, "themePreference")) === "dark" ? "dark" : "light";
}

export async function setStoredTheme(theme: Theme): Promise<void> {
  await prefs.set("themePreference", theme);
  await prefs.save();
}

/** The stored value as it is (true or false when the program wrote it); true when absent. */
export async function getSoundEnabled(): Promise<boolean> {
  return (await readPreference(prefs, "soundEnabled")) as boolean;
}

export async function setSoundEnabled(enabled: boolean): Promise<void> {
  await prefs.set("soundEnabled", enabled);
  await prefs.save();
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
}

/**
 * Runs `read` once at mount (or takes over the read already begun, `begun`)
 * and hands its result to `apply`, unless the user has already changed the
 * value: then the screen keeps showing the choice, which is also what gets
 * stored.
 */
function useInitialRead<T>(
  begun: Promise<T> | undefined,
  read: () => Promise<T>,
  apply: (value: T) => void,
  onError: (error: unknown) => void,
) {
  const changed = useRef(false);
  useEffect(() => {
    let live = true;
    (begun ?? read()).then(
      (value) => {
        if (live && !changed.current) apply(value);
      },
      (error) => {
        if (live) onError(error);
      },
    );
    return () => {
      live = false;
    };
    // Read once per mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return changed;
}

/** Inside the native window, the text typed is spell-checked with the dictionary of the interface's language. */
export async function setSpellLanguage(locale: Language): Promise<void> {
  const host = getHost();
  if (host.inside) await host.invoke("set_spell_language", { language: locale });
}

/** Settles after the browser has drawn the next frame. */
const afterNextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/**
 * Hands the interface's language to the spell checker, then each change of
 * it. Loading a dictionary holds the host up for a moment (about half a
 * second for Portuguese), and the host also carries the window and every
 * call of the page: so the first one waits until `ready` (the start-up's
 * files have been opened) and the screen has been drawn.
 */
export function useSpellChecking(locale: Language, ready: boolean): void {
  const chosen = i18nStore((s) => s.chosen);
  useEffect(() => {
    if (!chosen || !ready) return;
    let live = true;
    void afterNextFrame().then(() => {
      if (live)
        setSpellLanguage(locale).catch((error) => console.warn("Não foi possível escolher o dicionário:", error));
    });
    return () => {
      live = false;
    };
  }, [locale, chosen, ready]);
}

export function useLocale(begun?: Promise<Language | null>): {
  locale: Language;
  changeLocale(locale: Language): void;
} {
  const locale = i18nStore((s) => s.locale);
  const lang = i18nStore((s) => s.t.intlLocale);
  // The page's language, for a screen reader's voice and the spell checker's words.
  useEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);
  const setLocale = (value: Language) => i18nStore.getState().setLocale(value);
  const changed = useInitialRead(
    begun,
    getStoredLocale,
    (stored) => setLocale(stored ?? detectLocale()),
    () => setLocale(detectLocale()),
  );
  const changeLocale = useCallback(
    (next: Language) => {
      changed.current = true;
      setLocale(next);
      setStoredLocale(next).catch((error) => console.warn("Não foi possível salvar o idioma:", error));
    },
    [changed],
  );
  return { locale, changeLocale };
}

export function useTheme(begun?: Promise<Theme>): { preference: Theme; isDark: boolean; toggleTheme(): void } {
  const [preference, setPreference] = useState<Theme>("light");
  const changed = useInitialRead(
    begun,
    getStoredTheme,
    (theme) => {
      setPreference(theme);
      applyTheme(theme);
    },
    (error) => console.warn("Não foi possível carregar a preferência de tema:", error),
  );
  const isDark = preference === "dark";
  const toggleTheme = useCallback(() => {
    changed.current = true;
    const next: Theme = isDark ? "light" : "dark";
    setPreference(next);
    applyTheme(next);
    setStoredTheme(next).catch((error) => console.warn("Não foi possível salvar o tema:", error));
  }, [changed, isDark]);
  return { preference, isDark, toggleTheme };
}

export function useSound(begun?: Promise<boolean>): { enabled: boolean; toggleSound(): void } {
  const [enabled, setEnabled] = useState(true);
  const changed = useInitialRead(begun, getSoundEnabled, setEnabled, (error) =>
    console.warn("Não foi possível carregar a preferência de som:", error),
  );
  const toggleSound = useCallback(() => {
    changed.current = true;
    const next = !enabled;
    setEnabled(next);
    setSoundEnabled(next).catch((error) => console.warn("Não foi possível salvar a preferência de som:", error));
  }, [changed, enabled]);
  // With sound on, the chimes' audio is readied once the page is idle, not at the first save, and not while
  // a page the author waits for is worked out (a map opened as soon as the world shows, say).
  useEffect(() => {
    if (!enabled) return;
    const ready = () => whenBackgroundWorkMayRun(prepareChimes);
    if (typeof requestIdleCallback === "function") {
      const id = requestIdleCallback(ready);
      return () => cancelIdleCallback(id);
    }
    const id = setTimeout(ready, 1000);
    return () => clearTimeout(id);
  }, [enabled]);
  return { enabled, toggleSound };
}
