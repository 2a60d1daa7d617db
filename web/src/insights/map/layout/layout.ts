// The force layout of a world graph in the connection map's space, and the
// size of each node's circle by how often its entry is mentioned.
//
// A layout comes in three steps so that its costly middle can run in a
// worker: `prepare…` sizes the nodes and draws their random start positions
// on the caller's side, `runForces` advances the simulation over plain
// typed arrays (anywhere), and `place…` reads the positions back onto the
// nodes. The synchronous `layoutWorldGraph` runs the three in a row.

import { simulate, type Simulation } from "./forces";
import type { GraphNode, WorldGraph } from "../graph/graph";

export const mapWidth = 1000;
export const mapHeight = 640;
export const mapCenter = { x: mapWidth / 2, y: mapHeight / 2 };

/** The ticks every layout runs, at once and without animation. */
export const layoutTicks = 320;

export type MapMode = "focus" | "world" | "chapters";

export interface LaidOutNode extends GraphNode {
  r: number;
  x: number;
  y: number;
}

export interface MapLink {
  source: string;
  target: string;
  /** 0.9 for a relation, 0.15 for a co-mention. */
  forca: number;
}

/** A source of uniform numbers in [0, 1); the layouts take `Math.random` unless a test gives its own. */
export type RandomSource = () => number;

/** The kinds of spring, each with its strength and resting length. */
export const linkKinds = [
  { forca: 0.9, distance: 120 }, // a typed relation
  { forca: 0.15, distance: 70 }, // a co-mention
  { forca: 0.6, distance: 80 }, // an entry and a chapter that mentions it
] as const;
export const relationLink = 0;
export const coMentionLink = 1;
export const chapterLink = 2;

/**
 * Everything a simulation needs, as transferable arrays: node i starts at
 * (xy[2i], xy[2i+1]) with collision radius r[i]; link k joins the nodes
 * ends[2k] and ends[2k+1] with the spring linkKinds[kinds[k]].
 */
export interface ForceSpec {
  xy: Float64Array;
  r: Float64Array;
  ends: Int32Array;
  kinds: Uint8Array;
  charge: number;
}

export function nodeRadius(mentions: number, mode: MapMode | string, isFocus: boolean): number {
  if (isFocus) return 40;
  const grow = 2.4 * Math.sqrt(mentions);
  return mode === "focus" ? 18 + Math.min(14, grow) : 7 + Math.min(12, grow);
}

/** Space kept between two discs beyond their radii. */
export const collisionGap = 6;

/**
 * Runs the simulation from the spec's start positions for the whole tick
 * count at once and answers the end positions in the same interleaved form:
 * d3-force's simulation with, in this order, repulsion of the spec's
 * charge, the links' springs, centring on the map and collision of the
 * radii plus the gap, everything else at d3-force's defaults (forces.ts
 * gives its results without its garbage).
 */
export function runForces(spec: ForceSpec): Float64Array {
  return simulate(simulationOf(spec));
}

/** The whole simulation of a spec, as `runForces` runs it. */
export const simulationOf = (spec: ForceSpec): Simulation => ({
  ...spec,
  linkKinds,
  center: mapCenter,
  collisionGap,
  ticks: layoutTicks,
});

/** A world graph's layout before its simulation: the sized nodes and the simulation's input. */
export interface PreparedWorldLayout {
  nodes: LaidOutNode[];
  spec: ForceSpec | null;
}

/** Edges as index pairs into `index`, dropping those with an end outside it. */
function pushEdges(
  edges: readonly { sourceId: string; targetId: string }[],
  index: ReadonlyMap<string, number>,
  ends: number[],
) {
  for (const e of edges) {
    const a = index.get(e.sourceId);
    const b = index.get(e.targetId);
    if (a === undefined || b === undefined) continue;
    ends.push(a, b);
  }
}

/**
 * Sizes every node of the graph and draws its start position in the square
 * of 200 around the centre; links are the relations, then the co-mentions.
 * An empty graph needs no simulation (`spec` null).
 */
export function prepareWorldLayout(
  graph: WorldGraph,
  mode: MapMode | string,
  focusId: string | null,
  random: RandomSource = Math.random,
): PreparedWorldLayout {
  const index = new Map(graph.nodes.map((n, i) => [n.entityId, i]));
  const relationEnds: number[] = [];
  const mentionEnds: number[] = [];
  pushEdges(graph.relations, index, relationEnds);
  pushEdges(graph.mentions, index, mentionEnds);
  return prepareShownLayout(
    graph.nodes,
    Int32Array.from(relationEnds),
    Int32Array.from(mentionEnds),
    mode,
    focusId,
    random,
  );
}

/**
 * `prepareWorldLayout` of nodes whose links are given as pairs of places in
 * `nodes`: the relations', then the co-mentions'.
 */
export function prepareShownLayout(
  graphNodes: readonly GraphNode[],
  relationEnds: Int32Array,
  mentionEnds: Int32Array,
  mode: MapMode | string,
  focusId: string | null,
  random: RandomSource = Math.random,
): PreparedWorldLayout {
  const nodes = graphNodes.map((n) => {
    const r = nodeRadius(n.mentions, mode, n.entityId === focusId);
    const x = mapCenter.x + (random() - 0.5) * 200;
    const y = mapCenter.y + (random() - 0.5) * 200;
    return { ...n, r, x, y };
  });
  if (nodes.length === 0) return { nodes, spec: null };
  const ends = new Int32Array(relationEnds.length + mentionEnds.length);
  ends.set(relationEnds);
  ends.set(mentionEnds, relationEnds.length);
  const kinds = new Uint8Array(ends.length / 2).fill(coMentionLink);
  kinds.fill(relationLink, 0, relationEnds.length / 2);
  const xy = new Float64Array(2 * nodes.length);
  nodes.forEach((n, i) => {
    xy[2 * i] = n.x;
    xy[2 * i + 1] = n.y;
  });
  return {
    nodes,
    spec: { xy, r: Float64Array.from(nodes, (n) => n.r), ends, kinds, charge: mode === "focus" ? -420 : -110 },
  };
}

/** The prepared nodes at the simulation's end positions (new records). */
export function placeWorldLayout(prepared: PreparedWorldLayout, xy: Float64Array | null): LaidOutNode[] {
  if (!xy) return prepared.nodes;
  return prepared.nodes.map((n, i) => ({ ...n, x: xy[2 * i], y: xy[2 * i + 1] }));
}

/** Every node of the graph placed by the force layout, in node order; the graph is left unchanged. */
export function layoutWorldGraph(
  graph: WorldGraph,
  mode: MapMode | string,
  focusId: string | null,
  random: RandomSource = Math.random,
): LaidOutNode[] {
  const prepared = prepareWorldLayout(graph, mode, focusId, random);
  return placeWorldLayout(prepared, prepared.spec && runForces(prepared.spec));
}
