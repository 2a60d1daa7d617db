// Runs TypeScript in Node for the benchmarks: bundles it with the page's own
// Vite (from web/node_modules), so that it runs the page's modules as the
// page is built.

import { createRequire } from "node:module";
import { rmSync } from "node:fs";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, "..", "web");

/** Builds with the page's own Vite, rooted in web/, from these settings. */
export async function pageBuild(settings) {
  const require = createRequire(join(web, "package.json"));
  const { build } = await import(pathToFileURL(require.resolve("vite")).href);
  return build({ configFile: false, root: web, logLevel: "warn", ...settings });
}

/** Bundles `bench/NAME.ts` for Node into the folder `out` and answers the bundle's path. `alias`: module names to files. */
export async function bundleForNode(name, out, alias = {}) {
  const entry = `${basename(name, ".ts")}.mjs`;
  await pageBuild({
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
  return join(out, entry);
}

/** Bundles `bench/NAME.ts` into `out` and imports it: its exports. */
export async function importBundled(name, out) {
  return import(pathToFileURL(await bundleForNode(name, out)).href);
}

/** Bundles `bench/NAME.ts` and runs it; the bundle is removed when the process ends. `alias`: module names to files. */
export async function runBundled(name, alias = {}) {
  const out = await mkdtemp(join(tmpdir(), "kestrelon-bench-build-"));
  try {
    await import(pathToFileURL(await bundleForNode(name, out, alias)).href);
  } finally {
    // The bench's own main() keeps the process alive until it is done.
    process.on("exit", () => rmSync(out, { recursive: true, force: true }));
  }
}
