// The connection map's force layouts beside d3-force running the same
// simulation (its peer: the positions must be the same to the last bit), on
// the map benchmark's worlds of 1,000 and 5,000 entries: world mode (the
// relations), chapters mode (entries and the chapters that mention them)
// and, at 1,000 entries, the EPUB picture (relations and co-mentions). The
// simulations take turns, pair by pair; each pair's ratio, the median and
// spread, processor time (user + system of the process) beside wall time,
// and the load average are printed. The layout worker of the page shares
// each tick's many-body force with up to three helper workers: that run is
// timed too, with Node's worker threads as the helpers (BENCH_HELPERS).
// Run it with bench/layout_bench.mjs.

import { loadavg } from "node:os";
import { isMainThread, parentPort, Worker } from "node:worker_threads";
import {
  ShareWork,
  simulateShared,
  type ShareAnswer,
  type ShareHelper,
  type ShareRequest,
} from "../web/src/insights/map/layout/forceShare";
import { simulate as baselineSimulate } from "kestrelon-baseline-forces";
import { simulate } from "../web/src/insights/map/layout/forces";
import { d3Positions } from "../web/src/testing/d3Layout";
import { layoutSpecs, simulation } from "./layout_specs";

const pairs = Number(process.env.BENCH_PAIRS ?? 5);
const sizes = (process.env.BENCH_SIZES ?? "1000,5000").split(",").map(Number);
const baseline = process.env.BENCH_BASELINE_NAME;

const load = () =>
  loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");

function timed(run: () => Float64Array) {
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  const xy = run();
  const ms = performance.now() - t0;
  const c = process.cpuUsage(c0);
  return { xy, ms, cpu: (c.user + c.system) / 1000 };
}

const median = (l: number[]) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
const spread = (l: number[], f: (v: number) => string) => `${f(Math.min(...l))}–${f(Math.max(...l))}`;
const s = (ms: number) => `${(ms / 1000).toFixed(2)} s`;

/** A helper on a worker thread of this same script, as the page's layout worker has its helper workers. */
class ThreadHelper implements ShareHelper {
  private readonly worker = new Worker(new URL(import.meta.url));
  private waiting: ((answer: ShareAnswer) => void)[] = [];
  constructor() {
    this.worker.on("message", (answer: ShareAnswer) => this.waiting.shift()?.(answer));
  }
  run(request: ShareRequest): Promise<ShareAnswer> {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.worker.postMessage(request, [request.vx.buffer, request.vy.buffer]);
    });
  }
  end() {
    void this.worker.terminate();
  }
}

async function timedAsync(run: () => Promise<Float64Array>) {
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  const xy = await run();
  const ms = performance.now() - t0;
  const c = process.cpuUsage(c0);
  return { xy, ms, cpu: (c.user + c.system) / 1000 };
}

async function main() {
  const helpers = Array.from({ length: Number(process.env.BENCH_HELPERS ?? 3) }, () => new ThreadHelper());
  console.log(`load average ${load()}; ${pairs} pairs${baseline ? `; also the simulation of ${baseline}` : ""}`);
  for (const entities of sizes) {
    for (const [name, spec] of layoutSpecs(entities)) {
      const sim = simulation(spec);
      const ours: ReturnType<typeof timed>[] = [];
      const theirs: ReturnType<typeof timed>[] = [];
      const before: ReturnType<typeof timed>[] = [];
      const sharedRuns: ReturnType<typeof timed>[] = [];
      const loads: string[] = [];
      for (let p = 0; p < pairs; p++) {
        loads.push(load());
        // Alternate which goes first.
        const turn = [
          async () => void ours.push(timed(() => simulate(sim))),
          async () => void theirs.push(timed(() => d3Positions(sim))),
          async () => void sharedRuns.push(await timedAsync(() => simulateShared(sim, helpers))),
        ];
        if (baseline) turn.push(async () => void before.push(timed(() => baselineSimulate(sim))));
        for (const run of p % 2 ? turn.reverse() : turn) await run();
      }
      const same = [...ours, ...sharedRuns].every((o) => o.xy.every((v, i) => Object.is(v, theirs[0].xy[i])));
      const ratios = ours.map((o, p) => theirs[p].ms / o.ms);
      console.log(
        `\n${entities.toLocaleString("en-US")} entries, ${name}: ${spec.r.length} nodes, ${spec.kinds.length} links; load ${loads.join(" | ")}`,
      );
      console.log(
        `  ours      median ${s(median(ours.map((o) => o.ms)))} (${spread(
          ours.map((o) => o.ms),
          s,
        )}), processor ${s(median(ours.map((o) => o.cpu)))}`,
      );
      console.log(
        `  d3-force  median ${s(median(theirs.map((o) => o.ms)))} (${spread(
          theirs.map((o) => o.ms),
          s,
        )}), processor ${s(median(theirs.map((o) => o.cpu)))}`,
      );
      console.log(
        `  d3-force / ours per pair: median ${median(ratios).toFixed(2)}× (${spread(ratios, (v) => `${v.toFixed(2)}×`)}); same positions to the last bit: ${same ? "yes" : "NO"}`,
      );
      const sharedRatios = sharedRuns.map((o, p) => theirs[p].ms / o.ms);
      console.log(
        `  shared with ${helpers.length} helpers: median ${s(median(sharedRuns.map((o) => o.ms)))} (${spread(
          sharedRuns.map((o) => o.ms),
          s,
        )}), processor of every thread ${s(median(sharedRuns.map((o) => o.cpu)))}; d3-force / it per pair ${median(sharedRatios).toFixed(2)}× (${spread(sharedRatios, (v) => `${v.toFixed(2)}×`)})`,
      );
      if (baseline) {
        const gain = ours.map((o, p) => before[p].ms / o.ms);
        console.log(
          `  ${baseline.padEnd(9)} median ${s(median(before.map((o) => o.ms)))} (${spread(
            before.map((o) => o.ms),
            s,
          )}), processor ${s(median(before.map((o) => o.cpu)))}; it / ours per pair: median ${median(gain).toFixed(2)}× (${spread(gain, (v) => `${v.toFixed(2)}×`)})`,
        );
      }
    }
  }
  console.log(`\nload average at the end ${load()}`);
  for (const h of helpers) h.end();
}

if (isMainThread) await main();
else {
  const work = new ShareWork();
  parentPort!.on("message", (request: ShareRequest) => {
    const answer = work.answer(request);
    parentPort!.postMessage(answer, "jiggled" in answer ? [] : [answer.vx.buffer, answer.vy.buffer]);
  });
}
