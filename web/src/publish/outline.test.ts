import { describe, expect, it } from "vitest";
import { buildDocxDocument } from "./docx/docx";
import { buildEpubSections } from "./epub/epubSections";
import { buildMarkdown } from "./markdown/markdown";
import { bookOutline, type BookPart } from "./outline";
import { buildPdfSpec } from "./pdf/pdfSpec";
import { defaultPublishSettings, type ExportFormat, type PublishSettings } from "./settings";
import { bookCategories, doc, mention, para, text } from "../testing/publish";
import { buildWorld } from "../testing/world";
import type { DocNode } from "../store/doc";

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
    frontMatter: {
      ...s.frontMatter,
      titlePage: true,
      rightsPage: true,
      dedication: true,
      worldMap: true,
      dedicationText: "Para {autor}",
    },
    backMatter: { ...s.backMatter, glossary: true, aboutAuthor: true, aboutAuthorText: "Escreve." },
    epub: { ...s.epub, includeConnectionMap: true },
  };
}

const kinds = (parts: BookPart[]) => parts.map((p) => (p.kind === "chapter" ? `chapter:${p.title}` : p.kind));

describe("the book's outline", () => {
  const chapters = ["chapter:(sem título)", "chapter:Dois"];
  it.each<[ExportFormat, string[]]>([
    [
      "epub",
      ["titlePage", "rightsPage", "dedication", "worldMap", ...chapters, "glossary", "connectionMap", "aboutAuthor"],
    ],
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
  ])(
    "of a glossary-only %s book keeps the front matter the format keeps, the glossary even when its flag is off",
    (format, expected) => {
      const s = allOn();
      const settings = { ...s, backMatter: { ...s.backMatter, glossary: false } };
      expect(kinds(bookOutline(format, world, settings, { onlyGlossary: true, connectionMapMade: true }))).toEqual(
        expected,
      );
    },
  );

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
    [
      "blank dedication and about-the-author texts",
      blankTexts,
      ["titlePage", "rightsPage", "worldMap", "glossary", "connectionMap"],
    ],
    ["every flag off", off, []],
    [
      "no glossary entity in the included chapters",
      (s) => ({ ...s, excludedChapterIds: ["c1"] }),
      ["titlePage", "rightsPage", "dedication", "worldMap", "connectionMap", "aboutAuthor"],
    ],
  ])("of an EPUB with %s leaves those parts out", (_, change, expected) => {
    const parts = kinds(bookOutline("epub", world, change(allOn()), { connectionMapMade: true })).filter(
      (k) => !k.startsWith("chapter"),
    );
    expect(parts).toEqual(expected);
  });

  it("has no picture page without the picture, nor a contents list without chapters or depth", () => {
    const bare = buildWorld({ categories: bookCategories, entities: [{ id: "e1", name: "Ana" }] });
    expect(kinds(bookOutline("epub", bare, allOn(), { connectionMapMade: false }))).toEqual([
      "titlePage",
      "rightsPage",
      "dedication",
      "aboutAuthor",
    ]);
    expect(kinds(bookOutline("markdown", bare, allOn()))).not.toContain("contents");
    expect(kinds(bookOutline("markdown", world, { ...allOn(), tocDepth: undefined }))).not.toContain("contents");
    const contents = bookOutline("markdown", world, allOn()).find((p) => p.kind === "contents");
    expect(contents).toEqual({ kind: "contents", titles: ["(sem título)", "Dois"] });
  });

  it("prints a code block's lines in every format, in chapters and glossary descriptions alike", () => {
    const code: DocNode = {
      type: "codeBlock",
      attrs: { language: null },
      content: [text("O diário dizia:\n\nfim & <nada>")],
    };
    const coded = buildWorld({
      categories: bookCategories,
      entities: [{ id: "e1", name: "Ana", content: doc(code) }],
      chapters: [
        {
          id: "c1",
          title: "Um",
          content: doc(
            para(text("Antes "), mention("e1"), text(".")),
            { type: "blockquote", content: [code] },
            para(text("Depois.")),
          ),
        },
      ],
    });
    const settings = { ...defaultPublishSettings(), mentions: "none" as const };
    const epub = buildEpubSections(coded, settings, "1.9.0").map((s) => s.xhtml);
    expect(epub.find((x) => x.includes("chapter-body"))).toContain(
      "<blockquote><p>O diário dizia:<br/><br/>fim &amp; &lt;nada&gt;</p></blockquote>\n<p>Depois.</p>",
    );
    expect(epub.find((x) => x.includes("glossary"))).toContain(
      "<p>O diário dizia:<br/><br/>fim &amp; &lt;nada&gt;</p>",
    );
    const pdf = buildPdfSpec(coded, settings, "1.9.0").blocks.map((b) => b.spans.map((s) => s.text).join(""));
    expect(pdf).toContain("O diário dizia:\n\nfim & <nada>");
    expect(buildDocxDocument(coded, settings, "1.9.0")).toContain(
      '<w:pStyle w:val="Quote"/></w:pPr><w:r><w:t xml:space="preserve">O diário dizia:</w:t></w:r><w:r><w:br/></w:r><w:r><w:br/></w:r><w:r><w:t xml:space="preserve">fim &amp; &lt;nada&gt;</w:t></w:r>',
    );
    const markdown = buildMarkdown(coded, settings, "1.9.0");
    expect(markdown).toContain("> O diário dizia:  \n>   \n> fim & \\<nada\\>\n\nDepois.");
    expect(markdown).toContain('## <a id="ana"></a>Ana\n\n*Personagem*\n\nO diário dizia:  \n  \nfim & \\<nada\\>');
  });

  it("keeps the bold and italic of a mention in emphasised text in every format", () => {
    const emphasised = (id: string | null, ...types: string[]): DocNode => ({
      type: "entityMention",
      attrs: { entityId: id, label: null },
      marks: types.map((type) => ({ type })),
    });
    const marked = buildWorld({
      categories: bookCategories,
      entities: [{ id: "e1", name: "Ana" }],
      chapters: [
        {
          id: "c1",
          title: "Um",
          content: doc(
            para(
              text("Viu ", ["italic"]),
              emphasised("e1", "italic"),
              text(" e ", ["italic"]),
              emphasised("gone", "bold"),
              text("."),
            ),
          ),
        },
      ],
    });
    const settings = {
      ...defaultPublishSettings(),
      mentions: "none" as const,
      backMatter: { glossary: false, aboutAuthor: false },
    };
    const chapter = buildEpubSections(marked, settings, "1.9.0").find((s) => s.title === "Um")?.xhtml;
    expect(chapter).toContain(
      "<p><em>Viu </em><em>Ana</em><em> e </em><strong><span>(entidade removida)</span></strong>.</p>",
    );
    const notes = buildEpubSections(marked, { ...settings, mentions: "hybrid" }, "1.9.0").find(
      (s) => s.title === "Um",
    )?.xhtml;
    expect(notes).toContain('<em><a epub:type="noteref" role="doc-noteref" href="#note-e1-c1">Ana</a></em>');
    expect(buildPdfSpec(marked, settings, "1.9.0").blocks.at(-1)?.spans).toEqual([
      { text: "Viu Ana e ", italic: true },
      { text: "(entidade removida)", bold: true },
      { text: "." },
    ]);
    expect(buildDocxDocument(marked, settings, "1.9.0")).toContain(
      '<w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve">Ana</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve"> e </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">(entidade removida)</w:t></w:r>',
    );
    expect(buildMarkdown(marked, settings, "1.9.0")).toContain("*Viu* *Ana* *e* **(entidade removida)**.");
    expect(
      buildMarkdown(marked, { ...settings, backMatter: { glossary: true, aboutAuthor: false } }, "1.9.0"),
    ).toContain("*Viu* *[Ana](#ana)* *e*");
  });
});
