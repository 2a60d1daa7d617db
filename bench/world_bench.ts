// Times the world's persistence on a large world: serialise, parse and
// validate, save with a new snapshot (to a real file), open from disk, the
// mention index and the world word count.

import { mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createFakeHost } from "../web/src/host/fake";
import { setHost } from "../web/src/host";
import {
  buildMentionIndex,
  kestrelStore,
  openWorldFile,
  parseWorldFile,
  saveWorld,
  serializeWorldFile,
  worldWordCount,
} from "../web/src/store";
import { editOneParagraph, generateWorld } from "./world_generate";

const runs = Number(process.env.BENCH_RUNS ?? 7);

function time(label: string, target: number | null, fn: () => unknown, note = "") {
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    samples.push(performance.now() - t0);
  }
  report(label, target, samples, note);
}

async function timeAsync(
  label: string,
  target: number | null,
  before: () => void,
  fn: () => Promise<unknown>,
  note = "",
) {
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    before();
    const t0 = performance.now();
    await fn();
    samples.push(performance.now() - t0);
  }
  report(label, target, samples, note);
}

function report(label: string, target: number | null, samples: number[], note: string) {
  const sorted = [...samples].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const verdict =
    target === null ? "" : median < target ? `  (target < ${target} ms: met)` : `  (target < ${target} ms: MISSED)`;
  console.log(
    `${label.padEnd(38)} median ${median.toFixed(1).padStart(7)} ms   min ${sorted[0].toFixed(1).padStart(7)} ms${verdict}${note ? `   ${note}` : ""}`,
  );
}

async function main() {
  const dir = await mkdtemp(join(tmpdir(), "kestrelon-bench-"));
  const host = createFakeHost({ appDataDir: join(dir, "appdata") });
  // Files go to the real disk; preferences stay in memory.
  host.fs.readTextFile = (p) => readFile(p, "utf8").then((t) => t.replace(/^\uFEFF/, ""));
  host.fs.writeTextFile = (p, text) => writeFile(p, text, "utf8");
  host.fs.exists = async (p) => existsSync(p);
  setHost(host);

  let t0 = performance.now();
  const world = generateWorld();
  const generated = performance.now() - t0;
  const words = worldWordCount(world);
  const mentions = JSON.stringify(world.chapters).split('"entityMention"').length - 1;
  const backlinks = [...buildMentionIndex(world).values()].reduce((n, l) => n + l.length, 0);
  console.log(
    `world: ${world.chapters.length} chapters, ${words} words, ${world.entities.length} entries, ` +
      `${mentions} mentions (${backlinks} backlinks), ${world.versionSnapshots?.length} snapshots (generated in ${generated.toFixed(0)} ms)`,
  );

  const text = serializeWorldFile(world);
  console.log(`world file: ${(Buffer.byteLength(text) / 2 ** 20).toFixed(1)} MiB; ${runs} runs each`);

  time("serialise", null, () => serializeWorldFile(world));
  time("parse and validate", null, () => parseWorldFile(text));

  const path = join(dir, "mundo.kestrel");
  kestrelStore.getState().setKestrel(world, path);
  let edit = 100;
  await timeAsync(
    "save with a snapshot (to disk)",
    300,
    () => kestrelStore.getState().setKestrel(editOneParagraph(kestrelStore.getState().kestrel!, edit++), path),
    async () => {
      if (!(await saveWorld())) throw new Error("save failed");
    },
  );
  // Where a save's time goes.
  const phases: Record<string, number[]> = { progress: [], snapshot: [], "serialise+write": [] };
  for (let i = 0; i < runs; i++) {
    const s = kestrelStore.getState();
    s.setKestrel(editOneParagraph(s.kestrel!, edit++), path);
    let t = performance.now();
    const lap = (name: string) => {
      const now = performance.now();
      phases[name].push(now - t);
      t = now;
    };
    s.recordWritingProgress();
    lap("progress");
    kestrelStore.getState().recordVersionSnapshot();
    lap("snapshot");
    await host.fs.writeTextFile(path, serializeWorldFile(kestrelStore.getState().kestrel!));
    lap("serialise+write");
  }
  const median = (l: number[]) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)].toFixed(1);
  console.log(
    `  of which (medians): ${Object.entries(phases)
      .map(([k, v]) => `${k} ${median(v)} ms`)
      .join(", ")}`,
  );
  const saved = kestrelStore.getState().kestrel!;
  if (saved.versionSnapshots?.length !== 20) throw new Error("snapshots not kept to 20");
  console.log(`  file on disk: ${((await stat(path)).size / 2 ** 20).toFixed(1)} MiB`);

  await timeAsync(
    "open (read, parse, validate, take)",
    200,
    () => {},
    () => openWorldFile(path),
  );

  const opened = kestrelStore.getState().kestrel!;
  time("mention index rebuild", 30, () => buildMentionIndex(opened));
  // Counts are kept per unchanged chapter document: a fresh parse is the cold case.
  const fresh = Array.from({ length: runs }, () => parseWorldFile(text).kestrel);
  let k = 0;
  time("worldWordCount (freshly read world)", null, () => worldWordCount(fresh[k++]));
  time("worldWordCount (one chapter edited)", null, () => worldWordCount(editOneParagraph(opened, k++)));

  await rm(dir, { recursive: true, force: true });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
