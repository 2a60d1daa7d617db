// Runs a TypeScript benchmark in Node: bundles it with the page's own Vite
// (from web/node_modules), so that it runs the page's modules as the page
// is built, and imports the bundle.

import { createRequire } from "node:module";
import { rmSync } from "node:fs";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, "..", "web");

/** Bundles `bench/NAME.ts` and runs it; the bundle is removed when the process ends. `alias`: module names to files. */
export async function runBundled(name, alias = {}) {
  const require = createRequire(join(web, "package.json"));
  const { build } = await import(pathToFileURL(require.resolve("vite")).href);
  const out = await mkdtemp(join(tmpdir(), "kestrelon-bench-build-"));
  const entry = `${basename(name, ".ts")}.mjs`;
  try {
    await build({
      configFile: false,
      root: web,
      logLevel: "warn",
      ssr: { noExternal: true },
      resolve: { alias },
      build: {
        ssr: join(here, name),
        outDir: out,
        emptyOutDir: true,
        minify: false,
        target: "node20",
        rollupOptions: { output: { format: "es", entryFileNames: entry } },
      },
    });
    await import(pathToFileURL(join(out, entry)).href);
  } finally {
    // The bench's own main() keeps the process alive until it is done.
    process.on("exit", () => rmSync(out, { recursive: true, force: true }));
  }
}
