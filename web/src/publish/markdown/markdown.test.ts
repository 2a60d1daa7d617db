import { afterEach, describe, expect, it } from "vitest";
import { i18nStore } from "../../i18n";
import type { DocNode } from "../../store/doc";
import {
  buildGlossaryMarkdown,
  buildMarkdown,
  escapeMarkdown,
  glossaryAnchor,
  markdownDocument,
  type MarkdownContext,
} from "./markdown";
import { bookCategories, doc, march7, mention, node, para, settingsWith, text } from "../../testing/publish";
import { buildWorld } from "../../testing/world";

afterEach(() => i18nStore.getState().setLocale("pt"));

const world = buildWorld({
  categories: bookCategories,
  name: "Saga",
  description: "Linha um\nLinha dois",
  metadata: {
    subtitle: " O começo ",
    seriesIndex: 0,
    author: " Eva ",
    contributors: [
      { name: " Rui ", role: "illustrator" },
      { name: " ", role: "author" },
    ],
    publisher: " Selo ",
    isbn: " 978 ",
    identifier: "uuid",
  },
  entities: [
    {
      id: "sp",
      name: "São Paulo",
      category: 1,
      aliases: ["SP", " "],
      summary: " Cidade ",
      content: doc(para(mention("dr"))),
    },
    {
      id: "dr",
      name: "Dr. Ágata Reis",
      customFields: [
        { label: "Idade", value: " 40 " },
        { label: "x", value: "y", private: true },
      ],
    },
    { id: "out", name: "Fora", category: 2 },
  ],
  chapters: [
    { id: "c1", title: "", content: doc(para(mention("sp"), text(" ,"), mention("out"), mention("gone"))) },
    { id: "c2", title: "Dois", content: doc(para(text("*a*_b_"))) },
  ],
});

const ctx = (fields: Partial<MarkdownContext> = {}): MarkdownContext => ({
  kestrel: world,
  settings: settingsWith({ typography: { ...settingsWith().typography, sceneSeparator: "asterisks" } }),
  glossary: new Set(["sp"]),
  ...fields,
});
const md = (...content: DocNode[]) => markdownDocument(doc(...content), ctx());
const item = (...content: DocNode[]) => node("listItem", ...content);

describe("Markdown blocks", () => {
  it.each([
    [
      "escapes the eight characters, and the bar and tilde, and leaves # at the start",
      [para(text("#x \\ ` * _ [ ] < > - + . ! | ~ ( )"))],
      "#x \\\\ \\` \\* \\_ \\[ \\] \\< \\> - + . ! \\| \\~ ( )",
    ],
    [
      "code is written unescaped between backticks, later marks wrap it",
      [para({ type: "text", text: "a*b", marks: [{ type: "bold" }, { type: "code" }, { type: "italic" }] })],
      "*`a*b`*",
    ],
    [
      "bold then italic gives three asterisks; strike; link and underline ignored",
      [para(text("x", ["bold", "italic"]), text("y", ["strike", "link", "underline"]))],
      "***x***~~y~~",
    ],
    [
      "white space at the ends of a marked run stands outside its delimiters",
      [
        para(
          text("Negrito ", ["bold"]),
          text("x"),
          text(" itálico\u00a0", ["italic"]),
          text("y"),
          text("  ", ["bold", "strike"]),
          text(" riscado ", ["strike", "bold"]),
        ),
      ],
      "**Negrito** x *itálico*\u00a0y   **~~riscado~~** ",
    ],
    [
      "headings",
      [
        { type: "heading", attrs: { level: 1 }, content: [text("a")] },
        { type: "heading", attrs: { level: 2 }, content: [text("b")] },
        { type: "heading", attrs: { level: 3 }, content: [text("c")] },
      ],
      "## a\n\n### b\n\n## c",
    ],
    [
      "empty paragraphs vanish at the top level, not in a quote",
      [para(), node("blockquote", para(text("a")), para())],
      "> a\n> \n> ",
    ],
    [
      "hard breaks in quotes and list items",
      [
        node("blockquote", para(text("a"), { type: "hardBreak" }, text("b"))),
        node("bulletList", item(para(text("c"), { type: "hardBreak" }, text("d")))),
      ],
      "> a  \n> b\n\n- c  \n  d",
    ],
    [
      "ordered lists count from 1",
      [
        {
          type: "orderedList",
          attrs: { start: 5 },
          content: [item(para(text("a"))), item(para(text("b")), para(text("b2")))],
        },
      ],
      "1. a\n2. b\n  b2",
    ],
    [
      "nested lists indent 4 and 10",
      [
        node(
          "bulletList",
          item(para(text("a")), node("bulletList", item(para(text("b")), node("orderedList", item(para(text("c"))))))),
        ),
      ],
      "- a\n    - b\n          1. c",
    ],
    [
      "rules are the separator; code blocks vanish",
      [para(text("a")), { type: "horizontalRule" }, { type: "codeBlock", content: [text("code")] }],
      "a\n\n* * *",
    ],
  ])("%s", (_, content, expected) => {
    expect(md(...content)).toBe(expected);
  });

  it("links mentions of glossary entities only, and writes deleted ones as the removed text", () => {
    const content = doc(para(mention("sp"), text(" e "), mention("dr", "a *doutora*"), text(" "), mention("gone")));
    expect(markdownDocument(content, ctx())).toBe("[São Paulo](#são-paulo) e a \\*doutora\\* (entidade removida)");
    const off = ctx({ settings: settingsWith({ mentionsLinkToGlossary: false }) });
    expect(markdownDocument(content, off)).toBe("São Paulo e a \\*doutora\\* (entidade removida)");
    i18nStore.getState().setLocale("en");
    expect(markdownDocument(doc(para(mention("gone"))), ctx())).toBe("(deleted entity)");
  });

  it.each([
    ["São Paulo", "são-paulo"],
    ["Dr. Ágata Reis", "dr-ágata-reis"],
    ["Львів", "львів"],
    [" a - b\u00a0c ", "a---bc"],
  ])("anchor of %j is %j", (name, anchor) => {
    expect(glossaryAnchor(buildWorld({ categories: bookCategories, entities: [{ id: "x", name }] }).entities[0])).toBe(
      anchor,
    );
  });

  it("escapes only what it must", () => {
    expect(escapeMarkdown("<a_b>")).toBe("\\<a\\_b\\>");
  });
});

describe("Markdown book", () => {
  it("writes every part in order, joined by thematic breaks, with one final line feed", () => {
    const s = settingsWith({
      frontMatter: {
        titlePage: true,
        rightsPage: true,
        dedication: true,
        worldMap: true,
        dedicationText: "Para {autor}\nE todos\n \n\n  de nós",
      },
      backMatter: { glossary: true, aboutAuthor: true, aboutAuthorText: " Mora em {titulo}. " },
      glossary: { excludedCategoryIds: ["cat-e"], hidePrivateFields: true },
      epub: { ...settingsWith().epub, watermark: " Rita_B " },
      tocDepth: 1,
    });
    expect(buildMarkdown(world, s, "1.9.0", march7)).toBe(
      [
        "# Saga\n\n## O começo\n\n*0*\n\nEva\n\nRui — ilustrador\n\n*Selo*\n\n\n\n> Linha um\n> Linha dois",
        "© 2025  Eva \n\nTodos os direitos reservados. Nenhuma parte desta obra pode ser reproduzida sem autorização do autor.\n\nEdição digital — gerada com o Kestrelon 1.9.0.\n\nISBN  978 \n\nSelo: Selo\n\nEsta é uma obra de ficção. Nomes, personagens, lugares e acontecimentos são produto da imaginação do autor.",
        "*Para  Eva*\n*E todos*\n\n\n*de nós*",
        "## Sumário\n\n- (sem título)\n- Dois",
        "# (sem título)\n\n[São Paulo](#são-paulo),Fora(entidade removida)\n\n*Rita\\_B*",
        "# Dois\n\n\\*a\\*\\_b\\_\n\n*Rita\\_B*",
        '# Glossário de entidades\n\n## <a id="são-paulo"></a>São Paulo\n\n*Lugar · SP*\n\nCidade\n\nDr. Ágata Reis',
        "# Eva\n\nMora em Saga.",
        "<!-- 978 -->",
      ].join("\n\n---\n\n") + "\n",
    );
  });

  it("is a single line feed with everything off and nothing to identify", () => {
    const s = settingsWith({
      frontMatter: { titlePage: false, rightsPage: false, dedication: false, worldMap: false },
      backMatter: { glossary: false, aboutAuthor: false },
      excludedChapterIds: ["c1", "c2"],
    });
    expect(buildMarkdown(buildWorld({ chapters: world.chapters }), s, "1.9.0", march7)).toBe("\n");
  });

  it("has no contents without tocDepth or without chapters, and the identifier when there is no ISBN", () => {
    const off = { ...settingsWith(), tocDepth: undefined };
    expect(buildMarkdown(world, off, "1.9.0", march7)).not.toContain("## Sumário");
    const noChapters = settingsWith({ excludedChapterIds: ["c1", "c2"] });
    expect(buildMarkdown(world, noChapters, "1.9.0", march7)).not.toContain("## Sumário");
    const w = buildWorld({ metadata: { identifier: " id-1 " } });
    expect(buildMarkdown(w, settingsWith(), "1", march7).endsWith("\n\n---\n\n<!-- id-1 -->\n")).toBe(true);
  });

  it("writes a glossary-only text whatever the glossary flag says", () => {
    const s = settingsWith({
      backMatter: { glossary: false, aboutAuthor: false },
      glossary: { excludedCategoryIds: [], hidePrivateFields: false },
    });
    expect(buildGlossaryMarkdown(world, s)).toBe(
      "# Saga\n\n---\n\n# Glossário de entidades\n\n## Fora\n\n## São Paulo\n\n*Lugar · SP*\n\nCidade\n\nDr. Ágata Reis\n",
    );
    expect(buildGlossaryMarkdown(buildWorld({ name: "Vazio" }), s)).toBe("# Vazio\n");
  });

  it("lists shown custom fields of an entry", () => {
    const shown = buildGlossaryMarkdown(
      buildWorld({
        categories: bookCategories,
        entities: [
          {
            id: "dr",
            name: "Dr",
            customFields: [
              { label: "Idade", value: " 40 " },
              { label: "x", value: "y", private: true },
              { label: "v", value: " " },
            ],
          },
        ],
        chapters: [{ id: "c", content: doc(para(mention("dr"))) }],
      }),
      settingsWith(),
    );
    expect(shown.endsWith("## Dr\n\n*Personagem*\n\n- **Idade:**  40 \n")).toBe(true);
  });
});
