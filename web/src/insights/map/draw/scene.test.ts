// What the connection map draws, worked out from small layouts: the canvas's
// scenes, the lines left to SVG, the node under the pointer and the nodes in
// view.
import { describe, expect, it } from "vitest";
import type { ChapterGraph } from "../graph/graph";
import type { ChapterLayout, LaidOutChapter } from "../layout/chapterLayout";
import { mapHeight, mapWidth, type LaidOutNode } from "../layout/layout";
import {
  chapterEdgesOf,
  chapterScene,
  draggedMask,
  filterChapterGraph,
  mapPointAt,
  nodeAt,
  nodesInView,
  svgChapterEdges,
  svgEdges,
  worldScene,
} from "./scene";

const node = (entityId: string, x: number, y: number, r = 10, categoryId = "people"): LaidOutNode => ({
  entityId,
  name: entityId.toUpperCase(),
  categoryId,
  mentions: 1,
  r,
  x,
  y,
});
const pill = (chapterId: string, x: number, y: number): LaidOutChapter => ({
  chapterId,
  title: `T ${chapterId}`,
  entityCount: 1,
  label: chapterId,
  w: 40,
  h: 20,
  r: 20,
  x,
  y,
});
const colourOf = (categoryId: string) => `colour of ${categoryId}`;

describe("the map's scene", () => {
  it("puts the focus and world views' entries on the canvas at their layout places, painted or not", () => {
    const nodes = [node("ana", 1, 2), node("bia", 3, 4, 6, "places")];
    const lines = { mentionEnds: Int32Array.of(0, 1), relationEnds: Int32Array.of(1, 0) };
    const skip = draggedMask(nodes, new Set(["bia"]));
    expect(skip).toEqual(Uint8Array.of(0, 1));
    expect(draggedMask(nodes, new Set())).toBeNull();

    const painted = worldScene(nodes, lines, skip, { colourOf, looseEnds: new Set(["bia"]), selectedId: "ana" });
    expect([...painted.points]).toEqual([1, 2, 3, 4]);
    expect([painted.mentions, painted.relations, painted.skip]).toEqual([lines.mentionEnds, lines.relationEnds, skip]);
    expect(painted.discs).toEqual([
      { at: 0, r: 10, colour: "colour of people", loose: false, selected: true },
      { at: 1, r: 6, colour: "colour of places", loose: true, selected: false },
    ]);
    expect([painted.pills, painted.names]).toEqual([null, null]);
    // Entries drawn as SVG leave only their lines to the canvas.
    expect(worldScene(nodes, lines, null, null).discs).toBeNull();
  });

  it("places chapters mode's entries, then its pills, and joins them by the links whose ends are placed", () => {
    // "ana" is laid out twice: the links and a drag name its first place.
    const layout: ChapterLayout = {
      entities: [node("ana", 0, 0), node("bia", 10, 0, 4), node("ana", 20, 0)],
      chapters: [pill("one", 5, 50), pill("two", 15, 50)],
    };
    const graph: Pick<ChapterGraph, "links"> = {
      links: [
        { entityId: "ana", chapterId: "two" },
        { entityId: "gone", chapterId: "one" },
        { entityId: "bia", chapterId: "one" },
      ],
    };
    const painted = chapterScene(layout, graph, new Set(["e:ana", "c:two", "e:gone"]), { colourOf });
    expect([...painted.points]).toEqual([0, 0, 10, 0, 20, 0, 5, 50, 15, 50]);
    expect([...painted.mentions]).toEqual([0, 4, 1, 3]);
    expect(painted.relations.length).toBe(0);
    expect([...(painted.skip ?? [])]).toEqual([1, 0, 0, 0, 1]);
    expect(painted.pills).toEqual([
      { at: 3, w: 40, h: 20, label: "one" },
      { at: 4, w: 40, h: 20, label: "two" },
    ]);
    // Names sit 12 units below their disc.
    expect(painted.names?.map((n) => [n.at, n.text, n.dy])).toEqual([
      [0, "ANA", 22],
      [1, "BIA", 16],
      [2, "ANA", 22],
    ]);
    expect(painted.discs?.map((d) => d.colour)).toEqual(["colour of people", "colour of people", "colour of people"]);

    const linesOnly = chapterScene(layout, graph, new Set(), null);
    expect([linesOnly.skip, linesOnly.discs, linesOnly.pills, linesOnly.names]).toEqual([null, null, null, null]);
  });

  it("leaves to SVG every line while lines are few, and only the dragged nodes' lines once they are on the canvas", () => {
    const nodes = [node("ana", 0, 0), node("bia", 0, 0), node("caio", 0, 0)];
    const ends = Int32Array.of(0, 1, 1, 2);
    const relations = [{ sourceId: "ana", targetId: "bia", sourceLabel: "knows" }];
    expect(svgEdges(ends, nodes, false, null)).toEqual([
      { sourceId: "ana", targetId: "bia" },
      { sourceId: "bia", targetId: "caio" },
    ]);
    expect(svgEdges(ends, nodes, false, null, relations)).toBe(relations);
    expect(svgEdges(ends, nodes, true, null)).toEqual([]);
    expect(svgEdges(ends, nodes, true, Uint8Array.of(0, 0, 1))).toEqual([{ sourceId: "bia", targetId: "caio" }]);
    expect(svgEdges(ends, [], false, null, relations)).toEqual([]);

    const links = chapterEdgesOf({
      links: [
        { entityId: "ana", chapterId: "one" },
        { entityId: "bia", chapterId: "two" },
      ],
    });
    expect(links).toEqual([
      { sourceId: "e:ana", targetId: "c:one" },
      { sourceId: "e:bia", targetId: "c:two" },
    ]);
    expect(svgChapterEdges(links, false, new Set())).toBe(links);
    expect(svgChapterEdges(links, true, new Set())).toEqual([]);
    expect(svgChapterEdges(links, true, new Set(["c:two"]))).toEqual([links[1]]);
  });

  it("finds the topmost disc under the pointer before any pill, and a pill by its box", () => {
    const discs = [node("under", 0, 0, 10), node("over", 5, 0, 10)];
    const pills = [pill("one", 100, 100)];
    expect(nodeAt({ x: 2, y: 0 }, discs, pills)?.disc?.entityId).toBe("over");
    expect(nodeAt({ x: -8, y: 0 }, discs, pills)?.disc?.entityId).toBe("under");
    // Inside the disc's box but outside its circle.
    expect(nodeAt({ x: -9, y: -9 }, discs, pills)).toBeNull();
    expect(nodeAt({ x: 119, y: 109 }, discs, pills)?.pill?.chapterId).toBe("one");
    expect(nodeAt({ x: 121, y: 100 }, discs, pills)).toBeNull();
  });

  it.each([
    // A box of the map's own proportions shows it at scale 1; a wider one centres it.
    [
      "the fitted view",
      { width: mapWidth, height: mapHeight },
      { x: 0, y: 0 },
      1,
      { x: 300, y: 40 },
      { x: 300, y: 40 },
    ],
    [
      "panned and zoomed",
      { width: mapWidth, height: mapHeight },
      { x: 100, y: -20 },
      2,
      { x: 300, y: 40 },
      { x: 100, y: 30 },
    ],
    [
      "a wider box",
      { width: 2 * mapWidth, height: mapHeight },
      { x: 0, y: 0 },
      1,
      { x: 700, y: 40 },
      { x: 200, y: 40 },
    ],
    [
      "a box twice the map's size",
      { width: 2 * mapWidth, height: 2 * mapHeight },
      { x: 0, y: 0 },
      1,
      { x: 600, y: 80 },
      { x: 300, y: 40 },
    ],
  ])("finds the map point under the pointer in %s", (_name, box, pan, zoom, pointer, expected) => {
    expect(mapPointAt(pointer.x, pointer.y, box, pan, zoom)).toEqual(expected);
  });

  it("keeps as stand-ins the entries whose disc reaches into view, and those asked for wherever they are", () => {
    const box = { width: mapWidth, height: mapHeight };
    // Zoomed in twice on the top-left quarter of the map: x and y within [0, 500] × [0, 320].
    const nodes = [
      node("in", 250, 160),
      node("edge", 505, 160, 10),
      node("out", 520, 160, 10),
      node("kept", 900, 600),
      node("above", 100, -11, 10),
    ];
    expect(nodesInView(nodes, box, { x: 0, y: 0 }, 2, (id) => id === "kept").map((n) => n.entityId)).toEqual([
      "in",
      "edge",
      "kept",
    ]);
  });

  it("drops the entries of hidden categories from chapters mode, counting each chapter's links again", () => {
    const graph: ChapterGraph = {
      entities: [node("ana", 0, 0, 1, "people"), node("rio", 0, 0, 1, "places")],
      chapters: [
        { chapterId: "one", title: "One", entityCount: 2 },
        { chapterId: "two", title: "Two", entityCount: 1 },
      ],
      links: [
        { entityId: "ana", chapterId: "one" },
        { entityId: "rio", chapterId: "one" },
        { entityId: "rio", chapterId: "two" },
      ],
    };
    expect(filterChapterGraph(graph, new Set())).toBe(graph);
    expect(filterChapterGraph(graph, new Set(["places"]))).toEqual({
      entities: [graph.entities[0]],
      chapters: [
        { chapterId: "one", title: "One", entityCount: 1 },
        { chapterId: "two", title: "Two", entityCount: 0 },
      ],
      links: [{ entityId: "ana", chapterId: "one" }],
    });
  });
});
