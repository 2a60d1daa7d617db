import { beforeEach, describe, expect, it } from "vitest";
import { freshPage, doc, mention, para, text } from "../testing/page";
import type { Chapter, Entity, World } from "../store";
import { buildSearchIndex, byCategory, highlightSegments, resultRanges, snippetSegments, type MatchRange } from "./search";

beforeEach(() => {
  freshPage();
});

const plain = (t: string) => ({ text: t, highlighted: false });
const lit = (t: string) => ({ text: t, highlighted: true });

describe("highlight segments", () => {
  it.each([
    ["no ranges", "Ana Lima", [], [plain("Ana Lima")]],
    ["ranges in any order", "Anna e Ana", [[7, 9], [0, 1]], [lit("An"), plain("na e "), lit("Ana")]],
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
    expect(snippetSegments(long, [[10, 14]])).toEqual([plain(long.slice(0, 10)), lit(long.slice(10, 15)), plain(long.slice(15, 74) + "…")]);
  });

  it("takes the 60 characters before a range further in", () => {
    expect(snippetSegments(long, [[200, 204]])).toEqual([plain("…" + long.slice(140, 200)), lit(long.slice(200, 205)), plain(long.slice(205, 264) + "…")]);
  });

  it("shows a short text whole, and drops a range that crosses the window's edge", () => {
    expect(snippetSegments("o dragão voa", [[2, 7]])).toEqual([plain("o "), lit("dragão"), plain(" voa")]);
    // The window ends at 14 + 60 = 74; the second range reaches 75.
    expect(snippetSegments(long, [[10, 14], [70, 75]])).toEqual([plain(long.slice(0, 10)), lit(long.slice(10, 15)), plain(long.slice(15, 74) + "…")]);
    // The first range by start decides the window, whatever the order.
    expect(snippetSegments(long, [[300, 301], [200, 204]])[0]).toEqual(plain("…" + long.slice(140, 200)));
  });
});

const t0 = "2024-05-01T09:00:00.000Z";
function world(parts: { chapters?: Partial<Chapter>[]; entities?: Partial<Entity>[]; tags?: string[] }): World {
  return {
    id: "w",
    name: "Mundo",
    categories: [
      { id: "cp", name: "Personagem", color: "red", createdAt: t0 },
      { id: "cl", name: "Lugar", color: "green", createdAt: t0 },
    ],
    chapters: (parts.chapters ?? []).map((c, i) => ({
      id: `c${i}`,
      title: "",
      order: i,
      content: doc(para()),
      tags: [],
      createdAt: t0,
      updatedAt: t0,
      ...c,
    })),
    entities: (parts.entities ?? []).map((e, i) => ({
      id: `e${i}`,
      categoryId: "cp",
      name: "",
      aliases: [],
      summary: "",
      tags: [],
      customFields: [],
      relations: [],
      createdAt: t0,
      updatedAt: t0,
      ...e,
    })),
    tags: (parts.tags ?? []).map((name, i) => ({ id: `t${i}`, name })),
    createdAt: t0,
    updatedAt: t0,
  };
}

const ids = (results: { item: { id: string } }[]) => results.map((r) => r.item.id);

describe("the search index", () => {
  it("builds its records: chapters then entries, blank texts and summaries left out", () => {
    const w = world({
      chapters: [{ title: "Um", content: doc(para(text("Viu "), mention("e0"), text(" e "), mention("gone"))) }, { title: "Dois" }],
      entities: [{ name: "Ana", summary: "  a viajante " }, { name: "Ivo", summary: "   " }],
      tags: ["magia"],
    });
    const index = buildSearchIndex(w);
    expect(index.titleFuse.getIndex().size()).toBe(4);
    const content = ids(index.contentFuse.search("viajante"));
    expect(content).toEqual(["e0"]);
    // The summary is kept as stored; the chapter's text is trimmed, mentions read as names.
    expect(index.contentFuse.search("viajante")[0].item.text).toBe("  a viajante ");
    expect(index.contentFuse.search("Viu Ana")[0].item.text).toBe("Viu  Ana  e  (entidade removida)");
    expect(ids(index.contentFuse.search("dois"))).toEqual([]);
  });

  it("ignores case but not accents", () => {
    const index = buildSearchIndex(world({ entities: [{ name: "João" }, { name: "joão" }] }));
    const found = index.titleFuse.search("joao");
    expect(ids(found)).toEqual(["e0", "e1"]);
    // One error: only "jo" is highlighted, never the whole name.
    expect(found.map((r) => resultRanges(r))).toEqual([[[0, 1]], [[0, 1]]]);
    expect(resultRanges(index.titleFuse.search("JOÃO")[0])).toEqual([[0, 3]]);
  });

  it("finds an exact occurrence only near the start of a text", () => {
    const filler = (n: number) => "x".repeat(n - 1) + " ";
    const index = buildSearchIndex(
      world({
        chapters: [
          { title: "A", content: doc(para(text("dragão no começo"))) },
          { title: "B", content: doc(para(text(filler(35) + "dragão"))) },
          { title: "C", content: doc(para(text(filler(36) + "dragão"))) },
          { title: "D", content: doc(para(text(filler(50) + "dragão"))) },
        ],
      }),
    );
    expect(ids(index.contentFuse.search("dragão"))).toEqual(["c0", "c1"]);
  });

  it("finds one-letter queries in tags only", () => {
    const index = buildSearchIndex(world({ entities: [{ name: "Anna" }, { name: "Ana" }, { name: "A" }], tags: ["A", "banana"] }));
    const anna = index.titleFuse.search("n");
    expect(ids(anna)).toEqual(["e0"]);
    expect(highlightSegments(anna[0].item.title, resultRanges(anna[0]))).toEqual([plain("A"), lit("nn"), plain("a")]);
    expect(ids(index.titleFuse.search("a"))).toEqual([]);
    const tags = index.tagFuse.search("a");
    expect(ids(tags)).toContain("t0");
    const banana = tags.find((r) => r.item.id === "t1");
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
    expect(ids(index.titleFuse.search("sem título"))).toEqual([]);
    expect(ids(index.titleFuse.search("ana"))).toEqual(["e0"]);
    expect(() => index.titleFuse.search("uma consulta bem maior que trinta e dois caracteres")).not.toThrow();
  });

  it("filters by category, letting chapters through and keeping the library's order", () => {
    const index = buildSearchIndex(
      world({
        chapters: [{ title: "Ana" }],
        entities: [{ name: "Ana", categoryId: "cl" }, { name: "Ana", categoryId: "cp" }, { name: "Ana", categoryId: "gone" }],
      }),
    );
    const all = index.titleFuse.search("ana");
    expect(ids(all)).toEqual(["c0", "e0", "e1", "e2"]);
    expect(ids(byCategory(all, new Set()))).toEqual(["c0", "e0", "e1", "e2"]);
    expect(ids(byCategory(all, new Set(["cp"])))).toEqual(["c0", "e1"]);
    expect(ids(byCategory(all, new Set(["cp", "cl"])))).toEqual(["c0", "e0", "e1"]);
  });
});
