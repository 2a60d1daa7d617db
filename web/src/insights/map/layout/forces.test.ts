import { describe, expect, it } from "vitest";
import { simulate, type Simulation } from "./forces";
import { linkKinds, mapCenter } from "./layout";
import { d3Positions } from "../../../testing/d3Layout";
import { seeded } from "../../../testing/world";

/**
 * n nodes around the centre (`clumps` of them sharing one start point each,
 * the rest spread), m random links of the three kinds, radii from 7 to 40 (the last `wide`
 * from 30 to 90).
 */
function randomSimulation(
  seed: number,
  n: number,
  m: number,
  { clumps = 0, charge = -110, ticks = 320, spread = 200, wide = 0 } = {},
): Simulation {
  const random = seeded(seed);
  const xy = new Float64Array(2 * n);
  for (let i = 0; i < n; i++) {
    const at = i < clumps * 3 ? 3 * Math.floor(i / 3) : i;
    if (at !== i) {
      xy[2 * i] = xy[2 * at];
      xy[2 * i + 1] = xy[2 * at + 1];
    } else {
      xy[2 * i] = mapCenter.x + (random() - 0.5) * spread;
      xy[2 * i + 1] = mapCenter.y + (random() - 0.5) * spread;
    }
  }
  const ends = new Int32Array(2 * m);
  for (let k = 0; k < 2 * m; k++) ends[k] = Math.floor(random() * n);
  return {
    xy,
    r: Float64Array.from({ length: n }, (_, i) => (i >= n - wide ? 30 + random() * 60 : 7 + Math.floor(random() * 34))),
    ends,
    kinds: Uint8Array.from({ length: m }, () => Math.floor(random() * linkKinds.length)),
    charge,
    linkKinds,
    center: mapCenter,
    collisionGap: 6,
    ticks,
  };
}

/** The simulation with every 50th node moved far out, up to 200,000 units away. */
function farOut(sim: Simulation): Simulation {
  for (let i = 0; i < sim.r.length; i += 50) {
    sim.xy[2 * i] += (i % 100 ? 1 : -1) * 2000 * i;
    sim.xy[2 * i + 1] += 37 * i;
  }
  return sim;
}

describe("simulate", () => {
  it.each<[string, Simulation]>([
    ["a world of 400 nodes and 800 links", randomSimulation(1, 400, 800)],
    ["focus mode's stronger repulsion", randomSimulation(2, 60, 90, { charge: -420 })],
    ["nodes starting on the same points, and links to themselves", randomSimulation(3, 120, 200, { clumps: 12 })],
    ["every node on one point", randomSimulation(4, 9, 4, { clumps: 3, spread: 0 })],
    ["no links", randomSimulation(5, 50, 0)],
    ["one node", randomSimulation(6, 1, 0)],
    ["two nodes and a few ticks", randomSimulation(7, 2, 1, { ticks: 3 })],
    [
      "small discs among wide pills, as in the chapters mode",
      randomSimulation(10, 600, 900, { wide: 40, charge: -150, spread: 300 }),
    ],
    ["a few nodes far out, the map's cells widened by them", farOut(randomSimulation(11, 300, 400, { spread: 150 }))],
  ])("ends where d3-force's simulation ends: %s", (_name, sim) => {
    const ours = simulate(sim);
    const theirs = d3Positions(sim);
    expect(ours.every(Number.isFinite)).toBe(true);
    expect(Array.from(ours)).toEqual(Array.from(theirs));
  });

  it("places nodes without a start point as d3-force does", () => {
    const sim = randomSimulation(8, 30, 40);
    sim.xy[4] = NaN;
    sim.xy[11] = NaN;
    expect(Array.from(simulate(sim))).toEqual(Array.from(d3Positions(sim)));
  });

  it("refuses a link to a node that is not there", () => {
    const sim = randomSimulation(9, 3, 1);
    sim.ends[1] = 3;
    expect(() => simulate(sim)).toThrow(/node not found/);
  });
});
