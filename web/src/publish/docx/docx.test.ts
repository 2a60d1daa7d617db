import { afterEach, describe, expect, it } from "vitest";
import { i18nStore } from "../../i18n";
import { buildDocxDocument, buildDocxEntries, buildDocxStyles, docxBlock, escapeDocxText } from "./docx";
import { bookCategories, doc, march7, mention, node, para, settingsWith, text } from "../../testing/publish";
import { buildWorld } from "../../testing/world";
import type { DocNode } from "../../store/doc";

afterEach(() => i18nStore.getState().setLocale("pt"));

const head =
  '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>';
const tail = "<w:sectPr/></w:body></w:document>";
const pb = '<w:p><w:r><w:br w:type="page"/></w:r></w:p>';
const t = (text: string) => `<w:t xml:space="preserve">${text}</w:t>`;
const r = (text: string, rPr = "") => `<w:r>${rPr}${t(text)}</w:r>`;
const p = (runs: string, pPr = "") => `<w:p>${pPr}${runs}</w:p>`;
const style = (id: string) => `<w:pPr><w:pStyle w:val="${id}"/></w:pPr>`;
const center = '<w:pPr><w:jc w:val="center"/></w:pPr>';

const off = { titlePage: false, rightsPage: false, dedication: false, worldMap: false };
const noBack = { glossary: false, aboutAuthor: false };
const ana = {
  id: "ana",
  name: "Ana",
  aliases: ["A"],
  summary: " Guia ",
  customFields: [
    { label: "L", value: "v" },
    { label: "P", value: "s", private: true },
    { label: "B", value: " " },
  ],
};
const world = buildWorld({ categories: bookCategories, name: "Saga", entities: [ana] });
const ctx = {
  kestrel: world,
  settings: settingsWith({ typography: { ...settingsWith().typography, sceneSeparator: "asterisks" } }),
};
const blocks = (...nodes: DocNode[]) => nodes.flatMap((n) => docxBlock(n, ctx)).join("");

describe("DOCX blocks", () => {
  it.each([
    ["an empty paragraph has one empty run", [para()], p(r(""))],
    [
      "marks: bold, italic, strike in order; code, underline and link plain",
      [para(text("a", ["strike", "italic", "bold"]), text("b", ["code", "underline", "link"]))],
      p(r("a", "<w:rPr><w:b/><w:i/><w:strike/></w:rPr>") + r("b")),
    ],
    [
      "escapes & < > and quotes, keeps apostrophes, drops what XML forbids",
      [para(text("a & <b> \"c\" 'd'\u0001"))],
      p(r("a &amp; &lt;b&gt; &quot;c&quot; 'd'")),
    ],
    [
      "headings of levels 1, 2 and 4; an empty one has no run",
      [
        { type: "heading", attrs: { level: 1 }, content: [text("a")] },
        { type: "heading", attrs: { level: 2 }, content: [text("b")] },
        { type: "heading", attrs: { level: 4 } },
      ],
      p(r("a"), style("Heading2")) + p(r("b"), style("Heading3")) + p("", style("Heading2")),
    ],
    [
      "lists give list paragraphs, each item opening with its number; empty children have no run",
      [node("orderedList", node("listItem", para(text("a")), para(), { type: "horizontalRule" }))],
      p(r("1. ") + r("a"), style("ListParagraph")) + p("", style("ListParagraph")) + p("", style("ListParagraph")),
    ],
    [
      "quotes; a nested list gives paragraphs of its own, with bullets",
      [
        node(
          "blockquote",
          para(text("q")),
          node("bulletList", node("listItem", para(text("x"))), node("listItem", para(text("y")))),
        ),
      ],
      p(r("q"), style("Quote")) + p(r("• ") + r("x"), style("Quote")) + p(r("• ") + r("y"), style("Quote")),
    ],
    [
      "a rule is the centred separator; code blocks vanish; hard breaks and mentions",
      [
        { type: "horizontalRule" },
        { type: "codeBlock", content: [text("c")] },
        para(mention("ana", "a guia"), { type: "hardBreak" }, mention("ana"), mention("gone")),
      ],
      p(r("* * *"), center) + p(r("a guia") + "<w:r><w:br/></w:r>" + r("Ana") + r("(entidade removida)")),
    ],
  ])("%s", (_, nodes, expected) => {
    expect(blocks(...nodes)).toBe(expected);
  });

  it("writes the removed text in the interface language", () => {
    i18nStore.getState().setLocale("en");
    expect(blocks(para(mention("gone")))).toBe(p(r("(deleted entity)")));
    expect(escapeDocxText("\n\t")).toBe("\n\t");
  });
});

describe("DOCX document", () => {
  const full = buildWorld({
    categories: bookCategories,
    name: "Saga",
    metadata: {
      subtitle: " Sub ",
      author: " Eva ",
      contributors: [
        { name: " Rui ", role: "translator" },
        { name: "  ", role: "author" },
      ],
      series: "S",
      publisher: "P",
    },
    entities: [ana],
    chapters: [
      { id: "c1", title: "", content: doc(para(mention("ana"), text(" ."))) },
      { id: "c2", title: "  ", content: doc() },
    ],
  });

  it("writes title page, rights, dedication, chapters, glossary and about the author", () => {
    const s = settingsWith({
      frontMatter: {
        titlePage: true,
        rightsPage: true,
        dedication: true,
        worldMap: true,
        rightsPageText: "A {titulo}\nlinha\n\n\nB",
        dedicationText: " Para\nti\n\n\nE mais ",
      },
      backMatter: { glossary: true, aboutAuthor: true, aboutAuthorText: "Um\n\nDois" },
      chapterStartsOnNewPage: false,
    });
    expect(buildDocxDocument(full, s, "1.9.0", march7)).toBe(
      head +
        p(r("Saga"), '<w:pPr><w:pStyle w:val="Title"/><w:jc w:val="center"/></w:pPr>') +
        p(r("Sub"), '<w:pPr><w:pStyle w:val="Subtitle"/><w:jc w:val="center"/></w:pPr>') +
        p(r("Eva"), center) +
        p(r("Rui — tradutor", "<w:rPr><w:i/></w:rPr>"), center) +
        pb +
        p(`<w:r>${t("A Saga")}<w:br/>${t("linha")}</w:r>`) +
        p(r("B")) +
        pb +
        p(`<w:r><w:rPr><w:i/></w:rPr>${t("Para")}<w:br/>${t("ti")}</w:r>`, center) +
        p(r("E mais", "<w:rPr><w:i/></w:rPr>"), center) +
        p(r("(sem título)"), style("Heading1")) +
        p(r("Ana") + r(".")) +
        p(r("  "), style("Heading1")) +
        pb +
        p(r("Glossário de entidades"), style("Heading1")) +
        p(r("Ana"), style("Heading2")) +
        p(r("Personagem · A", "<w:rPr><w:i/></w:rPr>")) +
        p(r("Guia")) +
        p(r("L: ", "<w:rPr><w:b/></w:rPr>") + r("v"), style("ListParagraph")) +
        pb +
        p(r("Eva"), style("Heading1")) +
        p(r("Um")) +
        p(r("Dois")) +
        tail,
    );
  });

  it("opens on a page break when the first section written starts with one", () => {
    const s = settingsWith({ frontMatter: off, backMatter: noBack });
    expect(
      buildDocxDocument(full, s, "1", march7).startsWith(head + pb + p(r("(sem título)"), style("Heading1"))),
    ).toBe(true);
  });

  it("keeps front matter in the glossary-only variant, writes the glossary whatever its flag, no chapters", () => {
    const s = settingsWith({
      backMatter: { glossary: false, aboutAuthor: true, aboutAuthorText: "x" },
      glossary: { excludedCategoryIds: [], hidePrivateFields: false },
    });
    const out = buildDocxDocument(full, s, "1", march7, true);
    expect(out).toContain(p(r("Saga"), '<w:pPr><w:pStyle w:val="Title"/><w:jc w:val="center"/></w:pPr>'));
    expect(out).toContain(pb + p(r("Glossário de entidades"), style("Heading1")));
    expect(out).toContain(p(r("P: ", "<w:rPr><w:b/></w:rPr>") + r("s"), style("ListParagraph")));
    expect(out).not.toContain("(sem título)");
    expect(out).not.toContain(p(r("Eva"), style("Heading1")));
    expect(buildDocxDocument(buildWorld(), settingsWith({ frontMatter: off }), "1", march7, true)).toBe(head + tail);
  });

  it("packs the five parts in order with the fixed texts", () => {
    const entries = buildDocxEntries(full, settingsWith(), "1.9.0", march7);
    expect(entries.map((e) => e.name)).toEqual([
      "[Content_Types].xml",
      "_rels/.rels",
      "word/_rels/document.xml.rels",
      "word/styles.xml",
      "word/document.xml",
    ]);
    expect(entries[0].content).toBe(
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>',
    );
    expect(entries[1].content).toBe(
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    );
    expect(entries[2].content).toContain(
      'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>',
    );
    expect(entries[3].content).toBe(buildDocxStyles());
    expect(buildDocxStyles()).toContain(
      '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:pPr><w:spacing w:before="360" w:after="200"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:sz w:val="36"/><w:b/></w:rPr></w:style>',
    );
    expect(
      buildDocxStyles().endsWith(
        '<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:pPr><w:ind w:left="720"/></w:pPr><w:rPr></w:rPr></w:style></w:styles>',
      ),
    ).toBe(true);
    expect(entries.every((e) => !e.content.includes("\n"))).toBe(true);
  });
});
