import { describe, expect, it } from "vitest";
import {
  computePublishSummary,
  formatFileSize,
  getGlossaryEntities,
  getPublishSectionStates,
  glossaryCountsByCategory,
  validatePublication,
} from "./summary";
import { bookCategories, doc, mention, para, settingsWith, text } from "../testing/publish";
import { buildWorld } from "../testing/world";

const words = (n: number) => doc(para(text(Array.from({ length: n }, (_, i) => `w${i}`).join(" "))));

const world = buildWorld({
  categories: bookCategories,
  entities: [
    { id: "bruno", name: "Bruno" },
    { id: "ana1", name: "ána" },
    { id: "place", name: "Água", category: 1 },
    { id: "ana2", name: "Ana", content: doc(para(mention("hidden"))) },
    { id: "hidden", name: "Zé" },
    { id: "late", name: "Carla" },
  ],
  chapters: [
    { id: "c1", content: doc(para(mention("bruno"), text(" e "), mention("ana2"), mention("gone"))) },
    {
      id: "c2",
      content: doc(para(text("x")), { type: "blockquote", content: [para(mention("ana1"), mention("place"))] }),
    },
    { id: "c3", content: doc(para(mention("late"))) },
  ],
});

describe("glossary entities", () => {
  it("are the entities mentioned in included chapters, by name without case or accents, ties in world order", () => {
    const s = settingsWith({ excludedChapterIds: ["c3"] });
    expect(getGlossaryEntities(world, s).map((e) => e.name)).toEqual(["Água", "ána", "Ana", "Bruno"]);
    expect(getGlossaryEntities(world, settingsWith()).map((e) => e.id)).toContain("late");
  });

  it("leave out excluded categories, which still count what they would bring", () => {
    const s = settingsWith({ glossary: { excludedCategoryIds: ["cat-l"], hidePrivateFields: true } });
    expect(getGlossaryEntities(world, s).map((e) => e.id)).not.toContain("place");
    expect(glossaryCountsByCategory(world, s)).toEqual({ "cat-p": 4, "cat-l": 1 });
  });

  it("count a category whose id is a name objects already have", () => {
    const odd = {
      ...world,
      entities: world.entities.map((e) => ({
        ...e,
        categoryId: e.categoryId === "cat-l" ? "__proto__" : "constructor",
      })),
    };
    const counts = glossaryCountsByCategory(odd, settingsWith());
    expect([counts["__proto__"], counts["constructor"], counts["cat-p"]]).toEqual([1, 4, undefined]);
  });
});

describe("publication summary", () => {
  it("counts an empty export as one page plus the front matter, 320 kB", () => {
    const s = settingsWith({ excludedChapterIds: ["c1", "c2", "c3"] });
    const summary = computePublishSummary(world, s);
    expect(summary).toEqual({
      includedChapters: 0,
      totalChapters: 3,
      words: 0,
      glossaryEntries: 0,
      frontMatterPages: 2,
      printedPages: 3,
      estimatedBytes: 320000,
    });
    expect(formatFileSize(summary.estimatedBytes, "en-US")).toBe("320 kB");
  });

  it.each([
    [374, 1],
    [375, 2],
    [1000, 4],
  ])("%i words print on %i pages of text", (n, pages) => {
    const w = buildWorld({ chapters: [{ id: "c", content: words(n) }] });
    const s = settingsWith({ frontMatter: { titlePage: false, rightsPage: false, dedication: true, worldMap: true } });
    const summary = computePublishSummary(w, s);
    expect([summary.words, summary.printedPages, summary.estimatedBytes]).toEqual([n, pages + 2, n * 7 + 320000]);
  });

  it("counts mentions by their entities' names and the glossary only while it is on", () => {
    expect(computePublishSummary(world, settingsWith()).glossaryEntries).toBe(6 - 1);
    expect(
      computePublishSummary(world, settingsWith({ backMatter: { glossary: false, aboutAuthor: false } }))
        .glossaryEntries,
    ).toBe(0);
    // Bruno, "e", Ana, the removed-entity text (2 words), x, ána, Água, Carla
    expect(computePublishSummary(world, settingsWith()).words).toBe(9);
  });

  it.each([
    [999_600, "en-US", "1,000 kB"],
    [1_234_567, "en-US", "1.2 MB"],
    [1_234_567, "pt-BR", "1,2 MB"],
    [0, "en-US", "1 kB"],
    [1_000_000, "pt-BR", "1 MB"],
    [12_345_678, "pt-BR", "12,3 MB"],
  ])("labels %i bytes in %s as %s", (bytes, locale, label) => {
    expect(formatFileSize(bytes, locale)).toBe(label);
  });
});

describe("checks and section states", () => {
  it("flags a blank title and a world without metadata", () => {
    const w = buildWorld({ name: "   " });
    expect(validatePublication(w, settingsWith())).toEqual([
      { key: "title", level: "error" },
      { key: "author", level: "warning" },
      { key: "language", level: "error" },
      { key: "identifier", level: "ok" },
      { key: "isbn", level: "warning" },
      { key: "chapters", level: "error" },
    ]);
    expect(getPublishSectionStates(w, settingsWith({ format: "pdf" }))).toEqual([
      { section: "metadata", done: false },
      { section: "cover", done: false },
      { section: "content", done: false, counter: "0/0" },
      { section: "format", done: false },
    ]);
  });

  it("lets warnings pass and counts included chapters", () => {
    const w = {
      ...buildWorld({ metadata: { language: "pt-BR" }, chapters: [{ id: "a" }, { id: "b" }, { id: "c" }] }),
      cover: {} as never,
    };
    const s = settingsWith({ excludedChapterIds: ["b"] });
    expect(validatePublication(w, s).map((c) => c.level)).toEqual(["ok", "warning", "ok", "ok", "warning", "ok"]);
    expect(getPublishSectionStates(w, s)).toEqual([
      { section: "metadata", done: true },
      { section: "cover", done: true },
      { section: "content", done: true, counter: "2/3" },
      { section: "format", done: true },
    ]);
  });
});
