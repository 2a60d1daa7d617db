import { afterEach, describe, expect, it, vi } from "vitest";
import {
  detectLocale,
  getMessages,
  i18nStore,
  messageTables,
  resolveLocale,
  sectionOrder,
  sectionSizes,
  supportedLanguages,
} from "./index";
import { composeTables, defineSection, shapeDifferences } from "./table";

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

  it("hold every entry of each section that is there", () => {
    // The publish workspace's sections are filled as its forms are built.
    const growing = new Set<string>(["publish", "epub", "cover"]);
    for (const name of sectionOrder) {
      const size = Object.keys((pt as unknown as Record<string, object>)[name]).length;
      if (size > 0 && growing.has(name)) expect(size).toBeLessThanOrEqual(sectionSizes[name]);
      else if (size > 0) expect([name, size]).toEqual([name, sectionSizes[name]]);
    }
  });

  it.each([
    ["pt", (t: typeof pt) => t.common.words(12345), "12.345 palavras"],
    ["en", (t: typeof pt) => t.common.words(12345), "12,345 words"],
    ["pt", (t: typeof pt) => t.common.words(1), "1 palavra"],
    ["en", (t: typeof pt) => [t.common.words(0), t.common.words(2)].join("|"), "0 words|2 words"],
    ["pt", (t: typeof pt) => t.common.chapters(1234), "1234 capítulos"],
    ["en", (t: typeof pt) => t.common.chapters(1), "1 chapter"],
    ["pt", (t: typeof pt) => t.dialogs.deleteCategoryWithEntities("Lugar", 1), 'Excluir "Lugar" também excluirá 1 entidade dessa categoria. Continuar?'],
    ["en", (t: typeof pt) => t.dialogs.deleteCategoryWithEntities("Place", 3), 'Deleting "Place" will also delete 3 entries in it. Continue?'],
    ["pt", (t: typeof pt) => t.dialogs.newerFileBody("2.0.0", "1.9.0").slice(0, 62), "Este mundo foi salvo pela versão 2.0.0 do Kestrelon, e você es"],
    ["en", (t: typeof pt) => t.dialogs.newerFileBody("2.0.0", "1.9.0").slice(0, 67), "This world was saved by Kestrelon 2.0.0, and you are running 1.9.0."],
    ["en", (t: typeof pt) => t.dialogs.deleteEntityBody("Ana"), 'Delete "Ana"?'],
  ] as const)("format %s: %s", (lang, text, expected) => {
    expect(text(messageTables[lang])).toBe(expected);
  });

  it("refuse a section given twice, an unknown section and languages of different shapes", () => {
    const a = defineSection("help", { title: "Ajuda" }, { title: "Help" });
    expect(() => composeTables([a, a])).toThrow(/repetida: help/);
    expect(() => composeTables([{ name: "nope" as "help", pt: {}, en: {} }])).toThrow(/desconhecida/);
    const bad = { name: "help" as const, pt: { title: "x", f: (a: number) => String(a) }, en: { f: () => "", title: "y" } };
    expect(() => composeTables([bad])).toThrow(/difere/);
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
