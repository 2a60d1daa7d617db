// The benchmark worlds as world files: bench/world_files.ts built for Node
// and run, giving one row per word count ({ words, file, bytes, stringify,
// parse }, the last two the floor's JavaScript steps timed in Node).

import { spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

export async function worldFiles(root, work, sizes) {
  const web = join(root, "web");
  const require = createRequire(join(web, "package.json"));
  const { build } = await import(pathToFileURL(require.resolve("vite")).href);
  await build({
    configFile: false,
    root: web,
    logLevel: "warn",
    ssr: { noExternal: true },
    build: {
      ssr: join(root, "bench", "world_files.ts"),
      outDir: join(work, "files"),
      emptyOutDir: true,
      minify: false,
      target: "node20",
      rollupOptions: { output: { format: "es", entryFileNames: "world_files.mjs" } },
    },
  });
  const worlds = join(work, "worlds");
  mkdirSync(worlds, { recursive: true });
  const made = spawnSync(process.execPath, [join(work, "files", "world_files.mjs"), worlds, ...sizes.map(String)], {
    encoding: "utf8",
    maxBuffer: 1 << 24,
  });
  if (made.status !== 0) throw new Error(made.stderr);
  return {
    worlds,
    rows: made.stdout
      .trim()
      .split("\n")
      .map((l) => JSON.parse(l)),
  };
}
