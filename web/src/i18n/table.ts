// The shape of the message tables and the composition of their sections.
//
// Each section lives in its own file under ./sections/, exports (as default)
// the result of `defineSection` with its Portuguese and English texts, and
// adds its type to `MessageSections` by declaration merging:
//
//   const pt = { title: "Erro", open: "Não foi possível abrir o arquivo" };
//   const en: typeof pt = { title: "Error", open: "Could not open the file" };
//   export default defineSection("errors", pt, en);
//   declare module "../table" { interface MessageSections { errors: typeof pt } }
//
// Typing the English half as `typeof pt` makes the compiler hold both
// languages to the same keys and kinds; the runtime check in
// `composeTables` and the tests hold them to the same key order as well.

export type Language = "pt" | "en";

/** Filled by the section files, one member per section. */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface MessageSections {}

export type MessageTable = { intlLocale: string } & MessageSections;

export type SectionName = (typeof sectionOrder)[number];

/** The sections of a table, in the order in which the table holds them. */
export const sectionOrder = [
  "common",
  "errors",
  "welcome",
  "topBar",
  "sidebar",
  "dialogs",
  "editor",
  "entity",
  "tags",
  "search",
  "map",
  "stats",
  "update",
  "cover",
  "settings",
  "share",
  "overview",
  "suggestions",
  "milestones",
  "epub",
  "publish",
  "category",
  "version",
  "consent",
  "onboarding",
  "help",
  "errorBoundary",
] as const;

export const intlLocales: Record<Language, string> = { pt: "pt-BR", en: "en-US" };

export interface SectionDef<T = unknown> {
  name: SectionName;
  pt: T;
  en: T;
}

export function defineSection<T extends object>(name: SectionName, pt: T, en: NoInfer<T>): SectionDef<T> {
  return { name, pt, en };
}

/**
 * Where the two languages' values differ in shape: keys, key order, kinds,
 * the number of arguments of a function or the length of a list. Empty when
 * they agree.
 */
export function shapeDifferences(pt: unknown, en: unknown, at = ""): string[] {
  const kind = (v: unknown) => (Array.isArray(v) ? "list" : v === null ? "null" : typeof v);
  const kp = kind(pt);
  const ke = kind(en);
  if (kp !== ke) return [`${at}: ${kp} / ${ke}`];
  if (typeof pt === "function" && typeof en === "function") {
    return pt.length === en.length ? [] : [`${at}: ${pt.length} / ${en.length} arguments`];
  }
  if (Array.isArray(pt) && Array.isArray(en)) {
    if (pt.length !== en.length) return [`${at}: ${pt.length} / ${en.length} items`];
    return pt.flatMap((v, i) => shapeDifferences(v, en[i], `${at}[${i}]`));
  }
  if (kp === "object") {
    const a = Object.keys(pt as object);
    const b = Object.keys(en as object);
    if (a.join("\u0000") !== b.join("\u0000")) return [`${at}: keys ${a.join(",")} / ${b.join(",")}`];
    return a.flatMap((k) =>
      shapeDifferences((pt as Record<string, unknown>)[k], (en as Record<string, unknown>)[k], at ? `${at}.${k}` : k),
    );
  }
  return [];
}

/**
 * Builds both tables from the section files. A section that no file gives,
 * two files for one section, a section name outside the table, or languages
 * of different shapes are refused.
 */
export function composeTables(defs: readonly SectionDef[]): Record<Language, MessageTable> {
  const byName = new Map<SectionName, SectionDef>();
  for (const def of defs) {
    if (!(sectionOrder as readonly string[]).includes(def.name)) {
      throw new Error(`seção de mensagens desconhecida: ${def.name}`);
    }
    if (byName.has(def.name)) throw new Error(`seção de mensagens repetida: ${def.name}`);
    const diff = shapeDifferences(def.pt, def.en, def.name);
    if (diff.length) throw new Error(`seção ${def.name} difere entre as línguas: ${diff.join("; ")}`);
    byName.set(def.name, def);
  }
  const missing = sectionOrder.filter((name) => !byName.has(name));
  if (missing.length) throw new Error(`seção de mensagens ausente: ${missing.join(", ")}`);
  const build = (lang: Language) => {
    const table: Record<string, unknown> = { intlLocale: intlLocales[lang] };
    for (const name of sectionOrder) table[name] = byName.get(name)![lang];
    return table as unknown as MessageTable;
  };
  return { pt: build("pt"), en: build("en") };
}
