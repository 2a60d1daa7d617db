import { describe, expect, it } from "vitest";
import { diagnoseGraph, findArticulationPoints } from "./diagnostics";
import { buildWorldGraph, graphAdjacency, type WorldGraph } from "./graph";
import { buildWorld, entityId } from "../../../testing/world";

function graphOf(names: string, relations: string, mentions = ""): WorldGraph {
  const edges = (s: string) => (s ? s.split(" ").map((e) => ({ sourceId: e[0], targetId: e[1] })) : []);
  return {
    nodes: [...names].map((n) => ({ entityId: n, name: n, categoryId: "k", mentions: 0 })),
    relations: edges(relations).map((e) => ({ ...e, sourceLabel: "" })),
    mentions: edges(mentions),
  };
}

describe("diagnoseGraph", () => {
  it.each<[string, string, string, string, boolean, { looseEnds: string; clusters: string[]; bridges: string }]>([
    ["empty", "", "", "", false, { looseEnds: "", clusters: [], bridges: "" }],
    ["a single node", "A", "", "", false, { looseEnds: "A", clusters: [], bridges: "" }],
    ["two joined nodes", "AB", "AB", "", false, { looseEnds: "", clusters: [], bridges: "" }],
    ["the path A–B–C", "ABC", "AB BC", "", false, { looseEnds: "", clusters: ["ABC"], bridges: "B" }],
    ["the path, B first", "BAC", "AB BC", "", false, { looseEnds: "", clusters: ["BCA"], bridges: "B" }],
    ["the path, C first", "CBA", "AB BC", "", false, { looseEnds: "", clusters: ["CBA"], bridges: "B" }],
    [
      "the triangle, members in stack order",
      "ABC",
      "AB AC BC",
      "",
      false,
      { looseEnds: "", clusters: ["ACB"], bridges: "" },
    ],
    [
      "two triangles sharing X",
      "XABCD",
      "XA AB BX XC CD DX",
      "",
      false,
      { looseEnds: "", clusters: ["XDCBA"], bridges: "X" },
    ],
    ["a star", "CLMN", "CL CM CN", "", false, { looseEnds: "", clusters: ["CNML"], bridges: "C" }],
    ["the path A–B–C–D", "ABCD", "AB BC CD", "", false, { looseEnds: "", clusters: ["ABCD"], bridges: "CB" }],
    [
      "a group of five after a group of three",
      "XYZABCDE",
      "XY YZ AB BC CD DE",
      "",
      false,
      { looseEnds: "", clusters: ["ABCDE", "XYZ"], bridges: "YDCB" },
    ],
    ["joined only by a co-mention, layer off", "AB", "", "AB", false, { looseEnds: "AB", clusters: [], bridges: "" }],
    ["joined only by a co-mention, layer on", "AB", "", "AB", true, { looseEnds: "", clusters: [], bridges: "" }],
    [
      "a co-mention closing a path into a cycle",
      "ABC",
      "AB BC",
      "AC",
      true,
      { looseEnds: "", clusters: ["ACB"], bridges: "" },
    ],
  ])("%s", (_name, names, relations, mentions, withMentions, expected) => {
    const found = diagnoseGraph(graphOf(names, relations, mentions), withMentions);
    expect({
      looseEnds: found.looseEnds.join(""),
      clusters: found.clusters.map((c) => c.join("")),
      bridges: found.bridges.join(""),
    }).toEqual(expected);
  });

  it("counts an entry whose relations point at itself or at deleted entries as a loose end", () => {
    const world = buildWorld({
      entities: [
        {
          name: "A",
          relations: [
            ["A", "me"],
            ["Gone", "x"],
          ],
        },
      ],
    });
    expect(diagnoseGraph(buildWorldGraph(world), true).looseEnds).toEqual([entityId("A")]);
  });

  it("walks a long chain without deep recursion and leaves its input alone", () => {
    // A recursive walk of Node's default stack overflows at 6,000–8,000 links
    // of such a chain; 20,000 is past that with room, and the case checks it.
    const n = 20_000;
    const adjacency = new Map<string, Set<string>>();
    for (let i = 0; i < n; i++)
      adjacency.set(`n${i}`, new Set([i > 0 ? `n${i - 1}` : "", i < n - 1 ? `n${i + 1}` : ""].filter(Boolean)));
    const seen = new Set<string>();
    const walk = (v: string): void => {
      seen.add(v);
      for (const w of adjacency.get(v)!) if (!seen.has(w)) walk(w);
    };
    expect(() => walk("n0")).toThrow(RangeError);
    const before = JSON.stringify([...adjacency].map(([k, v]) => [k, [...v]]));
    const bridges = findArticulationPoints(adjacency);
    expect(bridges.length).toBe(n - 2);
    expect(bridges[0]).toBe(`n${n - 2}`);
    expect(JSON.stringify([...adjacency].map(([k, v]) => [k, [...v]]))).toBe(before);
    expect(graphAdjacency(graphOf("", ""), true).size).toBe(0);
  });
});
