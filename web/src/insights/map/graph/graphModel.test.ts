import { describe, expect, it } from "vitest";
import { diagnoseGraph } from "./diagnostics";
import { buildGraphBase, buildWorldGraph, focusSubgraph, pairKey, type WorldGraph } from "./graph";
import { coMentionEnds, GraphModel, type IndexedSubgraph } from "./graphModel";
import { buildWorld, type EntitySpec } from "../../../testing/world";

/** A small seeded generator, so that each case is the same world every run. */
function seeded(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

/**
 * A world of `n` entries in three categories with a few relations each
 * (some to themselves or to nothing) and chapters mentioning a handful of
 * entries; names are shuffled so that world order and id order differ.
 */
function randomWorld(seed: number, n: number, relationsPer: number, chapters: number) {
  const random = seeded(seed);
  const pick = (k: number) => Math.floor(random() * k);
  const names = Array.from({ length: n }, (_, i) => `N${String(i).padStart(3, "0")}`).sort(() => random() - 0.5);
  const entities: EntitySpec[] = names.map((name) => ({
    name,
    category: pick(3),
    relations: Array.from(
      { length: pick(relationsPer + 1) },
      () => [random() < 0.05 ? "Gone" : names[pick(n)], "r"] as [string, string],
    ),
  }));
  const chapterSpecs = Array.from({ length: chapters }, (_, c) => ({
    title: `C${c}`,
    paragraphs: [Array.from({ length: 1 + pick(5) }, () => `[[${names[pick(n)]}]]`).join(" ")],
  }));
  return buildWorld({ categories: ["A", "B", "C"], entities, chapters: chapterSpecs });
}

/** Each chapter's entries paired by pair key, as the graph's definition reads: the reference the positions must match. */
function referencePairs(graph: WorldGraph, world: ReturnType<typeof buildWorld>): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  const groups = new Map<string, string[]>();
  const text = JSON.stringify;
  for (const entity of world.entities) {
    for (const chapter of world.chapters) {
      if (!text(chapter.content).includes(`"entityId":"${entity.id}"`)) continue;
      if (!groups.has(chapter.id)) groups.set(chapter.id, []);
      groups.get(chapter.id)!.push(entity.id);
    }
  }
  // Groups in the order their chapters are first met going through the entries.
  for (const members of groups.values()) {
    for (let i = 0; i < members.length; i++) {
      for (let j = i + 1; j < members.length; j++) {
        const key = pairKey(members[i], members[j]);
        if (members[i] === members[j] || seen.has(key)) continue;
        seen.add(key);
        out.push(key);
      }
    }
  }
  void graph;
  return out;
}

const shownIds = (graph: WorldGraph, shown: IndexedSubgraph) => {
  const nodes = Array.from(shown.nodes, (i) => graph.nodes[i].entityId);
  const at = (ends: Int32Array) =>
    Array.from({ length: ends.length / 2 }, (_, k) => `${nodes[ends[2 * k]]}-${nodes[ends[2 * k + 1]]}`);
  return {
    nodes,
    relations: Array.from(shown.relations, (k) => `${graph.relations[k].sourceId}-${graph.relations[k].targetId}`),
    relationEnds: at(shown.relationEnds),
    mentions: at(shown.mentionEnds),
  };
};
const idsOf = (g: WorldGraph) => ({
  nodes: g.nodes.map((n) => n.entityId),
  relations: g.relations.map((r) => `${r.sourceId}-${r.targetId}`),
  relationEnds: g.relations.map((r) => `${r.sourceId}-${r.targetId}`),
  mentions: g.mentions.map((m) => `${m.sourceId}-${m.targetId}`),
});
const withoutCategory = (g: WorldGraph, hidden: string): WorldGraph => {
  const kept = new Set(g.nodes.filter((n) => n.categoryId !== hidden).map((n) => n.entityId));
  const inside = (e: { sourceId: string; targetId: string }) => kept.has(e.sourceId) && kept.has(e.targetId);
  return {
    nodes: g.nodes.filter((n) => kept.has(n.entityId)),
    relations: g.relations.filter(inside),
    mentions: g.mentions.filter(inside),
  };
};

describe("the graph work on entry positions", () => {
  // Sparse and dense worlds: many loose ends and small groups, then one big cluster with bridges.
  const cases = [
    [1, 40, 1, 6],
    [2, 60, 2, 12],
    [3, 25, 3, 30],
    [4, 1, 0, 0],
    [5, 0, 0, 0],
  ] as const;

  it.each(cases)(
    "agrees with the id-based graph, diagnostics and subgraphs (seed %i, %i entries)",
    (seed, n, relationsPer, chapters) => {
      const world = randomWorld(seed, n, relationsPer, chapters);
      const graph = buildWorldGraph(world);
      const { input } = buildGraphBase(world);
      const model = new GraphModel();

      const { pairCount } = model.handle({ type: "world", input }) as { pairCount: number };
      expect(graph.mentions.map((m) => pairKey(m.sourceId, m.targetId))).toEqual(referencePairs(graph, world));
      expect(pairCount).toBe(graph.mentions.length);
      // Each pair's first end is the id that sorts first.
      expect(graph.mentions.every((m) => m.sourceId < m.targetId)).toBe(true);

      const ids = (list: Int32Array) => Array.from(list, (i) => graph.nodes[i].entityId);
      for (const withMentions of [false, true]) {
        const expected = diagnoseGraph(graph, withMentions);
        const got = model.handle({ type: "diagnose", withMentions }) as ReturnType<GraphModel["handle"]> & {
          looseEnds: Int32Array;
          clusters: Int32Array[];
          bridges: Int32Array;
        };
        expect({ looseEnds: ids(got.looseEnds), clusters: got.clusters.map(ids), bridges: ids(got.bridges) }).toEqual(
          expected,
        );

        for (const hidden of ["none", world.categories[1]?.id ?? "none"]) {
          const mask = Uint8Array.from(graph.nodes, (node) => (node.categoryId === hidden ? 1 : 0));
          const filtered = withoutCategory(graph, hidden);
          const worldView = model.handle({
            type: "shown",
            mode: "world",
            withMentions,
            hidden: mask,
            focus: -1,
            depth: 0,
          }) as IndexedSubgraph;
          expect(shownIds(graph, worldView)).toEqual(idsOf(withMentions ? filtered : { ...filtered, mentions: [] }));
          for (const depth of [1, 2]) {
            for (const focus of [0, Math.floor(n / 2), n - 1].filter((i) => i >= 0 && i < n)) {
              const view = model.handle({
                type: "shown",
                mode: "focus",
                withMentions,
                hidden: mask,
                focus,
                depth,
              }) as IndexedSubgraph;
              expect(shownIds(graph, view)).toEqual(
                idsOf(focusSubgraph(filtered, graph.nodes[focus].entityId, depth, withMentions)),
              );
            }
          }
        }
      }
    },
  );

  it.each([
    [11, 3000, 400, 60],
    [12, 20000, 150, 120],
    [13, 50, 300, 40],
  ])(
    "pairs the entries of each group once, in the order first met (seed %i, %i entries, %i groups of up to %i)",
    (seed, n, groups, most) => {
      const random = seeded(seed);
      const pick = (k: number) => Math.floor(random() * k);
      // Entries often repeated across groups and within one; ranks in an order of their own.
      const lists = Array.from({ length: groups }, () =>
        Array.from({ length: pick(most + 1) }, () => (random() < 0.5 ? pick(40) : pick(n))),
      );
      const members = Int32Array.from(lists.flat());
      const starts = Int32Array.from([0, ...lists.map((_, g) => lists.slice(0, g + 1).flat().length)]);
      const rank = Int32Array.from({ length: n }, (_, i) => (i * 7919) % n);
      const expected: number[] = [];
      const seen = new Set<string>();
      for (const list of lists) {
        for (let i = 0; i < list.length; i++) {
          for (let j = i + 1; j < list.length; j++) {
            const [a, b] = [list[i], list[j]];
            const key = `${Math.min(a, b)} ${Math.max(a, b)}`;
            if (a === b || seen.has(key)) continue;
            seen.add(key);
            expected.push(...(rank[a] < rank[b] ? [a, b] : [b, a]));
          }
        }
      }
      expect(expected.length).toBeGreaterThan(n === 50 ? 1000 : 10_000);
      expect(Array.from(coMentionEnds(members, starts, n, rank))).toEqual(expected);
    },
  );

  it("shows nothing around a hidden focus or none, and asks for a world first", () => {
    const world = randomWorld(9, 10, 2, 4);
    const { graph, input } = buildGraphBase(world);
    const model = new GraphModel();
    expect(() => model.handle({ type: "diagnose", withMentions: false })).toThrow();
    model.handle({ type: "world", input });
    const all = new Uint8Array(graph.nodes.length).fill(1);
    for (const [hidden, focus] of [
      [all, 0],
      [new Uint8Array(graph.nodes.length), -1],
    ] as const) {
      const view = model.handle({
        type: "shown",
        mode: "focus",
        withMentions: true,
        hidden,
        focus,
        depth: 2,
      }) as IndexedSubgraph;
      expect([view.nodes.length, view.relations.length, view.mentionEnds.length]).toEqual([0, 0, 0]);
    }
  });
});
