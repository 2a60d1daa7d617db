import { afterEach, describe, expect, it, vi } from "vitest";
import { siteHost } from "../host/buildSettings";
import {
  detectLocale,
  getMessages,
  i18nStore,
  messageTables,
  resolveLocale,
  sectionOrder,
  supportedLanguages,
  type Language,
} from "./index";
import expected from "./messages.expected.json";
import { composeTables, defineSection, shapeDifferences, type SectionDef } from "./table";

afterEach(() => {
  vi.unstubAllGlobals();
  i18nStore.getState().setLocale("pt");
});

describe("message tables", () => {
  const { pt, en } = messageTables;

  it("have the same keys, order and kinds in both languages", () => {
    expect(shapeDifferences(pt, en)).toEqual([]);
    expect(Object.keys(pt)).toEqual(["intlLocale", ...sectionOrder]);
    expect([pt.intlLocale, en.intlLocale]).toEqual(["pt-BR", "en-US"]);
  });

  it("hold exactly the entries each section is given, with their texts", () => {
    expect(Object.keys(expected)).toEqual([...sectionOrder]);
    const problems: string[] = [];
    for (const lang of ["pt", "en"] as const) {
      const table = messageTables[lang] as unknown as Record<string, unknown>;
      for (const name of sectionOrder)
        compareEntries(lang, name, table[name], (expected as Record<string, unknown>)[name], problems);
    }
    expect(problems).toEqual([]);
  });

  it("give English texts of their own: an entry equal to its Portuguese one is a name or a symbol", () => {
    const same: string[] = [];
    walkBoth(pt, en, "", same);
    expect(same.filter((entry) => !(entry in namesAndSymbols))).toEqual([]);
    // Every allowance is still needed: a stale one would hide a text that has become translatable.
    expect(Object.keys(namesAndSymbols).filter((entry) => !same.includes(entry))).toEqual([]);
  });

  it.each([
    ["pt", (t: typeof pt) => t.common.words(12345), "12.345 palavras"],
    ["en", (t: typeof pt) => t.common.words(12345), "12,345 words"],
    ["pt", (t: typeof pt) => t.common.words(1), "1 palavra"],
    ["en", (t: typeof pt) => [t.common.words(0), t.common.words(2)].join("|"), "0 words|2 words"],
    ["pt", (t: typeof pt) => t.common.chapters(1234), "1234 capítulos"],
    ["en", (t: typeof pt) => t.common.chapters(1), "1 chapter"],
    [
      "pt",
      (t: typeof pt) => t.dialogs.deleteCategoryWithEntities("Lugar", 1),
      'Excluir "Lugar" também excluirá 1 entidade dessa categoria. Continuar?',
    ],
    [
      "en",
      (t: typeof pt) => t.dialogs.deleteCategoryWithEntities("Place", 3),
      'Deleting "Place" will also delete 3 entries in it. Continue?',
    ],
    [
      "pt",
      (t: typeof pt) => t.dialogs.newerFileBody("2.0.0", "1.9.0").slice(0, 62),
      "Este mundo foi salvo pela versão 2.0.0 do Kestrelon, e você es",
    ],
    [
      "en",
      (t: typeof pt) => t.dialogs.newerFileBody("2.0.0", "1.9.0").slice(0, 67),
      "This world was saved by Kestrelon 2.0.0, and you are running 1.9.0.",
    ],
    ["en", (t: typeof pt) => t.dialogs.deleteEntityBody("Ana"), 'Delete "Ana"?'],
  ] as const)("format %s: %s", (lang, text, expected) => {
    expect(text(messageTables[lang])).toBe(expected);
  });

  it("refuse a missing section, a section given twice, an unknown section and languages of different shapes", () => {
    const others = sectionOrder.filter((n) => n !== "help").map((name): SectionDef => ({ name, pt: {}, en: {} }));
    const a = defineSection("help", { title: "Ajuda" }, { title: "Help" });
    expect(composeTables([...others, a]).en.help).toEqual({ title: "Help" });
    expect(() => composeTables(others)).toThrow("seção de mensagens ausente: help");
    expect(() => composeTables(others.slice(1))).toThrow("seção de mensagens ausente: common, help");
    expect(() => composeTables([...others, a, a])).toThrow(/repetida: help/);
    expect(() => composeTables([{ name: "nope" as "help", pt: {}, en: {} }])).toThrow(/desconhecida/);
    const bad = {
      name: "help" as const,
      pt: { title: "x", f: (a: number) => String(a) },
      en: { f: () => "", title: "y" },
    };
    expect(() => composeTables([...others, bad])).toThrow(/difere/);
    expect(shapeDifferences({ f: (a: number) => String(a) }, { f: (a: number, b: number) => String(a + b) })).toEqual([
      "f: 1 / 2 arguments",
    ]);
    expect(shapeDifferences({ l: ["a", "b"] }, { l: ["a"] })).toEqual(["l: 2 / 1 items"]);
  });
});

describe("language runtime", () => {
  it("starts in Portuguese and switches table and language in one step", () => {
    expect(i18nStore.getState().locale).toBe("pt");
    expect(getMessages().common.removedEntity).toBe("(entidade removida)");
    const seen: string[] = [];
    const stop = i18nStore.subscribe((s) => seen.push(`${s.locale}:${s.t.common.cancel}`));
    i18nStore.getState().setLocale("en");
    stop();
    expect(seen).toEqual(["en:Cancel"]);
    expect(getMessages()).toBe(messageTables.en);
    expect(supportedLanguages.map((l) => `${l.id}=${l.label}`)).toEqual(["pt=Português", "en=English"]);
  });

  it.each([
    [["fr-FR", "pt-PT"], "en-US", "pt"],
    [["es"], "es", "en"],
    [["EN-GB"], "EN-GB", "en"],
    [[], "pt-BR", "pt"],
    [["", "pt"], "en", "pt"],
    [undefined, undefined, "en"],
  ])("detects %j / %s as %s", (languages, language, expected) => {
    vi.stubGlobal("navigator", { languages, language });
    expect(detectLocale()).toBe(expected);
  });

  it("prefers a stored language of ours to the browser's", () => {
    vi.stubGlobal("navigator", { languages: ["pt-BR"], language: "pt-BR" });
    expect(resolveLocale("en")).toBe("en");
    expect(resolveLocale(undefined)).toBe("pt");
    expect(resolveLocale("fr")).toBe("pt");
  });
});

/**
 * Texts the same in both tables that are names (the product, the book
 * formats, paper sizes, licences, the share card's formats), words both
 * languages write alike, or an abbreviation, by where they stand.
 */
const namesAndSymbols: Record<string, string> = {
  'welcome.title: "Kestrelon"': "the product",
  'settings.version(): "Kestrelon 7"': "the product and its version",
  'sidebar.tags: "Tags"': "the word Portuguese writers use too",
  'search.tags: "Tags"': "the same",
  'onboarding.steps[4].title: "Tags"': "the same",
  'stats.total: "Total"': "the same word",
  'share.story: "Story (9:16)"': "a social network's format",
  'share.post: "Post (1:1)"': "the same",
  'publish.rightsName.ccBy: "CC BY"': "a licence",
  'publish.rightsName.ccByNc: "CC BY-NC"': "a licence",
  'publish.rightsName.ccBySa: "CC BY-SA"': "a licence",
  'publish.rightsTemplate.identifier: "ISBN {isbn}"': "the number's name and a template variable",
  'publish.formatShortName.epub: "EPUB"': "a book format",
  'publish.formatShortName.pdf: "PDF"': "a book format",
  'publish.formatShortName.docx: "DOCX"': "a book format",
  'publish.formatShortName.markdown: "Markdown"': "a book format",
  'publish.formatName.epub: "EPUB 3"': "a book format",
  'publish.formatName.pdf: "PDF"': "a book format",
  'publish.formatName.docx: "DOCX"': "a book format",
  'publish.formatName.markdown: "Markdown"': "a book format",
  'publish.fields.seriesIndex: "vol."': "the abbreviation both languages use",
};

/** A text with no word of its own: only template variables ({ano}), digits, signs, or one letter (B for bold, a weekday's initial). */
const isSymbol = (text: string) => (text.replace(/\{\p{L}+\}/gu, "").match(/\p{L}/gu) ?? []).length <= 1;

/** A function entry called with sample arguments: 7 for each, or "x" when numbers make it throw. */
function sample(f: (...args: unknown[]) => unknown): unknown {
  const args = Array.from({ length: f.length }, () => 7);
  try {
    return f(...args);
  } catch {
    return f(...args.map(() => "x"));
  }
}

/** Walks both tables side by side and adds "path: text" for each text (or function result) that is the same in both and not a symbol. */
function walkBoth(pt: unknown, en: unknown, at: string, out: string[]): void {
  if (typeof pt === "function" && typeof en === "function") {
    walkBoth(
      sample(pt as (...args: unknown[]) => unknown),
      sample(en as (...args: unknown[]) => unknown),
      `${at}()`,
      out,
    );
  } else if (typeof pt === "string") {
    if (pt === en && !isSymbol(pt)) out.push(`${at}: ${JSON.stringify(pt)}`);
  } else if (Array.isArray(pt) && Array.isArray(en)) {
    pt.forEach((item, i) => walkBoth(item, en[i], `${at}[${i}]`, out));
  } else if (typeof pt === "object" && pt !== null && typeof en === "object" && en !== null) {
    for (const [key, value] of Object.entries(pt)) {
      // A list item's id is a key, not a text.
      if (key !== "id" && key !== "intlLocale")
        walkBoth(value, (en as Record<string, unknown>)[key], at ? `${at}.${key}` : key, out);
    }
  }
}

interface ExpectedText {
  pt: string;
  en: string;
  /** The text holds the web site's host name, a setting of the build. */
  siteHost?: boolean;
}
interface ExpectedFunction {
  /** The number of arguments. */
  function: number;
  /** For a message that puts its arguments unchanged into one text: their names, and the text with {name} for each. */
  params?: string[];
  /** The arguments written with the digit grouping of the table's language. */
  grouped?: string[];
  pt?: string;
  en?: string;
}
interface ExpectedList {
  list: unknown[];
}

const isLeaf = (v: object): v is ExpectedText | ExpectedFunction | ExpectedList =>
  "pt" in v || "function" in v || "list" in v;

/** Compares one entry (or a map of entries) of a table with what it is given to hold; adds each difference to `problems`. */
function compareEntries(lang: Language, at: string, actual: unknown, want: unknown, problems: string[]): void {
  const w = want as object;
  if (!isLeaf(w)) {
    if (typeof actual !== "object" || actual === null || Array.isArray(actual)) {
      problems.push(`${lang} ${at}: not a map`);
      return;
    }
    const have = Object.keys(actual).sort();
    const keys = Object.keys(w).sort();
    for (const k of keys.filter((k) => !have.includes(k))) problems.push(`${lang} ${at}.${k}: missing`);
    for (const k of have.filter((k) => !keys.includes(k))) problems.push(`${lang} ${at}.${k}: not given`);
    for (const k of keys.filter((k) => have.includes(k))) {
      compareEntries(
        lang,
        `${at}.${k}`,
        (actual as Record<string, unknown>)[k],
        (w as Record<string, unknown>)[k],
        problems,
      );
    }
    return;
  }
  if ("list" in w) {
    const items = w.list.map((item) => {
      const i = item as Record<string, unknown>;
      return "id" in i ? { id: i.id, ...(i[lang] as object) } : i[lang];
    });
    if (JSON.stringify(actual) !== JSON.stringify(items))
      problems.push(`${lang} ${at}: ${JSON.stringify(actual)} is not ${JSON.stringify(items)}`);
    return;
  }
  if ("function" in w) {
    if (typeof actual !== "function") {
      problems.push(`${lang} ${at}: not a function`);
      return;
    }
    if (actual.length !== w.function) problems.push(`${lang} ${at}: ${actual.length} arguments, not ${w.function}`);
    if (w.params) {
      const grouped = new Set(w.grouped ?? []);
      const text = (actual as (...args: unknown[]) => unknown)(
        ...w.params.map((p) => (grouped.has(p) ? 12345 : `{${p}}`)),
      );
      const number = (12345).toLocaleString(lang === "pt" ? "pt-BR" : "en-US");
      const want = [...grouped].reduce((s, p) => s.replace(`{${p}}`, number), w[lang] ?? "");
      if (text !== want) problems.push(`${lang} ${at}: ${JSON.stringify(text)} is not ${JSON.stringify(want)}`);
    }
    return;
  }
  const text = w.siteHost ? w[lang].replace("{siteHost}", siteHost) : w[lang];
  if (actual !== text) problems.push(`${lang} ${at}: ${JSON.stringify(actual)} is not ${JSON.stringify(text)}`);
}
