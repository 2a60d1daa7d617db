#!/usr/bin/env node
// The version panel's word diff in headless Chromium: a chapter of
// BENCH_WORDS words (default 5,000) against a version with one word in
// BENCH_EVERY changed (default 10), its words drawn from BENCH_VOCABULARY
// kinds (default 12; a novel's chapter has thousands), worked out in the diff worker and on the
// page's thread: the diff's time beside the longest gap between two frames
// while it runs (the page's thread is free when that gap stays near a frame).
//
//   node bench/version_diff_bench.mjs
//   BENCH_WORDS=20000 BENCH_EVERY=3 BENCH_RUNS=1 node bench/version_diff_bench.mjs
//   BENCH_WORDS=20000 BENCH_EVERY=3 BENCH_VOCABULARY=5000 node bench/version_diff_bench.mjs

import { rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..", "web");
const { launch, serve } = await import(pathToFileURL(join(web, "tests/browser/harness.mjs")).href);
const { buildDiffPage } = await import(pathToFileURL(join(web, "tests/browser/diff-page/build.mjs")).href);

const words = Number(process.env.BENCH_WORDS ?? 5000);
const every = Number(process.env.BENCH_EVERY ?? 10);
const runs = Number(process.env.BENCH_RUNS ?? 3);
const kinds = Number(process.env.BENCH_VOCABULARY ?? 12);

const base = [
  "rei",
  "dragão",
  "caravana",
  "norte",
  "viajante",
  "montanha",
  "rio",
  "aldeia",
  "lobo",
  "neve",
  "espada",
  "pastor",
];
const vocabulary = Array.from({ length: kinds }, (_, i) =>
  i < base.length ? base[i] : `${base[i % base.length]}${i}`,
);
const older = [];
const newer = [];
let seed = 7;
const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
for (let i = 0; i < words; i++) {
  const w = vocabulary[next() % vocabulary.length];
  older.push(w);
  newer.push(i % every === 0 ? vocabulary[next() % vocabulary.length] + "s" : w);
}
const olderText = older.join(" ");
const newerText = newer.join(" ");

const dir = await buildDiffPage();
const server = await serve(dir);
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.diffs !== undefined);
  console.log(`${words} words of ${kinds} kinds, one in ${every} changed`);
  for (let run = 1; run <= runs; run++) {
    for (const where of ["worker", "page"]) {
      const r = await page.evaluate(([a, b, where]) => window.diffs.timed(a, b, where), [olderText, newerText, where]);
      console.log(
        `run ${run} ${where.padEnd(6)} diff ${(r.ms / 1000).toFixed(2)} s, longest frame gap ${r.gap.toFixed(0)} ms (${r.segments} segments)`,
      );
    }
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
