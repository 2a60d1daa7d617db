import { describe, expect, it } from "vitest";
import { simulate } from "./forces";
import { ShareWork, simulateShared, type ShareHelper } from "./forceShare";
import { linkKinds, mapCenter } from "./layout";
import { seeded } from "../../../testing/world";

/** Helpers that answer in turns of their own, as workers would, each with its own tree. */
const helpers = (count: number): ShareHelper[] =>
  Array.from({ length: count }, (_, k) => {
    const work = new ShareWork();
    return { run: (request) => new Promise((resolve) => setTimeout(() => resolve(work.answer(request)), k)) };
  });

function simulation(seed: number, n: number, m: number, sameStart = 0) {
  const random = seeded(seed);
  const xy = Float64Array.from(
    { length: 2 * n },
    (_, i) => (i % 2 ? mapCenter.y : mapCenter.x) + (random() - 0.5) * 300,
  );
  // The first `sameStart` nodes start on one point: their pull needs d3-force's jiggle.
  for (let i = 1; i < sameStart; i++) xy.copyWithin(2 * i, 0, 2);
  return {
    xy,
    r: Float64Array.from({ length: n }, (_, i) => (i % 50 === 0 ? 60 : 7 + random() * 12)),
    ends: Int32Array.from({ length: 2 * m }, () => Math.floor(random() * n)),
    kinds: Uint8Array.from({ length: m }, () => Math.floor(random() * linkKinds.length)),
    charge: -150,
    linkKinds,
    center: mapCenter,
    collisionGap: 6,
    ticks: 120,
  };
}

describe("simulateShared", () => {
  it.each([
    ["300 nodes among three helpers", simulation(1, 300, 500), 3],
    ["fewer nodes than parts", simulation(2, 3, 2), 5],
    ["nodes on one start point, whose pull needs the jiggle", simulation(3, 90, 100, 6), 2],
    ["no helper at all", simulation(4, 40, 30), 0],
  ])("ends where simulate ends: %s", async (_name, sim, count) => {
    expect(Array.from(await simulateShared(sim, helpers(count)))).toEqual(Array.from(simulate(sim)));
  });

  it("ends where simulate ends whichever way each tick goes", async () => {
    const sim = simulation(6, 200, 300);
    // A clock by which every tick takes as long: the run goes alone, and shared every so often.
    let t = 0;
    const ticks: string[] = [];
    const counting: ShareHelper[] = helpers(2).map((h) => ({ run: (r) => (ticks.push(`shared ${r.from}`), h.run(r)) }));
    expect(Array.from(await simulateShared(sim, counting, () => (t += 1)))).toEqual(Array.from(simulate(sim)));
    expect(ticks.length).toBeGreaterThan(2);
    expect(ticks.length).toBeLessThan(2 * sim.ticks);
  });

  it("fails when a helper fails, so that the caller can run it alone", async () => {
    const failing: ShareHelper = { run: () => Promise.reject(new Error("gone")) };
    await expect(simulateShared(simulation(5, 20, 10), [failing])).rejects.toThrow("gone");
  });
});
