// @vitest-environment jsdom
// The Markdown export read back by the renderers authors publish it with: a
// CommonMark renderer, markdown-it as GitHub-style sites set it up (raw HTML
// on, bare addresses linked, its anchor plugin) and pandoc reading GitHub's
// and CommonMark's dialects. Each must show exactly what the author typed,
// make no HTML of it, and take every mention link to its glossary entry.

import { spawnSync } from "node:child_process";
import { Parser, HtmlRenderer } from "commonmark";
import MarkdownIt from "markdown-it";
import anchor from "markdown-it-anchor";
import { beforeEach, describe, expect, it } from "vitest";
import type { FakeHost } from "../../host/fake";
import type { DocNode } from "../../store/doc";
import { kestrelStore } from "../../store/kestrelStore";
import { freshPage } from "../../testing/page";
import { buildWorld } from "../../testing/world";
import { exportBook } from "../exportActions";
import { bookCategories, doc, mention, para, settingsWith, text } from "../../testing/publish";

const br: DocNode = { type: "hardBreak" };

// What the author typed, wherever it stands in the book.
const typed = {
  world: "Saga <!-- oculto",
  subtitle: "O *último* dia #",
  series: "Crônicas_de_<Ana>",
  author: "- Eva",
  contributor: "1815. Rui",
  publisher: "[Selo](http://selo.example)",
  synopsis: ["# Não é título", "> nem citação", "    nem código"],
  rights: ["Direitos &copy; <b>reservados</b>", "---", "1) Primeiro"],
  dedication: ["Para _todos_", "- e mais ninguém"],
  chapters: ["Capítulo 3 <rascunho> #", "Ana", "O *último* capítulo"],
  prose: [
    "1815. A guerra começou.",
    "- Olá, disse ela.",
    "# Não é título",
    "+ nem item",
    "* * *",
    "[ref]: http://example.com",
    "<script>alert(1)</script> <!-- comentário --> &amp; &copy; &#65;",
    "*x* _y_ **z** ~~w~~ ~t~ \\ [ligação](http://x) ![imagem](x.png) <https://x.org> $x$ :smile: [^1] <b>n</b>",
  ],
  // Lines of one paragraph, apart by line breaks.
  lines: [
    "Ela viu",
    "- Rui",
    "===",
    "---",
    "+ mais",
    "1. um",
    "> não",
    "```js",
    "~~~",
    "<div>bloco</div>",
    "a | b",
    "--- | ---",
    "| c | d |",
    "|---|---|",
    "fim \\",
  ],
  code: ["a ``dois`` b", "`x`"],
  subheading: "Seção #",
  watermark: "Rita_B *",
  about: "Mora em <Lisboa> & escreve *muito*.",
  isbn: "978 --> <script>alert(2)</script> <!--",
  field: { label: " *Idade*", value: "40 <anos>\n- e meio" },
};

// Entities whose names collide with each other, with a chapter's title and
// with a heading inside a description, or slug to nothing.
const entities = [
  {
    id: "ana1",
    name: "Ana Conceição",
    summary: "Primeira Ana.",
    content: doc({ type: "heading", attrs: { level: 1 }, content: [text("Ana 1")] }),
  },
  { id: "ana2", name: "Ana Conceição", summary: "Segunda Ana." },
  { id: "agata", name: "Dr. Ágata Reis", summary: "A médica.", customFields: [typed.field] },
  { id: "dragao", name: "🐉 Dragão!", summary: "O dragão." },
  { id: "script", name: "<script>alert(1)</script>", summary: "O perigo.", aliases: ["<b>x</b>"] },
  { id: "emoji", name: "🐉", summary: "Só emoji." },
  { id: "ana", name: "Ana", summary: "Só Ana." },
  { id: "ana-1", name: "Ana 1", summary: "Ana um." },
  { id: "c", name: "C++ & C#", summary: "Linguagens." },
];

function world() {
  return buildWorld({
    categories: bookCategories,
    name: typed.world,
    description: typed.synopsis.join("\n"),
    metadata: {
      subtitle: typed.subtitle,
      series: typed.series,
      seriesIndex: 2,
      author: typed.author,
      contributors: [{ name: typed.contributor, role: "translator" }],
      publisher: typed.publisher,
      isbn: typed.isbn,
    },
    entities,
    chapters: [
      {
        id: "c1",
        title: typed.chapters[0],
        content: doc(
          ...typed.prose.map((p) => para(text(p))),
          para(...typed.lines.flatMap((line, i) => (i ? [br, text(line)] : [text(line)]))),
          para(text(typed.code[0], ["code"]), text(" e "), text(typed.code[1], ["code"])),
          { type: "heading", attrs: { level: 1 }, content: [text(typed.subheading)] },
          para(...entities.flatMap((e) => [mention(e.id), text(" ")]), mention("agata", "a *doutora*")),
        ),
      },
      { id: "c2", title: typed.chapters[1], content: doc(para(mention("ana"))) },
      { id: "c3", title: typed.chapters[2], content: doc(para(text("Fim."))) },
    ],
    publish: settingsWith({
      format: "markdown",
      frontMatter: {
        titlePage: true,
        rightsPage: true,
        dedication: true,
        worldMap: false,
        rightsPageText: typed.rights.join("\n\n"),
        dedicationText: typed.dedication.join("\n"),
      },
      backMatter: { glossary: true, aboutAuthor: true, aboutAuthorText: typed.about },
      epub: { ...settingsWith().epub, watermark: typed.watermark },
    }),
  });
}

/** The blocks a reader sees, in order: each heading, paragraph and list item with its text. */
function expectedBlocks(): [string, string][] {
  const glossary = [...entities].sort((a, b) => new Intl.Collator("pt").compare(a.name, b.name));
  const chapter = (title: string, ...body: [string, string][]): [string, string][] => [
    ["h1", title],
    ...body,
    ["p", typed.watermark],
  ];
  return [
    ["h1", typed.world],
    ["h2", typed.subtitle],
    ["p", `${typed.series} · 2`],
    ["p", typed.author],
    ["p", `${typed.contributor} — tradutor`],
    ["p", typed.publisher],
    ["p", typed.synopsis.join(" ")],
    ["hr", ""],
    ...typed.rights.map((p): [string, string] => ["p", p]),
    ["hr", ""],
    ["p", typed.dedication.join(" ")],
    ["hr", ""],
    ["h2", "Sumário"],
    ...typed.chapters.map((t): [string, string] => ["li", t]),
    ["hr", ""],
    ...chapter(
      typed.chapters[0],
      ...typed.prose.map((p): [string, string] => ["p", p]),
      ["p", typed.lines.join(" ")],
      ["p", `${typed.code[0]} e ${typed.code[1]}`],
      ["h2", typed.subheading],
      ["p", [...entities.map((e) => e.name), "a *doutora*"].join(" ")],
    ),
    ["hr", ""],
    ...chapter(typed.chapters[1], ["p", "Ana"]),
    ["hr", ""],
    ...chapter(typed.chapters[2], ["p", "Fim."]),
    ["hr", ""],
    ["h1", "Glossário de entidades"],
    ...glossary.flatMap((e): [string, string][] => [
      ["h2", e.name],
      ["p", ["Personagem", ...(e.aliases ?? [])].join(" · ")],
      ["p", e.summary],
      ...(e.content ? [["h2", "Ana 1"] as [string, string]] : []),
      ...(e.customFields ?? []).map((f): [string, string] => [
        "li",
        `${f.label.trim()}: ${f.value.replace("\n", " ")}`,
      ]),
    ]),
    ["hr", ""],
    ["h1", typed.author],
    ["p", typed.about],
    ["hr", ""],
  ];
}

type Renderer = (markdown: string) => string;

const pandoc =
  (from: string): Renderer =>
  (markdown) => {
    const run = spawnSync("pandoc", ["-f", from, "-t", "html"], { input: markdown, encoding: "utf8" });
    if (run.status !== 0) throw new Error(`pandoc: ${run.stderr}`);
    return run.stdout;
  };

const renderers: [string, Renderer][] = [
  ["commonmark.js", (md) => new HtmlRenderer().render(new Parser().parse(md))],
  ["markdown-it with its anchor plugin", (md) => new MarkdownIt({ html: true, linkify: true }).use(anchor).render(md)],
  ["pandoc -f gfm", pandoc("gfm")],
  ["pandoc -f commonmark", pandoc("commonmark")],
];

const blockTags = new Set([
  "H1",
  "H2",
  "H3",
  "H4",
  "H5",
  "H6",
  "P",
  "LI",
  "HR",
  "PRE",
  "TABLE",
  "DIV",
  "SCRIPT",
  "IMG",
]);
const inlineTags = new Set(["A", "EM", "STRONG", "DEL", "CODE", "BR", "UL", "OL", "BLOCKQUOTE"]);
const normalized = (t: string) => t.replace(/\s+/g, " ").trim();

function blocks(body: Element): [string, string][] {
  const out: [string, string][] = [];
  for (const el of body.querySelectorAll("*")) {
    if (!blockTags.has(el.tagName)) continue;
    if (el.tagName === "LI" && el.querySelector("p")) continue;
    out.push([el.tagName.toLowerCase(), normalized(el.textContent ?? "")]);
  }
  return out;
}

/** The element a link's fragment names, as a browser finds it: the id as written, else percent-decoded. */
function target(document: Document, href: string): Element | null {
  const fragment = href.slice(1);
  const byId = (id: string) => [...document.querySelectorAll("[id]")].find((e) => e.id === id) ?? null;
  return byId(fragment) ?? byId(decodeURIComponent(fragment));
}

/** The summary of the glossary entry a link reaches: the first paragraph after the meta line of its heading. */
function entrySummary(el: Element): string {
  const headingEl = el.closest("h2") ?? el;
  return normalized(headingEl.nextElementSibling?.nextElementSibling?.textContent ?? "");
}

/** The summaries of the entries the chapters' mentions name, in the order of the mentions. */
const mentionedSummaries = [...entities.map((e) => e.summary), "A médica.", "Só Ana."];

/** The summary of the entry each link within the book reaches. */
function reachedSummaries(document: Document): string[] {
  return [...document.querySelectorAll('a[href^="#"]')].map((a) => {
    const el = target(document, a.getAttribute("href") as string);
    return el ? entrySummary(el) : `nothing for ${a.getAttribute("href")}`;
  });
}

let host: FakeHost;
beforeEach(() => {
  host = freshPage();
});

async function exportedMarkdown(): Promise<string> {
  kestrelStore.getState().setKestrel(world(), "/home/user/Saga.kestrel");
  host.saveAnswers.push("/out/Saga.md");
  expect(await exportBook()).toBe("markdown");
  return new TextDecoder().decode(host.files.get("/out/Saga.md") as Uint8Array);
}

describe("the Markdown book read by Markdown renderers", () => {
  it.each(renderers)(
    "%s shows every text as typed, makes no HTML of it and takes every mention to its entry",
    async (_, render) => {
      const markdown = await exportedMarkdown();
      const document = new DOMParser().parseFromString(render(markdown), "text/html");
      expect(blocks(document.body)).toEqual(expectedBlocks().map(([tag, t]) => [tag, normalized(t)]));
      for (const el of document.body.querySelectorAll("*")) {
        if (!blockTags.has(el.tagName) && !inlineTags.has(el.tagName))
          expect.fail(`${el.tagName} in ${el.parentElement?.outerHTML}`);
      }
      expect(document.querySelectorAll("pre, table, div, script, img, b, span").length).toBe(0);

      // The one comment is the identifier's, whole, closed where the book closes it.
      const comments: string[] = [];
      const walker = document.createTreeWalker(document.body, 128 /* comments */);
      while (walker.nextNode()) comments.push(walker.currentNode.textContent ?? "");
      expect(comments).toEqual([" 978 - -> <script>alert(2)</script> <!- - "]);

      // Each mention reaches the entry of its own entity, its summary below the heading.
      expect(reachedSummaries(document)).toEqual(mentionedSummaries);
    },
  );

  it("links to the ids GitHub and pandoc give the headings, explicit anchors aside", async () => {
    const markdown = await exportedMarkdown();
    const html = pandoc("gfm")(markdown.replace(/<a id="[^"]*"><\/a>/g, ""));
    const document = new DOMParser().parseFromString(html, "text/html");
    // Two names count on their explicit anchor alone: pandoc gives a name of
    // emoji alone no id, and numbers "Ana 1" after "Ana" again as "ana-1",
    // where GitHub moves on to "ana-1-1".
    const alone = new Set(["Só emoji.", "Ana um."]);
    const reached = reachedSummaries(document).filter((_, i) => !alone.has(mentionedSummaries[i]));
    expect(reached).toEqual(mentionedSummaries.filter((summary) => !alone.has(summary)));
  });
});
