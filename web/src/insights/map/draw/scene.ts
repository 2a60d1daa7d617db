// What the connection map draws, without React: which lines and nodes go on
// the canvas and which stay SVG, the canvas's scene, the nodes moved by a
// drag, the node under the pointer and the nodes in view. The page holds
// the state and calls these; MapLayers and the painter draw the result.

import type { ChapterGraph, CoMention, GraphNode } from "../graph/graph";
import { chapterLinkEnds, type ChapterLayout, type LaidOutChapter } from "../layout/chapterLayout";
import type { LaidOutNode } from "../layout/layout";
import type { Point, Positions } from "../useMapDrag";
import { fitted, type CanvasScene, type ViewBox } from "./painter";

export type Edge = Pick<CoMention, "sourceId" | "targetId">;

/** Above this many lines in all, both line layers go on the canvas. */
export const canvasLineThreshold = 600;
/** Above this many entries, the entries go on the canvas too (with their lines). */
export const canvasNodeThreshold = 600;
/** Above this many entries in the focus and world views, only the stand-ins of those in view are in the drawing. */
export const standInsInViewAbove = 1500;

export const entityNodeKey = (id: string) => `e:${id}`;
export const chapterNodeKey = (id: string) => `c:${id}`;

/** The chapter graph without the entries of hidden categories; every chapter stays, counting the links left. */
export function filterChapterGraph(graph: ChapterGraph, hidden: ReadonlySet<string>): ChapterGraph {
  if (hidden.size === 0) return graph;
  const entities = graph.entities.filter((n) => !hidden.has(n.categoryId));
  const kept = new Set(entities.map((n) => n.entityId));
  const links = graph.links.filter((l) => kept.has(l.entityId));
  const counts = new Map<string, number>();
  for (const l of links) counts.set(l.chapterId, (counts.get(l.chapterId) ?? 0) + 1);
  return {
    entities,
    chapters: graph.chapters.map((c) => ({ ...c, entityCount: counts.get(c.chapterId) ?? 0 })),
    links,
  };
}

const noChapterLayout: ChapterLayout = { entities: [], chapters: [] };

/** Of a chapters-mode layout, only the entries and pills being dragged (the canvas paints the rest). */
export function draggedOnly(layout: ChapterLayout, keys: ReadonlySet<string>): ChapterLayout {
  if (keys.size === 0) return noChapterLayout;
  return {
    entities: layout.entities.filter((e) => keys.has(entityNodeKey(e.entityId))),
    chapters: layout.chapters.filter((c) => keys.has(chapterNodeKey(c.chapterId))),
  };
}

/** The item where its drag put it. */
export const moved = <T extends Point>(item: T, key: string, dragged: Positions): T => {
  const at = dragged.get(key);
  return at ? { ...item, x: at.x, y: at.y } : item;
};

/** The places of the focus and world views' entries and of chapters mode's entries and pills, by node key. */
export function nodePositions(nodes: readonly LaidOutNode[], chapters: ChapterLayout | null): Map<string, Point> {
  const positions = new Map<string, Point>();
  for (const n of nodes) positions.set(entityNodeKey(n.entityId), { x: n.x, y: n.y });
  if (chapters) {
    for (const e of chapters.entities) positions.set(entityNodeKey(e.entityId), { x: e.x, y: e.y });
    for (const c of chapters.chapters) positions.set(chapterNodeKey(c.chapterId), { x: c.x, y: c.y });
  }
  return positions;
}

/** The pairs of `ends` (places in `nodes`) as edges between ids; only those touching `only` when it is given. */
export function edgesOf(ends: Int32Array, nodes: readonly GraphNode[], only?: Uint8Array): Edge[] {
  const out: Edge[] = [];
  for (let k = 0; k < ends.length; k += 2) {
    const a = ends[k];
    const b = ends[k + 1];
    if (only && !only[a] && !only[b]) continue;
    out.push({ sourceId: nodes[a].entityId, targetId: nodes[b].entityId });
  }
  return out;
}

const noEdges: readonly Edge[] = [];

/** The lines of `ends` (places in `nodes`) drawn as SVG: all of them (`all`, when given) while the lines are SVG, else those of the dragged nodes. */
export function svgEdges(
  ends: Int32Array,
  nodes: readonly GraphNode[],
  onCanvas: boolean,
  dragged: Uint8Array | null,
  all?: readonly Edge[],
): readonly Edge[] {
  if (nodes.length === 0) return noEdges;
  if (!onCanvas) return all ?? edgesOf(ends, nodes);
  return dragged ? edgesOf(ends, nodes, dragged) : noEdges;
}

/** Chapters mode's links as edges between node keys. */
export const chapterEdgesOf = (graph: Pick<ChapterGraph, "links">): Edge[] =>
  graph.links.map((l) => ({ sourceId: entityNodeKey(l.entityId), targetId: chapterNodeKey(l.chapterId) }));

/** Of chapters mode's links, those drawn as SVG: all while the lines are SVG, else those of the dragged nodes. */
export function svgChapterEdges(
  edges: readonly Edge[],
  onCanvas: boolean,
  draggedKeys: ReadonlySet<string>,
): readonly Edge[] {
  if (!onCanvas) return edges;
  return draggedKeys.size === 0
    ? noEdges
    : edges.filter((e) => draggedKeys.has(e.sourceId) || draggedKeys.has(e.targetId));
}

/** Which of the nodes (by place) are being dragged; null when none is. */
export function draggedMask(nodes: readonly LaidOutNode[], draggedIds: ReadonlySet<string>): Uint8Array | null {
  if (draggedIds.size === 0) return null;
  const mask = new Uint8Array(nodes.length);
  nodes.forEach((n, i) => (mask[i] = draggedIds.has(n.entityId) ? 1 : 0));
  return mask;
}

const noEnds = new Int32Array(0);

/** How the canvas paints the focus and world views' entries: null while they are SVG. */
export interface DiscLook {
  colourOf(categoryId: string): string;
  looseEnds: ReadonlySet<string>;
  selectedId: string | null;
}

/**
 * The focus and world views' canvas scene: its points are the layout's
 * places, which the shown graph's line ends name; `skip` marks the dragged
 * nodes, drawn as SVG meanwhile.
 */
export function worldScene(
  nodes: readonly LaidOutNode[],
  lines: { mentionEnds: Int32Array; relationEnds: Int32Array },
  skip: Uint8Array | null,
  discs: DiscLook | null,
): CanvasScene {
  const points = new Float64Array(2 * nodes.length);
  nodes.forEach((n, i) => {
    points[2 * i] = n.x;
    points[2 * i + 1] = n.y;
  });
  return {
    points,
    mentions: lines.mentionEnds,
    relations: lines.relationEnds,
    skip,
    discs: discs
      ? nodes.map((n, i) => ({
          at: i,
          r: n.r,
          colour: discs.colourOf(n.categoryId),
          loose: discs.looseEnds.has(n.entityId),
          selected: n.entityId === discs.selectedId,
        }))
      : null,
    pills: null,
    names: null,
  };
}

/**
 * Chapters mode's canvas scene: node i is the i-th entry, then the pills (an
 * id held twice is placed as its first); the links are its lines. `nodes`
 * gives the entries' colour when they are painted too (else they are SVG).
 */
export function chapterScene(
  layout: ChapterLayout,
  graph: Pick<ChapterGraph, "links">,
  draggedKeys: ReadonlySet<string>,
  nodes: { colourOf(categoryId: string): string } | null,
): CanvasScene {
  const k = layout.entities.length;
  const points = new Float64Array(2 * (k + layout.chapters.length));
  const entityPlace = new Map<string, number>();
  const chapterPlace = new Map<string, number>();
  layout.entities.forEach((e, i) => {
    points[2 * i] = e.x;
    points[2 * i + 1] = e.y;
    if (!entityPlace.has(e.entityId)) entityPlace.set(e.entityId, i);
  });
  layout.chapters.forEach((c, j) => {
    points[2 * (k + j)] = c.x;
    points[2 * (k + j) + 1] = c.y;
    if (!chapterPlace.has(c.chapterId)) chapterPlace.set(c.chapterId, k + j);
  });
  const place = (key: string) =>
    key.startsWith("e:")
      ? entityPlace.get(key.slice(2))
      : key.startsWith("c:")
        ? chapterPlace.get(key.slice(2))
        : undefined;
  let skip: Uint8Array | null = null;
  if (draggedKeys.size > 0) {
    skip = new Uint8Array(points.length / 2);
    for (const key of draggedKeys) {
      const i = place(key);
      if (i !== undefined) skip[i] = 1;
    }
  }
  return {
    points,
    mentions: chapterLinkEnds(graph.links, entityPlace, chapterPlace),
    relations: noEnds,
    skip,
    discs: nodes
      ? layout.entities.map((e, i) => ({
          at: i,
          r: e.r,
          colour: nodes.colourOf(e.categoryId),
          loose: false,
          selected: false,
        }))
      : null,
    pills: nodes ? layout.chapters.map((c, i) => ({ at: k + i, w: c.w, h: c.h, label: c.label })) : null,
    names: nodes ? layout.entities.map((e, i) => ({ at: i, text: e.name, dy: e.r + 12 })) : null,
  };
}

/** The map point under a point of the drawing (`x`, `y` from its box's top-left corner), in the fitted view panned and zoomed. */
export function mapPointAt(x: number, y: number, box: ViewBox, pan: Point, zoom: number): Point {
  const fit = fitted(box);
  return { x: ((x - fit.x) / fit.scale - pan.x) / zoom, y: ((y - fit.y) / fit.scale - pan.y) / zoom };
}

/** The topmost entry disc at a map point, else the topmost pill; null over neither. */
export function nodeAt(
  point: Point,
  discs: readonly LaidOutNode[],
  pills: readonly LaidOutChapter[],
): { disc: LaidOutNode; pill?: undefined } | { pill: LaidOutChapter; disc?: undefined } | null {
  for (let i = discs.length - 1; i >= 0; i--) {
    const d = discs[i];
    if ((d.x - point.x) ** 2 + (d.y - point.y) ** 2 <= d.r * d.r) return { disc: d };
  }
  for (let i = pills.length - 1; i >= 0; i--) {
    const p = pills[i];
    if (Math.abs(p.x - point.x) <= p.w / 2 && Math.abs(p.y - point.y) <= p.h / 2) return { pill: p };
  }
  return null;
}

/** The nodes whose disc is within the drawing's box as panned and zoomed, and those `keep` names wherever they are. */
export function nodesInView(
  nodes: readonly LaidOutNode[],
  box: ViewBox,
  pan: Point,
  zoom: number,
  keep: (id: string) => boolean,
): LaidOutNode[] {
  const { x: left, y: top } = mapPointAt(0, 0, box, pan, zoom);
  const { x: right, y: bottom } = mapPointAt(box.width, box.height, box, pan, zoom);
  return nodes.filter(
    (n) => (n.x + n.r >= left && n.x - n.r <= right && n.y + n.r >= top && n.y - n.r <= bottom) || keep(n.entityId),
  );
}
