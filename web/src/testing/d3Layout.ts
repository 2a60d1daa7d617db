// The map's simulation as d3-force itself runs it, which forces.ts must
// match to the last bit: for its test and the layout benchmark.

import {
  forceCenter,
  forceCollide,
  forceLink,
  forceManyBody,
  forceSimulation,
  type SimulationNodeDatum,
} from "d3-force";

/** The simulation as the map's forces.ts takes it (its `Simulation`). */
interface Simulation {
  xy: Float64Array;
  r: Float64Array;
  ends: Int32Array;
  kinds: Uint8Array;
  charge: number;
  linkKinds: readonly { forca: number; distance: number }[];
  center: { x: number; y: number };
  collisionGap: number;
  ticks: number;
}

type SimNode = SimulationNodeDatum & { r: number };
type SimLink = { source: number | SimNode; target: number | SimNode; kind: number };

/** The end positions, interleaved, of the same simulation run by d3-force. */
export function d3Positions(sim: Simulation): Float64Array {
  const n = sim.r.length;
  const nodes: SimNode[] = Array.from({ length: n }, (_, i) => ({
    r: sim.r[i],
    x: sim.xy[2 * i],
    y: sim.xy[2 * i + 1],
  }));
  const links: SimLink[] = Array.from({ length: sim.kinds.length }, (_, k) => ({
    source: sim.ends[2 * k],
    target: sim.ends[2 * k + 1],
    kind: sim.kinds[k],
  }));
  forceSimulation<SimNode>(nodes)
    .stop()
    .force("charge", forceManyBody<SimNode>().strength(sim.charge))
    .force(
      "link",
      forceLink<SimNode, SimLink>(links)
        .distance((l) => sim.linkKinds[l.kind].distance)
        .strength((l) => sim.linkKinds[l.kind].forca),
    )
    .force("center", forceCenter<SimNode>(sim.center.x, sim.center.y))
    .force(
      "collide",
      forceCollide<SimNode>((d) => d.r + sim.collisionGap),
    )
    .tick(sim.ticks);
  return Float64Array.from(nodes.flatMap((d) => [d.x!, d.y!]));
}
