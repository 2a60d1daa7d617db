import { describe, expect, it } from "vitest";
import { buildChapterGraph, buildWorldGraph, focusSubgraph, graphAdjacency, pairKey, type WorldGraph } from "./graph";
import { buildWorld, entityId as id, type EntitySpec } from "../../../testing/world";

/** A graph with the named nodes and undirected relations "A-B". */
function graphOf(names: string[], relations: string[], mentions: string[] = []): WorldGraph {
  const edge = (e: string) => ({ sourceId: e.split("-")[0], targetId: e.split("-")[1] });
  return {
    nodes: names.map((n) => ({ entityId: n, name: n, categoryId: "k", mentions: 0 })),
    relations: relations.map((e) => ({ ...edge(e), sourceLabel: "" })),
    mentions: mentions.map(edge),
  };
}
const shape = (g: WorldGraph) => ({
  nodes: g.nodes.map((n) => n.entityId),
  relations: g.relations.map((r) => `${r.sourceId}-${r.targetId}`),
  mentions: g.mentions.map((m) => `${m.sourceId}-${m.targetId}`),
});

describe("pairKey", () => {
  it("is the same for both orders and compares code units, not the locale", () => {
    expect(pairKey("b", "a")).toBe("a\u0000b");
    expect(pairKey("a", "b")).toBe("a\u0000b");
    expect(pairKey("a", "B")).toBe("B\u0000a");
    expect(pairKey("é", "f")).toBe("f\u0000é");
  });
});

describe("buildWorldGraph", () => {
  const relationsOf = (entities: EntitySpec[]) => buildWorldGraph(buildWorld({ entities })).relations;

  it.each<[string, EntitySpec[], object[]]>([
    [
      "labels from both sides, the first met fixing the direction",
      [
        { name: "A", relations: [["B", "L1"]] },
        { name: "B", relations: [["A", "L2"]] },
      ],
      [{ sourceId: id("A"), targetId: id("B"), sourceLabel: "L1", targetLabel: "L2" }],
    ],
    [
      "with B earlier in the world",
      [
        { name: "B", relations: [["A", "L2"]] },
        { name: "A", relations: [["B", "L1"]] },
      ],
      [{ sourceId: id("B"), targetId: id("A"), sourceLabel: "L2", targetLabel: "L1" }],
    ],
    [
      "further relations in either direction are ignored",
      [
        {
          name: "A",
          relations: [
            ["B", "first"],
            ["B", "second"],
          ],
        },
        {
          name: "B",
          relations: [
            ["A", "back"],
            ["A", "again"],
          ],
        },
      ],
      [{ sourceId: id("A"), targetId: id("B"), sourceLabel: "first", targetLabel: "back" }],
    ],
    [
      "one direction only: no target label",
      [{ name: "A", relations: [["B", "x"]] }, "B" as unknown as EntitySpec],
      [{ sourceId: id("A"), targetId: id("B"), sourceLabel: "x" }],
    ],
    [
      "an empty label back is present and empty",
      [
        { name: "A", relations: [["B", "x"]] },
        { name: "B", relations: [["A", ""]] },
      ],
      [{ sourceId: id("A"), targetId: id("B"), sourceLabel: "x", targetLabel: "" }],
    ],
    [
      "to a deleted entry or to itself: nothing",
      [
        {
          name: "A",
          relations: [
            ["Gone", "x"],
            ["A", "me"],
          ],
        },
      ],
      [],
    ],
  ])("%s", (_name, entities, expected) => {
    const specs = entities.map((e) => (typeof e === "string" ? { name: e } : e));
    expect(relationsOf(specs)).toEqual(expected);
  });

  it("makes one co-mention per pair sharing chapters, only from chapters, sorted ids", () => {
    const world = buildWorld({
      entities: ["Zed", "Amy", { name: "Cal", description: ["[[Amy]] and [[Zed]]"] }, "Dot"],
      chapters: [
        { title: "1", paragraphs: ["[[Zed]] here", "and [[Amy]] there"] },
        { title: "2", paragraphs: ["[[Amy]] [[Zed]] [[Amy]]"] },
        { title: "3", paragraphs: ["[[Zed]]", "[[Amy]]", "[[Dot]] [[Gone]]"] },
      ],
    });
    const graph = buildWorldGraph(world);
    expect(graph.mentions).toEqual([
      { sourceId: id("Amy"), targetId: id("Zed") },
      { sourceId: id("Dot"), targetId: id("Zed") },
      { sourceId: id("Amy"), targetId: id("Dot") },
    ]);
    // Zed: 1 + 1 + 1 chapter blocks and Cal's description; Amy: 1 + 1 (two in one block) + 1 + description.
    expect(graph.nodes.map((n) => [n.name, n.mentions])).toEqual([
      ["Zed", 4],
      ["Amy", 4],
      ["Cal", 0],
      ["Dot", 1],
    ]);
    expect(graph.nodes[0]).toEqual({ entityId: id("Zed"), name: "Zed", categoryId: "k-0", mentions: 4 });
  });

  // Pairs are kept as bits up to 8,192 entries and in a set beyond: both keep the order first met.
  it.each([
    ["a small world", 0],
    ["a world past the bit table", 8200],
  ])("lists co-mentions in the order first met in %s", (_name, padding) => {
    const names = ["Eve", "Bob", "Ann", "Dan", "Cid"];
    const world = buildWorld({
      entities: [...names, ...Array.from({ length: padding }, (_, i) => `pad${i}`)],
      chapters: [
        { title: "1", paragraphs: ["[[Dan]] [[Bob]]", "[[Eve]]"] },
        { title: "2", paragraphs: ["[[Cid]] [[Bob]] [[Eve]] [[Ann]]"] },
        { title: "3", paragraphs: ["[[Ann]] [[Dan]] [[pad7]]"] },
      ],
    });
    const pairs = (g: WorldGraph) => g.mentions.map((m) => `${m.sourceId.slice(2)}-${m.targetId.slice(2)}`);
    // Groups in world order: 1 = Eve Bob Dan, 2 = Eve Bob Ann Cid, 3 = Ann Dan (pad7).
    const expected = [
      "Bob-Eve",
      "Dan-Eve",
      "Bob-Dan",
      "Ann-Eve",
      "Cid-Eve",
      "Ann-Bob",
      "Bob-Cid",
      "Ann-Cid",
      "Ann-Dan",
    ];
    if (padding) expected.push("Ann-pad7", "Dan-pad7");
    expect(pairs(buildWorldGraph(world))).toEqual(expected);
  });

  it("gives empty lists without entries, and a chapter graph of every chapter with no links", () => {
    const world = buildWorld({
      chapters: [
        { title: "", paragraphs: ["[[Gone]]"] },
        { title: "b", order: -1 },
      ],
    });
    expect(buildWorldGraph(world)).toEqual({ nodes: [], relations: [], mentions: [] });
    expect(buildChapterGraph(world)).toEqual({
      entities: [],
      chapters: [
        { chapterId: "c-b", title: "b", entityCount: 0 },
        { chapterId: "c-", title: "(sem título)", entityCount: 0 },
      ],
      links: [],
    });
  });

  it("links entries to the chapters that mention them, counting entries per chapter", () => {
    const world = buildWorld({
      entities: ["A", "B"],
      chapters: [{ title: "x", paragraphs: ["[[A]] [[B]]", "[[A]]"] }, { title: "y", paragraphs: ["[[B]]"] }, "z"],
    });
    const graph = buildChapterGraph(world);
    expect(graph.entities).toEqual(buildWorldGraph(world).nodes);
    expect(graph.links).toEqual([
      { entityId: id("A"), chapterId: "c-x" },
      { entityId: id("B"), chapterId: "c-x" },
      { entityId: id("B"), chapterId: "c-y" },
    ]);
    expect(graph.chapters.map((c) => c.entityCount)).toEqual([2, 1, 0]);
  });
});

describe("adjacency and focus", () => {
  it("adds relations, then co-mentions only when asked, in insertion order", () => {
    const graph = graphOf(["A", "B", "C"], ["A-C", "B-A"], ["B-C"]);
    expect([...graphAdjacency(graph, false)].map(([k, v]) => `${k}:${[...v].join("")}`)).toEqual([
      "A:CB",
      "B:A",
      "C:A",
    ]);
    expect([...graphAdjacency(graph, true)].map(([k, v]) => `${k}:${[...v].join("")}`)).toEqual([
      "A:CB",
      "B:AC",
      "C:AB",
    ]);
  });

  it.each<[string, WorldGraph, string, number, boolean, ReturnType<typeof shape>]>([
    ["an id that is not a node", graphOf(["A"], []), "X", 2, true, { nodes: [], relations: [], mentions: [] }],
    [
      "the triangle at depth 1",
      graphOf(["A", "B", "C"], ["A-B", "A-C", "B-C"]),
      "A",
      1,
      false,
      {
        nodes: ["A", "B", "C"],
        relations: ["A-B", "A-C", "B-C"],
        mentions: [],
      },
    ],
    [
      "a path at depth 1",
      graphOf(["A", "B", "C", "D"], ["A-B", "B-C", "C-D"]),
      "A",
      1,
      false,
      { nodes: ["A", "B"], relations: ["A-B"], mentions: [] },
    ],
    [
      "a path at depth 2",
      graphOf(["A", "B", "C", "D"], ["A-B", "B-C", "C-D"]),
      "A",
      2,
      false,
      {
        nodes: ["A", "B", "C"],
        relations: ["A-B", "B-C"],
        mentions: [],
      },
    ],
    [
      "depth 0: the focus alone",
      graphOf(["A", "B"], ["A-B"]),
      "A",
      0,
      false,
      { nodes: ["A"], relations: [], mentions: [] },
    ],
    [
      "without co-mentions they are neither walked nor kept",
      graphOf(["A", "B", "C"], ["A-B"], ["A-C", "A-B"]),
      "A",
      2,
      false,
      {
        nodes: ["A", "B"],
        relations: ["A-B"],
        mentions: [],
      },
    ],
    [
      "with co-mentions",
      graphOf(["A", "B", "C"], ["A-B"], ["A-C", "A-B"]),
      "A",
      1,
      true,
      {
        nodes: ["A", "B", "C"],
        relations: ["A-B"],
        mentions: ["A-C", "A-B"],
      },
    ],
  ])("%s", (_name, graph, focus, depth, withMentions, expected) => {
    expect(shape(focusSubgraph(graph, focus, depth, withMentions))).toEqual(expected);
  });
});
