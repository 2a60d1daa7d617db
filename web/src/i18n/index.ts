// The interface language and its message table.
//
// The page starts in Portuguese. The shell's language preference calls
// `setLocale(resolveLocale(stored))` once it has read the stored language;
// components read texts with `useMessages`, other code with `getMessages`.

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
  setLocale(locale: Language): void;
}

export const i18nStore = create<I18nState>()((set) => ({
  locale: "pt",
  t: messageTables.pt,
  setLocale: (locale) => set({ locale, t: messageTables[locale] }),
}));

/** The current table, read at the moment of the call. */
export function getMessages(): MessageTable {
  return i18nStore.getState().t;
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
  const nav: Partial<Pick<Navigator, "languages" | "language">> =
    typeof navigator !== "undefined" ? navigator : {};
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
