// The interface language and its message table.
//
// The page starts in Portuguese. The shell's language preference calls
// `setLocale(resolveLocale(stored))` once it has read the stored language;
// components read texts with `useMessages`, other code with `getMessages`.
// What the page says before that (the start-up's message boxes) waits for
// `whenLocaleChosen`, so it speaks the language the interface then shows.

import { create } from "zustand";
import { composeTables, type Language, type MessageTable, type SectionDef } from "./table";

export type { Language, MessageTable, MessageSections, SectionName } from "./table";
export { sectionOrder } from "./table";

const sectionFiles = import.meta.glob<SectionDef>(["./sections/*.ts", "!./sections/*.test.ts"], {
  eager: true,
  import: "default",
});

/** Both tables, keyed by language id. */
export const messageTables: Record<Language, MessageTable> = composeTables(Object.values(sectionFiles));

/** The languages offered on the settings page, in this order. */
export const supportedLanguages: readonly { id: Language; label: string }[] = [
  { id: "pt", label: "Português" },
  { id: "en", label: "English" },
];

export interface I18nState {
  locale: Language;
  t: MessageTable;
  /** False until the first `setLocale`: until then the language is only the starting one. */
  chosen: boolean;
  setLocale(locale: Language): void;
}

export const i18nStore = create<I18nState>()((set) => ({
  locale: "pt",
  t: messageTables.pt,
  chosen: false,
  setLocale: (locale) => set({ locale, t: messageTables[locale], chosen: true }),
}));

/** Settles once the interface's language has been set (at once when it already has). */
export function whenLocaleChosen(): Promise<void> {
  if (i18nStore.getState().chosen) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = i18nStore.subscribe((s) => {
      if (!s.chosen) return;
      stop();
      resolve();
    });
  });
}

/** An error that can say in words, in the language of a table, what went wrong; the error box shows that instead of its message. */
export interface ExplainedError extends Error {
  explain(t: MessageTable): string;
}

export const isExplainedError = (error: unknown): error is ExplainedError =>
  error instanceof Error && typeof (error as Partial<ExplainedError>).explain === "function";

/** The current table, read at the moment of the call. */
export function getMessages(): MessageTable {
  return i18nStore.getState().t;
}

/**
 * A file dialog's title and buttons in the interface's language, read at the
 * moment of the call: the native dialog's own labels would be in the
 * system's language instead.
 */
export function fileDialogTexts(
  kind: "open" | "save",
  title: string,
): { title: string; acceptLabel: string; cancelLabel: string } {
  const t = getMessages();
  return { title, acceptLabel: kind === "open" ? t.dialogs.open : t.common.save, cancelLabel: t.common.cancel };
}

/** The current table for a component, which re-renders when the language changes. */
export function useMessages(): MessageTable {
  return i18nStore((s) => s.t);
}

export function isLanguage(value: unknown): value is Language {
  return value === "pt" || value === "en";
}

/** The browser's preferred language among ours; English when none matches. */
export function detectLocale(): Language {
  const nav: Partial<Pick<Navigator, "languages" | "language">> = typeof navigator !== "undefined" ? navigator : {};
  let tags: readonly string[] = nav.languages ?? [];
  if (tags.length === 0) tags = [nav.language ?? ""];
  for (const tag of tags) {
    if (!tag) continue;
    const base = tag.toLowerCase().split("-")[0];
    if (base === "pt" || base === "en") return base;
  }
  return "en";
}

/** The stored language when it is one of ours, else the detected one. */
export function resolveLocale(stored?: unknown): Language {
  return isLanguage(stored) ? stored : detectLocale();
}
