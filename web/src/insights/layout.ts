// The force layout of a world graph in the connection map's space, and the
// size of each node's circle by how often its entry is mentioned.

import { forceCenter, forceCollide, forceLink, forceManyBody, forceSimulation, type SimulationNodeDatum } from "d3-force";
import type { GraphNode, WorldGraph } from "./graph";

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

export function nodeRadius(mentions: number, mode: MapMode | string, isFocus: boolean): number {
  if (isFocus) return 40;
  const grow = 2.4 * Math.sqrt(mentions);
  return mode === "focus" ? 18 + Math.min(14, grow) : 7 + Math.min(12, grow);
}

type SimNode = SimulationNodeDatum & { id: string; r: number };

/**
 * Runs the simulation over `nodes` (positions set), stopped before its timer
 * starts and advanced the whole tick count in one call. The forces are
 * registered in this order: repulsion, links, centring, collision.
 */
export function runForceLayout(nodes: SimNode[], links: MapLink[], charge: number, distance: (link: MapLink) => number): void {
  forceSimulation<SimNode>(nodes)
    .stop()
    .force("carga", forceManyBody<SimNode>().strength(charge))
    .force(
      "ligacao",
      forceLink<SimNode, MapLink & { source: string | SimNode; target: string | SimNode }>(links)
        .id((d) => d.id)
        .distance(distance)
        .strength((l) => l.forca),
    )
    .force("centro", forceCenter<SimNode>(mapCenter.x, mapCenter.y))
    .force("colisao", forceCollide<SimNode>((d) => d.r + 6))
    .tick(layoutTicks);
}

/** Every node of the graph placed by the force layout, in node order; the graph is left unchanged. */
export function layoutWorldGraph(
  graph: WorldGraph,
  mode: MapMode | string,
  focusId: string | null,
  random: RandomSource = Math.random,
): LaidOutNode[] {
  const placed = graph.nodes.map((n) => {
    const r = nodeRadius(n.mentions, mode, n.entityId === focusId);
    const x = mapCenter.x + (random() - 0.5) * 200;
    const y = mapCenter.y + (random() - 0.5) * 200;
    return { node: n, sim: { id: n.entityId, r, x, y } as SimNode };
  });
  if (placed.length === 0) return [];
  const ids = new Set(graph.nodes.map((n) => n.entityId));
  const links: MapLink[] = [
    ...graph.relations.map((r) => ({ source: r.sourceId, target: r.targetId, forca: 0.9 })),
    ...graph.mentions.map((m) => ({ source: m.sourceId, target: m.targetId, forca: 0.15 })),
  ].filter((l) => ids.has(l.source) && ids.has(l.target));
  runForceLayout(
    placed.map((p) => p.sim),
    links,
    mode === "focus" ? -420 : -110,
    (l) => (l.forca > 0.5 ? 120 : 70),
  );
  return placed.map(({ node, sim }) => ({ ...node, r: sim.r, x: sim.x!, y: sim.y! }));
}
