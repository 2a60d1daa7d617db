#!/usr/bin/env node
// Runs the world persistence benchmark: bundles world_bench.ts with the
// page's own Vite (from web/node_modules) and runs the bundle in Node.
//   node bench/world_bench.mjs        (BENCH_RUNS=n to change the run count)

import { createRequire } from "node:module";
import { rmSync } from "node:fs";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, "..", "web");
const require = createRequire(join(web, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);

const out = await mkdtemp(join(tmpdir(), "kestrelon-bench-build-"));
try {
  await build({
    configFile: false,
    root: web,
    logLevel: "warn",
    ssr: { noExternal: true },
    build: {
      ssr: join(here, "world_bench.ts"),
      outDir: out,
      emptyOutDir: true,
      minify: false,
      target: "node20",
      rollupOptions: { output: { format: "es", entryFileNames: "world_bench.mjs" } },
    },
  });
  await import(pathToFileURL(join(out, "world_bench.mjs")).href);
} finally {
  // The bench's own main() keeps the process alive until it is done.
  process.on("exit", () => rmSync(out, { recursive: true, force: true }));
}
