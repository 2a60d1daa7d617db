#!/usr/bin/env node
// Runs the map layouts' benchmark (layout_bench.ts) on the page's own modules.
//   node bench/layout_bench.mjs   (BENCH_PAIRS, BENCH_SIZES=1000,5000; BENCH_BASELINE=commit also runs
//                                  that commit's simulation in the same turns)

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { runBundled } from "./bundled.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const forces = join(root, "web", "src", "insights", "map", "layout", "forces.ts");
const baseline = process.env.BENCH_BASELINE;
let baselineForces = forces;
if (baseline) {
  const dir = mkdtempSync(join(tmpdir(), "kestrelon-layout-baseline-"));
  process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
  baselineForces = join(dir, "forces.ts");
  // The simulation's file, where it lies in that commit.
  const [path] = execFileSync("git", ["-C", root, "ls-tree", "-r", "--name-only", baseline, "--", "web/src/insights"], {
    encoding: "utf8",
  })
    .split("\n")
    .filter((name) => name.endsWith("/forces.ts"));
  writeFileSync(baselineForces, execFileSync("git", ["-C", root, "show", `${baseline}:${path}`]));
}
process.env.BENCH_BASELINE_NAME = baseline ?? "";
await runBundled("layout_bench.ts", { "kestrelon-baseline-forces": baselineForces });
