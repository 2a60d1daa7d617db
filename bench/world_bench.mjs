#!/usr/bin/env node
// Runs the world persistence benchmark: bundles world_bench.ts with the
// page's own Vite (from web/node_modules) and runs the bundle in Node.
//   node bench/world_bench.mjs        (BENCH_RUNS=n to change the run count)

import { runBundled } from "./bundled.mjs";

await runBundled("world_bench.ts");
