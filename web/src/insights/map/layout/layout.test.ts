import { describe, expect, it } from "vitest";
import { fitChapterLabel, layoutChapterGraph, measureLabelWidth, prepareChapterLayout } from "./chapterLayout";
import type { ChapterGraph, WorldGraph } from "../graph/graph";
import { chapterLink, layoutWorldGraph, nodeRadius } from "./layout";
import { seeded } from "../../../testing/world";

const node = (id: string, mentions = 0) => ({ entityId: id, name: id, categoryId: "k", mentions });
const graph = (ids: string[], relations: [string, string][] = [], mentions: [string, string][] = []): WorldGraph => ({
  nodes: ids.map((id) => node(id)),
  relations: relations.map(([a, b]) => ({ sourceId: a, targetId: b, sourceLabel: "" })),
  mentions: mentions.map(([a, b]) => ({ sourceId: a, targetId: b })),
});
const dist = (a: { x: number; y: number }, b: { x: number; y: number }) => Math.hypot(a.x - b.x, a.y - b.y);

describe("nodeRadius", () => {
  it.each([
    [0, 7, 18],
    [1, 9.4, 20.4],
    [4, 11.8, 22.8],
    [9, 14.2, 25.2],
    [16, 16.6, 27.6],
    [25, 19, 30],
    [35, 19, 32],
    [400, 19, 32],
  ])("%d mentions: %d in the world, %d in focus", (mentions, world, focus) => {
    expect(nodeRadius(mentions, "world", false)).toBeCloseTo(world, 10);
    expect(nodeRadius(mentions, "chapters", false)).toBeCloseTo(world, 10);
    expect(nodeRadius(mentions, "focus", false)).toBeCloseTo(focus, 10);
    expect(nodeRadius(mentions, "focus", true)).toBe(40);
    expect(nodeRadius(mentions, "world", true)).toBe(40);
  });
});

describe("layoutWorldGraph", () => {
  it("returns nothing for an empty graph and puts a single node at the centre", () => {
    expect(layoutWorldGraph(graph([]), "world", null)).toEqual([]);
    const [only] = layoutWorldGraph(graph(["A"]), "focus", "A", seeded(7));
    expect([only.x, only.y, only.r]).toEqual([500, 320, 40]);
  });

  it("keeps node order and fields, adds radii by mode and focus, and leaves the graph alone", () => {
    const g = graph(["A", "B", "C"], [["A", "B"]]);
    g.nodes[1].mentions = 9;
    const before = JSON.stringify(g);
    const world = layoutWorldGraph(g, "world", "B", seeded(1));
    expect(JSON.stringify(g)).toBe(before);
    expect(world.map((n) => [n.entityId, n.mentions, n.r])).toEqual([
      ["A", 0, 7],
      ["B", 9, 40],
      ["C", 0, 7],
    ]);
    expect(Object.keys(world[0]).sort()).toEqual(["categoryId", "entityId", "mentions", "name", "r", "x", "y"]);
    const focus = layoutWorldGraph(g, "focus", "nobody", seeded(1));
    expect(focus.map((n) => n.r)).toEqual([18, nodeRadius(9, "focus", false), 18]);
  });

  it("is the same for the same random numbers and different for others", () => {
    const g = graph(
      ["A", "B", "C", "D"],
      [
        ["A", "B"],
        ["B", "C"],
      ],
      [["C", "D"]],
    );
    const a = layoutWorldGraph(g, "world", null, seeded(3));
    expect(layoutWorldGraph(g, "world", null, seeded(3))).toEqual(a);
    expect(layoutWorldGraph(g, "world", null, seeded(4))).not.toEqual(a);
    expect(layoutWorldGraph(g, "world", null)).not.toEqual(layoutWorldGraph(g, "world", null));
  });

  it("pulls related entries together, co-mentions less, and keeps the mean at the centre", () => {
    // Relations rest at 120, co-mentions at 70 but weakly, against repulsion.
    const g = graph(["A", "B", "C", "D", "E", "F"], [["A", "B"]], [["C", "D"]]);
    for (const seed of [1, 2, 3]) {
      const [a, b, c, d, e, f] = layoutWorldGraph(g, "world", null, seeded(seed));
      const meanX = [a, b, c, d, e, f].reduce((s, n) => s + n.x, 0) / 6;
      expect(meanX).toBeCloseTo(500, 2);
      expect(dist(a, b)).toBeLessThan(dist(e, f));
      // No two discs overlap once the collision force has had its say.
      for (const [p, q] of [
        [a, b],
        [c, d],
        [e, f],
        [a, f],
      ])
        expect(dist(p, q)).toBeGreaterThan(p.r + q.r);
    }
  });

  it("drops links to nodes that are not in the graph and lays out a dense graph apart", () => {
    const g = graph(["A", "B"], [["A", "Z"]], [["Y", "B"]]);
    expect(layoutWorldGraph(g, "world", null, seeded(5))).toHaveLength(2);
    const ids = Array.from({ length: 30 }, (_, i) => `n${i}`);
    const ring = graph(
      ids,
      ids.map((id, i) => [id, ids[(i + 1) % ids.length]] as [string, string]),
    );
    const laid = layoutWorldGraph(ring, "focus", "n0", seeded(9));
    for (let i = 0; i < laid.length; i++) {
      for (let j = i + 1; j < laid.length; j++)
        expect(dist(laid[i], laid[j])).toBeGreaterThan(laid[i].r + laid[j].r - 1);
    }
  });
});

describe("chapter labels", () => {
  const chars = (text: string) => text.length * 5.2;
  it.each<[string, string, (t: string) => number, string, number]>([
    ["exactly 150 px whole in 168", "anything", () => 150, "anything", 168],
    ["one letter gets the narrowest pill", "A", chars, "A", 56],
    ["28 code units fit whole", "x".repeat(28), chars, "x".repeat(28), 28 * 5.2 + 18],
    ["29 are cut to 27 and an ellipsis", "abcdefghijklmnopqrstuvwxyz123", chars, "abcdefghijklmnopqrstuvwxyz1…", 168],
    ["no space before the ellipsis", "abcdefghijklmnopqrstuvwxyz wordy", chars, "abcdefghijklmnopqrstuvwxyz…", 168],
    ["an unbreakable wide letter keeps one unit", "WW", (t) => (t.startsWith("W") ? 500 : 0), "W…", 168],
  ])("%s", (_name, title, measure, label, w) => {
    const fitted = fitChapterLabel(title, measure);
    expect(fitted.label).toBe(label);
    expect(fitted.w).toBeCloseTo(w, 10);
  });

  it("measures by code units without a drawing context", () => {
    expect(measureLabelWidth("abc")).toBeCloseTo(15.6, 10);
    expect(fitChapterLabel("x".repeat(28)).label).toBe("x".repeat(28));
    expect(fitChapterLabel("x".repeat(29)).label).toBe(`${"x".repeat(27)}…`);
  });
});

describe("layoutChapterGraph", () => {
  const chapterGraph = (entities: string[], chapters: string[], links: [string, string][]): ChapterGraph => ({
    entities: entities.map((id, i) => node(id, i * 25)),
    chapters: chapters.map((id) => ({ chapterId: id, title: `Chapter ${id}`, entityCount: 0 })),
    links: links.map(([entityId, chapterId]) => ({ entityId, chapterId })),
  });

  it("returns two empty lists for an empty graph", () => {
    expect(layoutChapterGraph(chapterGraph([], [], []))).toEqual({ entities: [], chapters: [] });
  });

  it("sizes discs and pills, keeps input order and ignores links to absent nodes", () => {
    const g = chapterGraph(
      ["A", "B"],
      ["1", "2", "3"],
      [
        ["A", "1"],
        ["B", "1"],
        ["B", "3"],
        ["Z", "2"],
        ["A", "9"],
      ],
    );
    const laid = layoutChapterGraph(g, seeded(2));
    expect(laid.entities.map((e) => [e.entityId, e.r])).toEqual([
      ["A", 7],
      ["B", 17],
    ]);
    expect(laid.chapters.map((c) => [c.chapterId, c.label, c.h])).toEqual([
      ["1", "Chapter 1", 22],
      ["2", "Chapter 2", 22],
      ["3", "Chapter 3", 22],
    ]);
    const pill = laid.chapters[0];
    expect(pill.w).toBeCloseTo(Math.max(56, 9 * 5.2 + 18), 10);
    expect(pill.r).toBeCloseTo(Math.sqrt(pill.w ** 2 + 22 ** 2) / 2, 10);
    expect(laid.entities.every((e) => Number.isFinite(e.x) && Number.isFinite(e.y))).toBe(true);
    // A linked entry settles nearer its chapter than the unlinked chapter does.
    expect(dist(laid.entities[0], laid.chapters[0])).toBeLessThan(dist(laid.chapters[1], laid.chapters[0]) + 60);
    expect(layoutChapterGraph(g, seeded(2))).toEqual(laid);
    expect(layoutChapterGraph(g, seeded(3))).not.toEqual(laid);
  });

  it("hands the simulation the discs then the pills at their start places, and springs only between placed nodes", () => {
    // B is held twice: its links go to its last place, as the simulation has always had them.
    const g = chapterGraph(
      ["A", "B", "B"],
      ["1", "2"],
      [
        ["A", "1"],
        ["B", "2"],
        ["Z", "2"],
        ["A", "9"],
        ["A", "2"],
      ],
    );
    const { layout, spec } = prepareChapterLayout(g, seeded(4));
    const nodes = [...layout.entities, ...layout.chapters];
    expect(Array.from(spec!.xy)).toEqual(nodes.flatMap((d) => [d.x, d.y]));
    expect(Array.from(spec!.r)).toEqual(nodes.map((d) => d.r));
    expect(Array.from(spec!.ends)).toEqual([0, 3, 2, 4, 0, 4]);
    expect(Array.from(spec!.kinds)).toEqual([chapterLink, chapterLink, chapterLink]);
    expect(spec!.charge).toBe(-150);
  });

  it("lays out chapters alone or entries alone", () => {
    expect(layoutChapterGraph(chapterGraph([], ["1", "2"], []), seeded(1)).chapters).toHaveLength(2);
    const alone = layoutChapterGraph(chapterGraph(["A"], [], []), seeded(1));
    expect([alone.entities[0].x, alone.entities[0].y]).toEqual([500, 320]);
  });
});
