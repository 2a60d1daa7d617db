#!/usr/bin/env node
// Runs the growth benchmark (growth_bench.ts) on the page's own modules.
//   node bench/growth_bench.mjs   (BENCH_ROUNDS, BENCH_SIZES=100,1000,10000, BENCH_ONLY=name,name)

import { runBundled } from "./bundled.mjs";

await runBundled("growth_bench.ts");
