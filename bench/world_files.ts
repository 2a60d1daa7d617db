// Run in Node by world_host_bench.mjs: writes the benchmark worlds of the
// given word counts as world files into a folder, and times the floor's
// JavaScript steps on each (JSON.stringify of the file with its
// indentation, and JSON.parse of its text), medians of five.
//   world_files.mjs FOLDER WORDS...   prints one JSON line per world

import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { serializeWorldFile, worldSchemaVersion } from "../web/src/store";
import { appVersion } from "../web/src/store/version";
import { generateWorld, largeWorld } from "./world_generate";

const [folder, ...counts] = process.argv.slice(2);
const median = (f: () => void) => {
  const times: number[] = [];
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    f();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b)[2];
};
for (const count of counts.map(Number)) {
  const world = generateWorld({ ...largeWorld, wordsPerChapter: Math.round(count / largeWorld.chapters) });
  const text = serializeWorldFile(world);
  const file = join(folder, `world-${count}.kestrel`);
  writeFileSync(file, text);
  const envelope = { schemaVersion: worldSchemaVersion, appVersion, kestrel: world };
  const stringify = median(() => JSON.stringify(envelope, null, 2));
  const parse = median(() => JSON.parse(text));
  console.log(JSON.stringify({ words: count, file, bytes: Buffer.byteLength(text), stringify, parse }));
}
