import { afterEach, describe, expect, it } from "vitest";
import { i18nStore } from "../../i18n";
import type { DocNode } from "../../store/doc";
import { buildChapterXhtml, docToXhtml, idPart, noteId } from "./chapterXhtml";
import { escapeXhtml } from "../markup";
import { bookCategories, doc, mention, node, para, settingsWith, text } from "../../testing/publish";
import { buildWorld } from "../../testing/world";

afterEach(() => i18nStore.getState().setLocale("pt"));

const world = buildWorld({
  categories: bookCategories,
  entities: [
    {
      id: "ana",
      name: "Ana Lima",
      summary: "  A   viajante\nde Lisboa ",
      content: doc(para(text("Nasceu em ")), para(mention("rio"), text("."))),
    },
    { id: "rio", name: "Rio", summary: "Um rio." },
    { id: "sem", name: "Sem nada", content: doc(para(), para(text("  "))) },
  ],
});

const h = (level: number | undefined, ...content: DocNode[]): DocNode => ({
  type: "heading",
  ...(level ? { attrs: { level } } : {}),
  content,
});
const chapter = (content: DocNode) => ({
  id: "c",
  title: "T",
  order: 0,
  content,
  tags: [],
  createdAt: "",
  updatedAt: "",
});
const xhtml = (content: DocNode, fields = {}, index = 0) =>
  buildChapterXhtml(world, settingsWith(fields), chapter(content), index);

describe("chapter XHTML", () => {
  it.each([
    ["an empty chapter", doc(para()), '<div class="chapter-body">\n<p>&#160;</p>\n</div>'],
    ["a document without children", doc(), '<div class="chapter-body">\n\n</div>'],
    [
      "a paragraph of a hard break",
      doc(para({ type: "hardBreak" })),
      '<div class="chapter-body">\n<p><br/></p>\n</div>',
    ],
    [
      "marks wrap in list order; underline and links write plain text",
      doc(
        para(
          { type: "text", text: "a", marks: [{ type: "bold" }, { type: "italic" }] },
          text("b", ["underline", "link", "strike", "code"]),
        ),
      ),
      '<div class="chapter-body">\n<p><em><strong>a</strong></em><code><s>b</s></code></p>\n</div>',
    ],
    [
      "escapes &, < and > but not quotes; drops characters XML forbids",
      doc(para(text("1 < 2 & 3 > \"x\" 'y'\u000b\u0000"))),
      '<div class="chapter-body">\n<p>1 &lt; 2 &amp; 3 &gt; "x" \'y\'</p>\n</div>',
    ],
    [
      "lists, quotes and rules; a code block as a paragraph; ordered lists restart at 1",
      doc(
        { type: "orderedList", attrs: { start: 5 }, content: [node("listItem", para(text("a")), para(text("b")))] },
        node("bulletList", node("listItem", para(text("c")))),
        node("blockquote", para(text("q"))),
        { type: "horizontalRule" },
        { type: "codeBlock", content: [text("code")] },
      ),
      '<div class="chapter-body">\n<ol><li><p>a</p><p>b</p></li></ol>\n<ul><li><p>c</p></li></ul>\n<blockquote><p>q</p></blockquote>\n<p class="scene-break">\u2767</p>\n<p>code</p>\n</div>',
    ],
  ])("%s", (_, content, expected) => {
    expect(xhtml(content, { mentions: "none" }).xhtml).toBe(expected);
  });

  it("makes one note per entity and chapter, at its first mention, with the current name in bold", () => {
    const content = doc(
      h(1, text("Sobre "), mention("ana", "a moça")),
      para(mention("ana"), text(" , e "), mention("rio"), text(" ."), mention("ana", "Ana")),
    );
    const { xhtml: out, subheadings } = xhtml(content, {}, 2);
    expect(out).toBe(
      [
        '<div class="chapter-body">',
        '<h2 id="h-1">Sobre <a epub:type="noteref" role="doc-noteref" href="#note-ana-c3">a moça</a></h2>',
        '<p><a epub:type="noteref" role="doc-noteref" href="#note-ana-c3">Ana Lima</a>, e <a epub:type="noteref" role="doc-noteref" href="#note-rio-c3">Rio</a>.<a epub:type="noteref" role="doc-noteref" href="#note-ana-c3">Ana</a></p>',
        "</div>",
        '<aside epub:type="footnote" role="doc-footnote" id="note-ana-c3"><p><strong>Ana Lima</strong> \u2014 Nasceu em Rio.</p></aside>',
        '<aside epub:type="footnote" role="doc-footnote" id="note-rio-c3"><p><strong>Rio</strong> \u2014 Um rio.</p></aside>',
      ].join("\n"),
    );
    expect(subheadings).toEqual([{ anchor: "h-1", title: "Sobre a moça" }]);
  });

  it.each([
    ["summaryOnly", "ana", "A viajante de Lisboa"],
    ["hybrid", "sem", ""],
  ] as const)("mode %s for %s gives the note body %j", (mentions, id, body) => {
    const out = xhtml(doc(para(mention(id))), { mentions }).xhtml;
    // A note without a body is the name alone, with no dash after it.
    expect(out.split("\n").at(-1)).toMatch(new RegExp(`</strong>${body === "" ? "" : ` \u2014 ${body}`}</p></aside>$`));
  });

  it("writes every entity id into its note's id and link as plain letters, never as markup", () => {
    const crafted = `x"><script>alert('1')</script> y_`;
    const odd = {
      ...world,
      entities: [...world.entities, { ...world.entities[1], id: crafted, name: "Eva", summary: "" }],
    };
    const out = buildChapterXhtml(
      odd,
      settingsWith(),
      { ...world.chapters[0], content: doc(para(mention(crafted))) },
      0,
    ).xhtml;
    const id = "note-x_22__3e__3c_script_3e_alert_28__27_1_27__29__3c__2f_script_3e__20_y_5f_-c1";
    expect(out).toBe(
      [
        '<div class="chapter-body">',
        `<p><a epub:type="noteref" role="doc-noteref" href="#${id}">Eva</a></p>`,
        "</div>",
        `<aside epub:type="footnote" role="doc-footnote" id="${id}"><p><strong>Eva</strong></p></aside>`,
      ].join("\n"),
    );
    expect([noteId("a-1", 0), idPart("_"), idPart("_5f_")]).toEqual(["note-a-1-c1", "_5f_", "_5f_5f_5f_"]);
  });

  it("writes deleted mentions as spans in every mode, and mentions as bare text without notes", () => {
    const content = doc(para(mention("gone"), mention("gone", "Velho"), mention(null), mention("rio")));
    expect(xhtml(content, { mentions: "none" }).xhtml).toBe(
      '<div class="chapter-body">\n<p><span>(entidade removida)</span><span>Velho</span><span>(entidade removida)</span>Rio</p>\n</div>',
    );
    i18nStore.getState().setLocale("en");
    expect(xhtml(content).xhtml).toContain("<span>(deleted entity)</span><span>Velho</span>");
  });

  it("numbers the headings of every level but 2 when the contents go two levels deep", () => {
    const content = doc(h(1, text("Um")), h(2, text("Dois")), h(3, text("a"), text("b", ["bold"])), h(undefined), h(1));
    const two = xhtml(content);
    expect(two.xhtml).toContain(
      '<h2 id="h-1">Um</h2>\n<h3>Dois</h3>\n<h2 id="h-2">a<strong>b</strong></h2>\n<h2 id="h-3"></h2>\n<h2 id="h-4"></h2>',
    );
    expect(two.subheadings.map((s) => `${s.anchor}=${s.title}`)).toEqual(["h-1=Um", "h-2=ab", "h-3=", "h-4="]);
    for (const tocDepth of [1, undefined] as const) {
      const one = xhtml(content, { tocDepth });
      expect([one.subheadings, one.xhtml.includes(" id=")]).toEqual([[], false]);
    }
  });

  it("puts the watermark after the notes, trimmed and escaped; spaces add nothing", () => {
    const content = doc(para(mention("rio")));
    const base = settingsWith().epub;
    expect(
      xhtml(content, { epub: { ...base, watermark: " Rita & Co " } })
        .xhtml.split("\n")
        .slice(-2),
    ).toEqual([
      '<aside epub:type="footnote" role="doc-footnote" id="note-rio-c1"><p><strong>Rio</strong> \u2014 Um rio.</p></aside>',
      '<p class="watermark">Rita &amp; Co</p>',
    ]);
    expect(xhtml(content, { epub: { ...base, watermark: "   " } }).xhtml).not.toContain("watermark");
  });

  it("converts a description without notes, separator or heading ids", () => {
    expect(docToXhtml(doc(h(1, text("H")), { type: "horizontalRule" }, para(mention("ana"))), world)).toBe(
      '<h2>H</h2>\n<p class="scene-break"></p>\n<p>Ana Lima</p>',
    );
    expect(escapeXhtml("a\ud800b\udc00c\ud83d\ude00")).toBe("abc\ud83d\ude00");
  });
});
