// The benchmark worlds as world files: bench/world_files.ts built for Node
// and run, giving one row per word count ({ words, file, bytes, stringify,
// parse }, the last two the floor's JavaScript steps timed in Node).

import { spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { bundleForNode } from "./bundled.mjs";

export async function worldFiles(work, sizes) {
  const script = await bundleForNode("world_files.ts", join(work, "files"));
  const worlds = join(work, "worlds");
  mkdirSync(worlds, { recursive: true });
  const made = spawnSync(process.execPath, [script, worlds, ...sizes.map(String)], {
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
