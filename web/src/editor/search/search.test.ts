import { beforeEach, describe, expect, it } from "vitest";
import { freshPage } from "../../testing/page";
import { splitCharacters, wideCharacters } from "../../testing/text";
import type { World } from "../../store";
import { buildWorld, chapterId, entityId, tagId, type WorldSpec } from "../../testing/world";
import { i18nStore } from "../../i18n";
import { TextIndex } from "./searchIndex";
import {
  buildSearchIndex,
  buildSearchRecords,
  byCategory,
  searchTexts,
  highlightSegments,
  resultRanges,
  searchWorld,
  snippetSegments,
  type MatchRange,
  type SearchResult,
} from "./search";

beforeEach(() => {
  freshPage();
});

const plain = (t: string) => ({ text: t, highlighted: false });
const lit = (t: string) => ({ text: t, highlighted: true });

describe("highlight segments", () => {
  it.each([
    ["no ranges", "Ana Lima", [], [plain("Ana Lima")]],
    [
      "ranges in any order",
      "Anna e Ana",
      [
        [7, 9],
        [0, 1],
      ],
      [lit("An"), plain("na e "), lit("Ana")],
    ],
    ["a range at the end", "abc", [[1, 2]], [plain("a"), lit("bc")]],
    ["the whole text", "ab", [[0, 1]], [lit("ab")]],
  ] as [string, string, MatchRange[], unknown][])("%s", (_, t, ranges, expected) => {
    expect(highlightSegments(t, ranges)).toEqual(expected);
  });
});

describe("snippet segments", () => {
  const long = Array.from({ length: 500 }, (_, i) => String.fromCharCode(97 + (i % 26))).join("");

  it("shows the first 120 characters without an ellipsis when there is no range", () => {
    expect(snippetSegments(long, [])).toEqual([plain(long.slice(0, 120))]);
  });

  it("starts at the text's start for a range near it and ends 59 characters after the range", () => {
    expect(snippetSegments(long, [[10, 14]])).toEqual([
      plain(long.slice(0, 10)),
      lit(long.slice(10, 15)),
      plain(long.slice(15, 74) + "…"),
    ]);
  });

  it("takes the 60 characters before a range further in", () => {
    expect(snippetSegments(long, [[200, 204]])).toEqual([
      plain("…" + long.slice(140, 200)),
      lit(long.slice(200, 205)),
      plain(long.slice(205, 264) + "…"),
    ]);
  });

  it("shows a short text whole, and drops a range that crosses the window's edge", () => {
    expect(snippetSegments("o dragão voa", [[2, 7]])).toEqual([plain("o "), lit("dragão"), plain(" voa")]);
    // The window ends at 14 + 60 = 74; the second range reaches 75.
    expect(
      snippetSegments(long, [
        [10, 14],
        [70, 75],
      ]),
    ).toEqual([plain(long.slice(0, 10)), lit(long.slice(10, 15)), plain(long.slice(15, 74) + "…")]);
    // The first range by start decides the window, whatever the order.
    expect(
      snippetSegments(long, [
        [300, 301],
        [200, 204],
      ])[0],
    ).toEqual(plain("…" + long.slice(140, 200)));
  });
});

describe("snippet edges", () => {
  // Each cut, shifted by every offset inside a character, keeps whole characters only.
  it.each(wideCharacters)("never split %s", (wide) => {
    for (let shift = 0; shift < wide.length; shift++) {
      const text = "a".repeat(shift) + wide.repeat(40) + " vial " + wide.repeat(40);
      const at = text.indexOf("vial");
      for (const ranges of [[[at, at + 3]], []] as MatchRange[][]) {
        const passage = snippetSegments(text, ranges)
          .map((seg) => seg.text)
          .join("")
          .replace(/^…|…$/g, "");
        expect(text.includes(passage)).toBe(true);
        expect(splitCharacters(passage, text)).toEqual([]);
      }
    }
  });
});

const world = (spec: WorldSpec): World => buildWorld({ categories: ["Personagem", "Lugar"], ...spec });

const ids = (results: { item: { id: string } }[]) => results.map((r) => r.item.id);
const lits = (results: SearchResult<{ title?: string; text?: string; name?: string }>[]) =>
  results.map((r) =>
    highlightSegments(r.item.title ?? r.item.text ?? r.item.name ?? "", resultRanges(r))
      .filter((s) => s.highlighted)
      .map((s) => s.text),
  );

describe("searching a world", () => {
  // n characters of filler words, then a space: the next word starts at offset n.
  const filler = (n: number) => (n === 0 ? "" : "x".repeat(n - 1) + " ");
  // A long text of many short words with `words` among them; Fuse ranks a
  // match in a text of many words below the same match in a short one.
  const long = (words: string, at: number) => "ab ".repeat(at / 3) + words + " ab".repeat(100);
  // Each case: the world's parts, the query, and the ids found in each group.
  it.each([
    [
      "a word deep in a chapter",
      { chapters: [{ title: "Um", paragraphs: [long("a vial of ink", 400)] }] },
      "vial",
      { contents: [chapterId("Um")] },
    ],
    [
      "occurrences at any offset",
      { chapters: [0, 35, 36, 50, 2000].map((n) => ({ title: `${n}`, paragraphs: [filler(n) + "dragão"] })) },
      "dragão",
      { contents: ["0", "35", "36", "50", "2000"].map(chapterId) },
    ],
    [
      "exact occurrences before near ones, whatever the length",
      {
        chapters: [{ title: "Um", paragraphs: [long("the ledger", 900)] }],
        entities: [{ name: "Lea", summary: "the leader" }],
      },
      "the ledger",
      { contents: [chapterId("Um"), entityId("Lea")] },
    ],
    [
      "a composed query finds a decomposed text",
      { entities: [{ name: "Cafe\u0301 Lume", summary: "o cafe\u0301" }] },
      "café",
      { titles: [entityId("Cafe\u0301 Lume")], contents: [entityId("Cafe\u0301 Lume")] },
    ],
    [
      "a decomposed query finds a composed text",
      { entities: [{ name: "Café" }], tags: ["café"] },
      "CAFE\u0301",
      { titles: [entityId("Café")], tags: [tagId("café")] },
    ],
    [
      "case folds beyond ASCII",
      { entities: [{ name: "ΟΔΟΣ" }, { name: "İstanbul" }] },
      "οδος",
      { titles: [entityId("ΟΔΟΣ")] },
    ],
    [
      "a dotted capital I is an i",
      { entities: [{ name: "ΟΔΟΣ" }, { name: "İstanbul" }] },
      "istanbul",
      { titles: [entityId("İstanbul")] },
    ],
  ] as [string, WorldSpec, string, Partial<Record<keyof ReturnType<typeof searchWorld>, string[]>>][])(
    "%s",
    (_, parts, query, expected) => {
      const found = searchWorld(buildSearchIndex(world(parts)), query);
      expect({ titles: ids(found.titles), contents: ids(found.contents), tags: ids(found.tags) }).toEqual({
        titles: [],
        contents: [],
        tags: [],
        ...expected,
      });
    },
  );

  it("highlights the whole of each exact occurrence in the text it shows", () => {
    const found = searchWorld(
      buildSearchIndex(world({ entities: [{ name: "Cafe\u0301 e cafe\u0301" }], tags: ["İstanbul"] })),
      "CAFÉ",
    );
    // The title is shown composed, so the ranges fall on whole letters.
    expect(found.titles[0].item.title).toBe("Café e café");
    expect(lits(found.titles)).toEqual([["Café", "café"]]);
    expect(lits(searchWorld(buildSearchIndex(world({ tags: ["İstanbul"] })), "istan").tags)).toEqual([["İstan"]]);
  });

  it("builds its records: chapters then entries, blank texts and summaries left out", () => {
    const w = world({
      chapters: [{ title: "Um", paragraphs: ["Viu [[Ana]] e [[gone]]"] }, { title: "Dois" }],
      entities: [
        { name: "Ana", summary: "  a viajante " },
        { name: "Ivo", summary: "   " },
      ],
      tags: ["magia"],
    });
    const index = buildSearchIndex(w);
    expect(index.records.titles.length).toBe(4);
    const found = searchWorld(index, "viajante").contents;
    expect(ids(found)).toEqual([entityId("Ana")]);
    // The summary is kept as stored; the chapter's text is trimmed, mentions read as names.
    expect(found[0].item.text).toBe("  a viajante ");
    expect(searchWorld(index, "Viu Ana").contents[0].item.text).toBe("Viu  Ana  e  (entidade removida)");
    expect(ids(searchWorld(index, "dois").contents)).toEqual([]);
  });

  it("ignores case and accents, ranking the accents typed first", () => {
    const index = buildSearchIndex(world({ entities: [{ name: "João" }, { name: "joão" }, { name: "Joao" }] }));
    const found = searchWorld(index, "joao").titles;
    expect(ids(found)).toEqual([entityId("Joao"), entityId("João"), entityId("joão")]);
    // The whole name is highlighted, the accented letter included.
    expect(found.map((r) => resultRanges(r))).toEqual([[[0, 3]], [[0, 3]], [[0, 3]]]);
    expect(ids(searchWorld(index, "JOÃO").titles)).toEqual([entityId("João"), entityId("joão"), entityId("Joao")]);
  });

  it.each([
    ["a text with accents for a query without", "Bebeu açaí na Conceição.", "acai", "açaí"],
    ["a text without accents for a query with", "Bebeu acai na Conceicao.", "conceição", "Conceicao"],
    ["a cedilla and a tilde", "Bebeu açaí na Conceição.", "CONCEICAO", "Conceição"],
    ["a decomposed text", "a a\u0301rvore", "arvore", "árvore"],
  ])("finds %s in the search page's texts", (_, paragraph, query, shown) => {
    const found = searchWorld(
      buildSearchIndex(world({ chapters: [{ title: "Um", paragraphs: [paragraph] }] })),
      query,
    ).contents;
    expect(ids(found)).toEqual([chapterId("Um")]);
    expect(lits(found)).toEqual([[shown]]);
  });

  it("puts a chapter with the accents typed before one with other accents, and both before a near one", () => {
    const spec = {
      chapters: [
        { title: "A", paragraphs: ["a familia"] },
        { title: "B", paragraphs: ["a família"] },
        { title: "C", paragraphs: ["a familha"] },
      ],
    };
    const index = buildSearchIndex(world(spec));
    expect(ids(searchWorld(index, "família").contents)).toEqual([chapterId("B"), chapterId("A"), chapterId("C")]);
    expect(ids(searchWorld(index, "familia").contents)).toEqual([chapterId("A"), chapterId("B"), chapterId("C")]);
  });

  it("finds one-letter queries in tags only", () => {
    const index = buildSearchIndex(
      world({ entities: [{ name: "Anna" }, { name: "Ana" }, { name: "A" }], tags: ["A", "banana"] }),
    );
    const anna = searchWorld(index, "n").titles;
    expect(ids(anna)).toEqual([entityId("Anna")]);
    expect(highlightSegments(anna[0].item.title, resultRanges(anna[0]))).toEqual([plain("A"), lit("nn"), plain("a")]);
    expect(ids(searchWorld(index, "a").titles)).toEqual([]);
    const tags = searchWorld(index, "a").tags;
    expect(ids(tags)).toContain(tagId("A"));
    const banana = tags.find((r) => r.item.id === tagId("banana"));
    expect(banana && highlightSegments(banana.item.name, resultRanges(banana))).toEqual([
      plain("b"),
      lit("a"),
      plain("n"),
      lit("a"),
      plain("n"),
      lit("a"),
    ]);
  });

  it("never matches blank titles and takes long queries", () => {
    const index = buildSearchIndex(world({ chapters: [{ title: "   " }, { title: "" }], entities: [{ name: "Ana" }] }));
    // An untitled chapter is not found by the text shown for it elsewhere.
    expect(ids(searchWorld(index, "sem título").titles)).toEqual([]);
    expect(ids(searchWorld(index, "ana").titles)).toEqual([entityId("Ana")]);
    expect(() => searchWorld(index, "uma consulta bem maior que trinta e dois caracteres")).not.toThrow();
  });

  it("filters by category, letting chapters through and keeping the ranked order", () => {
    const index = buildSearchIndex(
      world({
        chapters: [{ title: "Ana" }],
        // Three entries of one name: a place, a person and one of no category.
        entities: [
          { name: "Ana", id: "e0", category: 1 },
          { name: "Ana", id: "e1", category: 0 },
          { name: "Ana", id: "e2", category: -1 },
        ],
      }),
    );
    const [person, place] = ["k-0", "k-1"];
    const all = searchWorld(index, "ana").titles;
    const chapter = chapterId("Ana");
    expect(ids(all)).toEqual([chapter, "e0", "e1", "e2"]);
    expect(ids(byCategory(all, new Set()))).toEqual([chapter, "e0", "e1", "e2"]);
    expect(ids(byCategory(all, new Set([person])))).toEqual([chapter, "e1"]);
    expect(ids(byCategory(all, new Set([person, place])))).toEqual([chapter, "e0", "e1"]);
  });
});

describe("the index in parts", () => {
  // Chapters of one or two paragraphs holding the queries' words exactly,
  // near and not at all, at different depths; several share one text, so
  // equal scores must keep the collection's order across parts.
  const sentences = ["a caravana seguia", "as caravanas partiam", "uma carvana velha", "o vento soprava", "caravana"];
  const w = world({
    chapters: Array.from({ length: 40 }, (_, i) => ({
      title: `${i % 7 === 0 ? "Caravana" : "Parte"} ${i}`,
      paragraphs: [
        Array.from({ length: 1 + (i % 5) }, (_, k) => sentences[(i + k) % sentences.length]).join(" "),
        ...(i % 3 ? [sentences[i % 4]] : []),
      ],
    })),
    entities: [
      { name: "Caravana", summary: "a caravana" },
      { name: "Carava", summary: "caravana" },
    ],
    tags: ["caravana", "vento"],
  });
  const texts = searchTexts(buildSearchRecords(w));

  it.each(["caravana", "carvana", "vento", "a", "o vento soprava sobre a caravana velha das colinas"])(
    "answers %s as one collection does",
    (query) => {
      const whole = new TextIndex(texts, Infinity).searchAll(query);
      // Every record a part of its own.
      expect(new TextIndex(texts, 1).searchAll(query)).toEqual(whole);
      expect(new TextIndex(texts, 60).searchAll(query)).toEqual(whole);
    },
  );

  it("finds enough to tell the orders apart", () => {
    const whole = new TextIndex(texts, Infinity).searchAll("caravana");
    expect(whole.contents.length).toBeGreaterThan(30);
    expect(new Set(whole.contents.map((h) => JSON.stringify(h.ranges))).size).toBeGreaterThan(3);
  });

  it("searches in steps, one at least per part", () => {
    const steps = new TextIndex(texts, 1).search("caravana");
    let n = 0;
    while (!steps.next().done) n++;
    expect(n).toBeGreaterThanOrEqual(texts.contents.length);
  });
});

describe("the records of a changed world", () => {
  const w = world({
    chapters: [
      { title: "Um", paragraphs: ["Viu [[Ana]] e [[Ivo]]"] },
      { title: "Dois", paragraphs: ["Sem nomes"] },
    ],
    entities: [{ name: "Ana" }, { name: "Ivo" }],
  });
  const text = (x: World) => buildSearchRecords(x).contents.map((c) => c.text);

  it("reads a kept chapter with its entries' current names", () => {
    expect(text(w)).toEqual(["Viu  Ana  e  Ivo", "Sem nomes"]);
    const renamed = { ...w, entities: w.entities.map((e) => (e.name === "Ana" ? { ...e, name: "Bia" } : e)) };
    expect(renamed.chapters[0].content).toBe(w.chapters[0].content);
    expect(text(renamed)).toEqual(["Viu  Bia  e  Ivo", "Sem nomes"]);
    const removed = { ...w, entities: w.entities.filter((e) => e.name !== "Ivo") };
    expect(text(removed)).toEqual(["Viu  Ana  e  (entidade removida)", "Sem nomes"]);
    i18nStore.getState().setLocale("en");
    expect(text(removed)).toEqual(["Viu  Ana  e  (deleted entity)", "Sem nomes"]);
    expect(text(w)).toEqual(["Viu  Ana  e  Ivo", "Sem nomes"]);
  });
});
