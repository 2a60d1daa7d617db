import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { i18nStore } from "../../i18n";
import type { DocNode } from "../../store/doc";
import { buildPdfSpec, pdfFamilyForFont, pdfPageSizes, type Block } from "./pdfSpec";
import {
  bookCategories,
  doc,
  hasDriver,
  march7,
  mention,
  node,
  para,
  runHostCommand,
  settingsWith,
  tempDir,
  text,
} from "../../testing/publish";
import { buildWorld } from "../../testing/world";

afterEach(() => i18nStore.getState().setLocale("pt"));

const off = { titlePage: false, rightsPage: false, dedication: false, worldMap: false };
const noBack = { glossary: false, aboutAuthor: false };
const bare = settingsWith({ frontMatter: off, backMatter: noBack });
const entities = [
  {
    id: "ana",
    name: "Ana",
    aliases: ["a", " "],
    summary: " Guia ",
    customFields: [
      { label: "L", value: " v " },
      { label: "P", value: "s", private: true },
    ],
  },
  { id: "zé", name: "Zé", category: 2 },
];
const chapterBlocks = (content: DocNode, settings = bare) =>
  buildPdfSpec(
    buildWorld({ categories: bookCategories, entities, chapters: [{ id: "c", title: "T", content }] }),
    settings,
    "1.9.0",
    march7,
  ).blocks.slice(1);
const short = (b: Block) =>
  [
    b.style,
    b.spans.map((s) => s.text + (s.bold ? "*b" : "") + (s.italic ? "*i" : "")).join("|"),
    ["pageBreakBefore", "indent", "dropCap", "smallCaps", "bare"].filter((f) => b[f as keyof Block] === true).join(","),
  ].join(" ");

describe("PDF chapter blocks", () => {
  it("opens a chapter with a drop cap and no indent, then indents", () => {
    expect(chapterBlocks(doc(para(text("a")), para(text("b")), para(text("c"))))).toEqual([
      { style: "body", spans: [{ text: "a" }], indent: false, dropCap: true, smallCaps: false },
      { style: "body", spans: [{ text: "b" }], indent: true, dropCap: false, smallCaps: false },
      { style: "body", spans: [{ text: "c" }], indent: true, dropCap: false, smallCaps: false },
    ]);
  });

  it.each([
    [
      "blank paragraphs add nothing and leave the opening",
      [para(), para(text("  ")), para({ type: "hardBreak" }), para(text("a"))],
      ["body a dropCap"],
    ],
    [
      "headings and quotes come first and keep the opening",
      [
        { type: "heading", attrs: { level: 1 }, content: [text("h")] },
        node("blockquote", para(text("q")), para()),
        para(text("a")),
      ],
      ["heading2 h ", "quote q ", "quote  ", "body a dropCap"],
    ],
    [
      "a scene break suppresses the next indent only",
      [para(text("a")), { type: "horizontalRule" }, para(text("b")), para(text("c"))],
      ["body a dropCap", "separator \u2767 ", "body b ", "body c indent"],
    ],
    [
      "heading levels 1, 2, 3",
      [1, 2, 3].map((level) => ({ type: "heading", attrs: { level }, content: [text(String(level))] })),
      ["heading2 1 ", "heading3 2 ", "heading2 3 "],
    ],
    [
      "list items open with their numbers or bullets; an empty item has its marker; nested lists and quotes give blocks of their own",
      [
        node(
          "orderedList",
          node("listItem", para(text("a", ["bold"])), para(text("a2"))),
          node("listItem", para()),
          node("listItem", node("bulletList", node("listItem", para(text("x"))), node("listItem", para(text("y"))))),
        ),
        node("blockquote", para(text("q")), node("blockquote", para(text("r")), para(text("s")))),
      ],
      [
        "listItem 1. |a*b ",
        "listItem a2 ",
        "listItem 2.  ",
        "listItem 3. • x ",
        "listItem • y ",
        "quote q ",
        "quote r ",
        "quote s ",
      ],
    ],
    [
      "bold and italic marks only; a code block prints as a paragraph",
      [
        para(text("a", ["bold", "underline"]), text("b", ["italic", "strike", "code"])),
        { type: "codeBlock", content: [text("code")] },
      ],
      ["body a*b|b*i dropCap", "body code indent"],
    ],
    [
      "a mention and the punctuation after it share one span",
      [para(text("Viu "), mention("ana"), text(" , e"), text("la", ["bold"]))],
      ["body Viu Ana, e|la*b dropCap"],
    ],
    [
      "mentions: label, name, removed; hard break as a line feed",
      [para(mention("ana", "a guia"), { type: "hardBreak" }, mention("ana"), mention("gone"))],
      ["body a guia\nAna(entidade removida) dropCap"],
    ],
  ])("%s", (_, content, expected) => {
    expect(chapterBlocks(doc(...(content as DocNode[]))).map(short)).toEqual(expected);
  });

  it("opens with small capitals or nothing as the settings say", () => {
    const smallCaps = settingsWith({
      frontMatter: off,
      backMatter: noBack,
      typography: { ...bare.typography, chapterOpening: "smallCaps" },
    });
    expect(chapterBlocks(doc(para(text("a"))), smallCaps).map(short)).toEqual(["body a smallCaps"]);
  });

  it("prints an unknown separator as an empty span that the typesetter accepts", () => {
    const s = settingsWith({
      frontMatter: off,
      backMatter: noBack,
      typography: { ...bare.typography, sceneSeparator: "stars" as never },
    });
    expect(chapterBlocks(doc({ type: "horizontalRule" }), s)).toEqual([{ style: "separator", spans: [{ text: "" }] }]);
  });
});

describe("the PdfSpec of a book", () => {
  const world = buildWorld({
    categories: bookCategories,
    name: "Saga",
    metadata: {
      subtitle: " Sub ",
      author: " Eva ",
      contributors: [
        { name: " Rui ", role: "translator" },
        { name: " ", role: "author" },
      ],
    },
    entities,
    chapters: [
      { id: "c1", title: "", content: doc(para(mention("ana"), mention("zé"))) },
      { id: "c2", title: "  ", content: doc(para(text("x"))) },
    ],
  });

  it("builds the record from the world and the settings", () => {
    const s = settingsWith({
      frontMatter: {
        ...off,
        titlePage: true,
        rightsPage: true,
        dedication: true,
        rightsPageText: " A\n\n\nB {titulo} ",
        dedicationText: "Para\nti",
      },
      backMatter: { glossary: true, aboutAuthor: true, aboutAuthorText: "Um\n\nDois" },
      chapterStartsOnNewPage: false,
      glossary: { excludedCategoryIds: ["cat-e"], hidePrivateFields: true },
      typography: { ...bare.typography, font: "Public Sans", sizePt: 10.5, lineHeight: 1.45 },
      pdf: { pageSize: "a5", pageNumbers: false, runningHead: false },
    });
    const spec = buildPdfSpec(world, s, "1.9.0", march7);
    expect(Object.keys(spec)).toEqual([
      "title",
      "author",
      "page",
      "family",
      "sizePt",
      "lineHeight",
      "runningHead",
      "pageNumbers",
      "blocks",
      "language",
    ]);
    expect({ ...spec, blocks: spec.blocks.map(short) }).toEqual({
      title: "Saga",
      author: " Eva ",
      page: { widthMm: 148, heightMm: 210, marginTopMm: 18, marginBottomMm: 18, marginInnerMm: 18, marginOuterMm: 14 },
      family: "sans",
      sizePt: 10.5,
      lineHeight: 1.45,
      runningHead: "",
      pageNumbers: false,
      language: "pt-BR",
      blocks: [
        "title Saga bare",
        "subtitle Sub bare",
        "author Eva bare",
        "author Rui — tradutor*i bare",
        "body A pageBreakBefore,bare",
        "body B Saga bare",
        "body Para\nti*i pageBreakBefore,bare",
        "heading1 (sem título) ",
        "body AnaZé dropCap",
        "heading1    ",
        "body x dropCap",
        "heading1 Glossário de entidades pageBreakBefore",
        "heading2 Ana ",
        "body Personagem · a*i ",
        "body Guia ",
        "listItem L: *b| v  ",
        "heading1 Eva pageBreakBefore",
        "body Um ",
        "body Dois ",
      ],
    });
    expect(spec.blocks[7].pageBreakBefore).toBe(false);
  });

  it("prints the glossary alone with its own flag off, keeping the front matter", () => {
    const s = settingsWith({
      backMatter: { glossary: false, aboutAuthor: true, aboutAuthorText: "x" },
      glossary: { excludedCategoryIds: [], hidePrivateFields: false },
    });
    const blocks = buildPdfSpec(world, s, "1.9.0", march7, { onlyGlossary: true }).blocks.map(short);
    expect(blocks[0]).toBe("title Saga bare");
    expect(blocks.some((b) => b === "body © 2025  Eva pageBreakBefore,bare")).toBe(true);
    expect(blocks.filter((b) => b.startsWith("heading1"))).toEqual(["heading1 Glossário de entidades pageBreakBefore"]);
    expect(blocks).toContain("listItem P: *b|s ");
    expect(blocks).toContain("heading2 Zé ");
  });

  it("uses the trade geometry, page numbers and running head by default and for an unknown size", () => {
    const old = { ...bare };
    delete old.pdf;
    const spec = buildPdfSpec(world, old, "1", march7);
    expect([spec.page, spec.pageNumbers, spec.runningHead, spec.family]).toEqual([
      pdfPageSizes.trade,
      true,
      "Saga",
      "serif",
    ]);
    const odd = buildPdfSpec(
      world,
      { ...bare, pdf: { pageSize: "letter" as never, pageNumbers: true, runningHead: true } },
      "1",
      march7,
    );
    expect(odd.page).toEqual(pdfPageSizes.trade);
  });

  it("names the book's language, or the interface's when the book has none", () => {
    const named = (language: string | undefined) =>
      buildPdfSpec(buildWorld({ metadata: { language } }), bare, "1", march7).language;
    expect(named(" en-GB ")).toBe("en-GB");
    expect(named("  ")).toBe("pt-BR");
    i18nStore.getState().setLocale("en");
    expect(named(undefined)).toBe("en-US");
  });

  it("titles about the author with the message when there is no author", () => {
    i18nStore.getState().setLocale("en");
    const s = settingsWith({
      frontMatter: off,
      backMatter: { glossary: false, aboutAuthor: true, aboutAuthorText: " Hi " },
      excludedChapterIds: ["c1", "c2"],
    });
    expect(buildPdfSpec(buildWorld(), s, "1", march7).blocks.map(short)).toEqual([
      "heading1 About the author pageBreakBefore",
      "body Hi ",
    ]);
  });

  it.each([
    ["Lora", "serif"],
    ["Georgia", "serif"],
    ["Public Sans", "sans"],
    ["Courier New", "mono"],
    ["JetBrains Mono", "mono"],
    ["Arial", "sans"],
  ])("family of %s is %s", (font, family) => {
    expect(pdfFamilyForFont(font)).toBe(family);
  });

  it.skipIf(!hasDriver)(
    "is typeset by build_pdf, no space printed between a mention and its comma, lists with their numbers",
    async () => {
      const list = {
        type: "orderedList",
        content: [node("listItem", para(text("Cedo"))), node("listItem", para(text("Tarde")))],
      };
      const w = buildWorld({
        categories: bookCategories,
        entities,
        chapters: [
          {
            id: "c",
            title: "Um",
            content: doc(para(text("Primeiro.")), para(mention("ana"), text(", que partiu.")), list),
          },
        ],
      });
      const bytes = (await runHostCommand("build_pdf", {
        spec: buildPdfSpec(w, settingsWith(), "1.9.0", march7),
      })) as number[];
      expect(String.fromCharCode(...bytes.slice(0, 5))).toBe("%PDF-");
      const dir = tempDir("pdf");
      fs.writeFileSync(path.join(dir, "book.pdf"), Buffer.from(bytes));
      const printed = spawnSync("pdftotext", [path.join(dir, "book.pdf"), "-"], { encoding: "utf8" }).stdout;
      expect(printed).toContain("Ana, que partiu.");
      expect(printed).toContain("1. Cedo\n2. Tarde");
      expect(printed).toContain("Glossário de entidades");
    },
  );
});
