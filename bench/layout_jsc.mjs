#!/usr/bin/env node
// The connection map's force layouts in JavaScriptCore, the engine that runs
// them in the program (bench/layout_bench.mjs runs them in Node's V8, whose
// figures can differ: a change that is quicker in one engine may be slower
// in the other). JavaScriptCore's shell `jsc` (Debian's
// libjavascriptcoregtk-4.0-bin, of the same WebKitGTK release as the web
// view; `scripts/setup.sh --bench` installs it) runs each simulation, the
// page's and d3-force's, its peer with the same positions to the last bit,
// in a process of its own, taking turns pair by pair. Printed: the
// simulations' wall times, each pair's ratio with median and spread, the
// processor time (user + system) of each process (its JIT compiler and
// collector threads included; a process that only reads the input is
// printed too), whether the positions are the same, and the load average.
// The page's layout worker shares the many-body force with helpers; this
// runs the simulation alone, as without helpers.
//
//   node bench/layout_jsc.mjs   (BENCH_PAIRS, default 5; BENCH_SIZES, default 5000)

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { importBundled, pageBuild } from "./bundled.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const pairs = Number(process.env.BENCH_PAIRS ?? 5);
const sizes = (process.env.BENCH_SIZES ?? "5000").split(",").map(Number);

let jsc;
try {
  jsc = execFileSync("sh", ["-c", "command -v jsc"]).toString().trim();
} catch {
  console.error("JavaScriptCore's shell jsc is not installed: scripts/setup.sh --bench installs it.");
  process.exit(2);
}

const work = mkdtempSync(join(tmpdir(), "kestrelon-layout-jsc-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
const timer = join(work, "run_timed");
execFileSync("cc", ["-O2", "-o", timer, join(here, "run_timed.c")]);
const { layoutSpecs, simulation } = await importBundled("layout_specs.ts", join(work, "specs"));
await pageBuild({
  build: {
    outDir: join(work, "jsc"),
    emptyOutDir: true,
    minify: false,
    target: "es2022",
    rollupOptions: { input: join(here, "layout_jsc.ts"), output: { format: "iife", entryFileNames: "layout_jsc.js" } },
  },
});
const script = join(work, "jsc", "layout_jsc.js");

/** One simulation in a jsc process of its own: its wall time inside, the process's processor time, the digest. */
function run(file, which) {
  const lines = execFileSync(timer, [jsc, script, "--", file, which], { maxBuffer: 1 << 20 })
    .toString()
    .trim()
    .split("\n");
  const [status, , cpu] = lines.at(-1).split(" ").map(Number);
  if (status !== 0) throw new Error(`jsc ended with ${status}: ${lines.join("\n")}`);
  return { ...JSON.parse(lines.at(-2)), cpu };
}

const median = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
const spread = (l, f) => `${f(Math.min(...l))}–${f(Math.max(...l))}`;
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
const load = () =>
  loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");

console.log(`${jsc}; load average ${load()}; ${pairs} pairs`);
for (const entities of sizes) {
  for (const [name, spec] of layoutSpecs(entities)) {
    const sim = simulation(spec);
    const file = join(work, "input.json");
    writeFileSync(
      file,
      JSON.stringify({
        ...sim,
        xy: Array.from(sim.xy),
        r: Array.from(sim.r),
        ends: Array.from(sim.ends),
        kinds: Array.from(sim.kinds),
      }),
    );
    const setUp = run(file, "none");
    const ours = [];
    const theirs = [];
    const loads = [];
    for (let p = 0; p < pairs; p++) {
      loads.push(load());
      const turn = [() => ours.push(run(file, "ours")), () => theirs.push(run(file, "d3-force"))];
      for (const go of p % 2 ? turn.reverse() : turn) go();
    }
    const same = [...ours, ...theirs].every((o) => o.digest === theirs[0].digest);
    const ratios = ours.map((o, p) => theirs[p].ms / o.ms);
    console.log(
      `\n${entities.toLocaleString("en-US")} entries, ${name}: ${spec.r.length} nodes, ${spec.kinds.length} links; load ${loads.join(" | ")}`,
    );
    for (const [who, list] of [
      ["ours    ", ours],
      ["d3-force", theirs],
    ])
      console.log(
        `  ${who} median ${s(median(list.map((o) => o.ms)))} (${spread(
          list.map((o) => o.ms),
          s,
        )}), processor of the process ${s(median(list.map((o) => o.cpu)))}`,
      );
    console.log(
      `  d3-force / ours per pair: median ${median(ratios).toFixed(2)}× (${spread(ratios, (v) => `${v.toFixed(2)}×`)}); same positions to the last bit: ${same ? "yes" : "NO"}; a process that only reads the input: processor ${s(setUp.cpu)}`,
    );
  }
}
console.log(`\nload average at the end ${load()}`);
