import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { Worker } from "node:worker_threads";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { simulate, type ManyBodyStep } from "./forces";
import { ShareWork, simulateShared, type ShareHelper } from "./forceShare";
import { ShareTeam, type TeamPlace } from "./forceTeam";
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

  // A clock by which a tick takes `alone` or `shared` by the way it went, and the first three shared ticks
  // after alone ones `wake` each (helpers idle for a while wake slowly): the run keeps to the quicker way,
  // trying the other now and then, and ends where simulate ends either way.
  it.each([
    ["shared ticks are quicker", 5, 1, 1, [200, 320]],
    ["shared ticks are quicker once the helpers are awake", 5, 1, 20, [200, 320]],
    ["alone ticks are quicker", 1, 5, 5, [1, 100]],
    ["both take as long", 1, 1, 1, [1, 120]],
  ])("keeps to the quicker way: %s", async (_name, alone, shared, wake, [fewest, most]) => {
    const sim = { ...simulation(6, 200, 300), ticks: 320 };
    let t = 0;
    let sharedSince = false;
    let awake = 0;
    let sharedTicks = 0;
    const clocked: ShareHelper[] = helpers(2).map((h, k) => ({
      run: (r) => {
        sharedSince = true;
        if (k === 0) sharedTicks++;
        return h.run(r);
      },
    }));
    // Read at each tick's end: the time since the last reading is the tick's.
    const now = () => {
      awake = sharedSince ? awake + 1 : 0;
      t += sharedSince ? (awake > 3 ? shared : wake) : alone;
      sharedSince = false;
      return t;
    };
    expect(Array.from(await simulateShared(sim, clocked, now))).toEqual(Array.from(simulate(sim)));
    expect(sharedTicks).toBeGreaterThanOrEqual(fewest);
    expect(sharedTicks).toBeLessThanOrEqual(most);
  });

  it("fails when a helper fails, so that the caller can run it alone", async () => {
    const failing: ShareHelper = { run: () => Promise.reject(new Error("gone")) };
    await expect(simulateShared(simulation(5, 20, 10), [failing])).rejects.toThrow("gone");
  });
});

// The helpers are threads of their own, as the layout's helper workers are: a
// Node worker each, running the helper's side from a bundle of it.
const folder = mkdtempSync(join(tmpdir(), "kestrelon-team-"));
let helperScript = "";
beforeAll(async () => {
  const entry = join(folder, "helper.ts");
  const team = fileURLToPath(new URL("./forceTeam.ts", import.meta.url));
  writeFileSync(
    entry,
    `import { parentPort, workerData } from "node:worker_threads";
import { serveTeam } from ${JSON.stringify(team)};
serveTeam(workerData);
parentPort.postMessage("ended");`,
  );
  await build({
    configFile: false,
    logLevel: "silent",
    ssr: { noExternal: true },
    build: {
      ssr: entry,
      outDir: join(folder, "out"),
      minify: false,
      target: "node20",
      rollupOptions: { output: { format: "es", entryFileNames: "helper.mjs" } },
    },
  });
  helperScript = join(folder, "out", "helper.mjs");
  // A build on a machine busy far past its cores takes its time.
}, 120_000);
afterAll(() => rmSync(folder, { recursive: true, force: true }));

/** Runs the simulation with a team of `size` helper threads; answers its end positions and how the helpers ended. */
async function teamRun(sim: ReturnType<typeof simulation>, size: number) {
  const workers: Worker[] = [];
  const ended: Promise<unknown>[] = [];
  // Patient enough for a thread that a machine busy far past its cores leaves waiting.
  const patienceMs = 60_000;
  const team = new ShareTeam(
    sim.r.length,
    sim.charge,
    size,
    (place: TeamPlace) => {
      const worker = new Worker(helperScript, { workerData: place });
      workers.push(worker);
      ended.push(new Promise((resolve, reject) => (worker.once("message", resolve), worker.once("error", reject))));
    },
    patienceMs,
  );
  // A clock by which a shared tick is the quicker: most ticks are shared.
  let t = 0;
  let sharing = false;
  let sharedTicks = 0;
  const now = () => ((t += sharing ? 1 : 5), (sharing = false), t);
  const counted = { size, tick: (step: ManyBodyStep) => ((sharing = true), sharedTicks++, team.tick(step)) };
  try {
    const xy = await simulateShared(sim, counted, now);
    team.end();
    return { xy, sharedTicks, ended: await Promise.all(ended) };
  } finally {
    team.end();
    await Promise.all(workers.map((w) => w.terminate()));
  }
}

describe("a team sharing memory", () => {
  it.each([
    ["300 nodes among three helpers", simulation(1, 300, 500), 3],
    ["fewer nodes than parts", simulation(2, 3, 2), 5],
    ["nodes on one start point, whose pull needs the jiggle", simulation(3, 90, 100, 6), 2],
  ])("ends where simulate ends: %s", async (_name, sim, size) => {
    const { xy, sharedTicks, ended } = await teamRun(sim, size);
    expect(Array.from(xy)).toEqual(Array.from(simulate(sim)));
    expect(sharedTicks).toBeGreaterThan(60);
    // Each helper left its loop once the run was over.
    expect(ended).toEqual(Array(size).fill("ended"));
  });

  it("gives up on helpers that never answer", () => {
    const team = new ShareTeam(40, -150, 2, () => {}, 20);
    const vx = Float64Array.from({ length: 40 }, (_, i) => i);
    const step = {
      tick: 0,
      alpha: 0.5,
      x: new Float64Array(40),
      y: new Float64Array(40),
      vx,
      vy: new Float64Array(40),
    };
    expect(() => team.tick(step)).toThrow("the layout helpers did not answer");
    team.end();
  });
});
