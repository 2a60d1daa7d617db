import { describe, expect, it } from "vitest";
import { bookOutline, type BookPart } from "./outline";
import { defaultPublishSettings, type ExportFormat, type PublishSettings } from "./settings";
import { bookCategories, doc, mention, para, text } from "./testing";
import { buildWorld } from "../testing/world";

const world = buildWorld({
  categories: bookCategories,
  worldMap: { dataUrl: "data:image/jpeg;base64,AA==" },
  entities: [{ id: "e1", name: "Ana" }],
  chapters: [
    { id: "c1", title: "", content: doc(para(mention("e1", "Ana"), text(" chega."))) },
    { id: "c2", title: "Dois" },
  ],
});

/** Every flag on, both user texts written, the contents list set. */
function allOn(): PublishSettings {
  const s = defaultPublishSettings();
  return {
    ...s,
    tocDepth: 2,
    frontMatter: { ...s.frontMatter, titlePage: true, rightsPage: true, dedication: true, worldMap: true, dedicationText: "Para {autor}" },
    backMatter: { ...s.backMatter, glossary: true, aboutAuthor: true, aboutAuthorText: "Escreve." },
    epub: { ...s.epub, includeConnectionMap: true },
  };
}

const kinds = (parts: BookPart[]) => parts.map((p) => (p.kind === "chapter" ? `chapter:${p.title}` : p.kind));

describe("the book's outline", () => {
  const chapters = ["chapter:(sem título)", "chapter:Dois"];
  it.each<[ExportFormat, string[]]>([
    ["epub", ["titlePage", "rightsPage", "dedication", "worldMap", ...chapters, "glossary", "connectionMap", "aboutAuthor"]],
    ["pdf", ["titlePage", "rightsPage", "dedication", ...chapters, "glossary", "aboutAuthor"]],
    ["docx", ["titlePage", "rightsPage", "dedication", ...chapters, "glossary", "aboutAuthor"]],
    ["markdown", ["titlePage", "rightsPage", "dedication", "contents", ...chapters, "glossary", "aboutAuthor"]],
  ])("of a whole %s book, every flag on, is in one order", (format, expected) => {
    expect(kinds(bookOutline(format, world, allOn(), { connectionMapMade: true }))).toEqual(expected);
  });

  it.each<[ExportFormat, string[]]>([
    ["epub", ["titlePage", "glossary"]],
    ["pdf", ["titlePage", "rightsPage", "dedication", "glossary"]],
    ["docx", ["titlePage", "rightsPage", "dedication", "glossary"]],
    ["markdown", ["glossary"]],
  ])("of a glossary-only %s book keeps the front matter the format keeps, the glossary even when its flag is off", (format, expected) => {
    const s = allOn();
    const settings = { ...s, backMatter: { ...s.backMatter, glossary: false } };
    expect(kinds(bookOutline(format, world, settings, { onlyGlossary: true, connectionMapMade: true }))).toEqual(expected);
  });

  const off = (s: PublishSettings): PublishSettings => ({
    ...s,
    frontMatter: { ...s.frontMatter, titlePage: false, rightsPage: false, dedication: false, worldMap: false },
    backMatter: { ...s.backMatter, glossary: false, aboutAuthor: false },
    epub: { ...s.epub, includeConnectionMap: false },
  });
  const blankTexts = (s: PublishSettings): PublishSettings => ({
    ...s,
    frontMatter: { ...s.frontMatter, dedicationText: "  \n" },
    backMatter: { ...s.backMatter, aboutAuthorText: " " },
  });
  it.each<[string, (s: PublishSettings) => PublishSettings, string[]]>([
    ["blank dedication and about-the-author texts", blankTexts, ["titlePage", "rightsPage", "worldMap", "glossary", "connectionMap"]],
    ["every flag off", off, []],
    ["no glossary entity in the included chapters", (s) => ({ ...s, excludedChapterIds: ["c1"] }), ["titlePage", "rightsPage", "dedication", "worldMap", "connectionMap", "aboutAuthor"]],
  ])("of an EPUB with %s leaves those parts out", (_, change, expected) => {
    const parts = kinds(bookOutline("epub", world, change(allOn()), { connectionMapMade: true })).filter((k) => !k.startsWith("chapter"));
    expect(parts).toEqual(expected);
  });

  it("has no picture page without the picture, nor a contents list without chapters or depth", () => {
    const bare = buildWorld({ categories: bookCategories, entities: [{ id: "e1", name: "Ana" }] });
    expect(kinds(bookOutline("epub", bare, allOn(), { connectionMapMade: false }))).toEqual(["titlePage", "rightsPage", "dedication", "aboutAuthor"]);
    expect(kinds(bookOutline("markdown", bare, allOn()))).not.toContain("contents");
    expect(kinds(bookOutline("markdown", world, { ...allOn(), tocDepth: undefined }))).not.toContain("contents");
    const contents = bookOutline("markdown", world, allOn()).find((p) => p.kind === "contents");
    expect(contents).toEqual({ kind: "contents", titles: ["(sem título)", "Dois"] });
  });
});
