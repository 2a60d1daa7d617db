// How the world's work grows with the world: each operation on worlds of
// 100, 1,000 and 10,000 entries (30,000, 300,000 and 3,000,000 words; ten
// chapters of 5,000 words, 50 mentions and two relations per hundred entries),
// through the functions the page itself calls. The sizes take turns, round
// after round, so that a change in the machine's load falls on all of them;
// each figure is the median of the rounds, with the process's processor time
// (user + system, all its threads) beside the wall time, and the exponent
// between neighbouring sizes: log(t2 / t1) / log(s2 / s1).
//   node bench/growth_bench.mjs   (BENCH_ROUNDS, BENCH_SIZES=100,1000,10000, BENCH_ONLY=name,name)

import { loadavg } from "node:os";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { buildSearchIndex, searchWorld } from "../web/src/editor/search/search";
import {
  buildChapterGraph,
  buildGraphBase,
  buildWorldGraph,
  layoutChapterGraph,
  layoutWorldGraph,
} from "../web/src/insights";
import { mentionFigures } from "../web/src/insights/stats/worldStats";
import { buildMentionIndex, parseWorldFile, serializeWorldFile, type World } from "../web/src/store";
import { encodeWorld } from "../web/src/store/file/worldEncoding";
import { WorldFileAssembler } from "../web/src/store/file/worldFileAssembler";
import { WorldFileParts } from "../web/src/store/file/worldFileParts";
import { generateWorld, withRelations } from "./world_generate";

const rounds = Number(process.env.BENCH_ROUNDS ?? 5);
const sizes = (process.env.BENCH_SIZES ?? "100,1000,10000").split(",").map(Number);
const only = process.env.BENCH_ONLY?.split(",");

interface Operation {
  name: string;
  /** The work timed, given a world freshly read from its file (no figure kept from an earlier round) and that file's text. */
  run: (world: World, text: string) => unknown;
}

// The garbage of one run is collected before the next starts, so that no run pays for another's.
setFlagsFromString("--expose-gc");
const collect = runInNewContext("gc") as () => void;

const layoutRandom = () => {
  let s = 1;
  return () => (s = (Math.imul(s, 48271) >>> 0) % 2147483647) / 2147483647;
};

const operations: Operation[] = [
  // The engine's own work on the same text, the floor of the two below and of parsing.
  { name: "floor: JSON.stringify, indented", run: (w) => JSON.stringify(w, null, 2) },
  { name: "floor: JSON.parse", run: (_w, text) => JSON.parse(text) },
  { name: "serialise (file text)", run: (w) => serializeWorldFile(w) },
  { name: "serialise (file bytes)", run: (w) => encodeWorld({ world: w, form: "file" }) },
  {
    name: "first save (parts + assembler, snapshot)",
    run: (w) => new WorldFileAssembler().assemble(new WorldFileParts().job(w, "2026-01-01T00:00:00.000Z")!),
  },
  { name: "parse and check", run: (_w, text) => parseWorldFile(text) },
  { name: "mention index", run: (w) => buildMentionIndex(w) },
  { name: "search index", run: (w) => buildSearchIndex(w) },
  {
    name: "search index and a query",
    run: (w) => searchWorld(buildSearchIndex(w), "caravana"),
  },
  { name: "world graph (map's, no co-mentions)", run: (w) => buildGraphBase(w, mentionFigures(w)) },
  { name: "world graph with co-mentions", run: (w) => buildWorldGraph(w) },
  { name: "chapter graph", run: (w) => buildChapterGraph(w) },
  {
    name: "world layout (map)",
    run: (w) => {
      const graph = buildGraphBase(w).graph;
      return layoutWorldGraph(graph, "world", null, layoutRandom());
    },
  },
  { name: "chapters layout (map)", run: (w) => layoutChapterGraph(buildChapterGraph(w), layoutRandom()) },
].filter((o) => !only || only.some((name) => o.name.startsWith(name)));

const load = () =>
  loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");

function main() {
  console.log(`load average ${load()}; ${rounds} rounds; sizes ${sizes.join(", ")} entries`);
  const worlds = sizes.map((entities) => {
    const chapters = Math.max(1, Math.round(entities / 100) * 6);
    const world = withRelations(
      generateWorld({ chapters, wordsPerChapter: 5000, entities, mentions: entities * 5, snapshots: 0 }),
      2,
    );
    const text = serializeWorldFile(world);
    console.log(
      `  ${entities} entries: ${chapters} chapters, ${chapters * 5000} words, ${(text.length / 2 ** 20).toFixed(1)} MiB file`,
    );
    return { entities, text };
  });

  // wall[op][size][round], cpu likewise.
  const wall = operations.map(() => sizes.map(() => [] as number[]));
  const cpu = operations.map(() => sizes.map(() => [] as number[]));
  const loads: string[] = [];
  // The code warmed up first on the smallest world, so that its compiling is not counted to the small sizes.
  for (let i = 0; i < 3; i++)
    for (const op of operations) op.run(parseWorldFile(worlds[0].text).kestrel, worlds[0].text);
  for (let round = 0; round < rounds; round++) {
    loads.push(load());
    operations.forEach((op, o) => {
      worlds.forEach(({ text }, s) => {
        // A fresh world each time: the page's figures kept by document are not reused across rounds.
        const world = parseWorldFile(text).kestrel;
        collect();
        const c0 = process.cpuUsage();
        const t0 = performance.now();
        op.run(world, text);
        const t = performance.now() - t0;
        const c = process.cpuUsage(c0);
        wall[o][s].push(t);
        cpu[o][s].push((c.user + c.system) / 1000);
      });
    });
  }

  const median = (l: number[]) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
  const ms = (t: number) => (t < 10 ? t.toFixed(2) : t < 100 ? t.toFixed(1) : t.toFixed(0));
  console.log(`load average during the rounds: ${loads.join(" | ")}; now ${load()}`);
  const head =
    sizes.map((s) => `${s}`.padStart(18)).join("") +
    sizes
      .slice(1)
      .map((s, i) => `${sizes[i]}→${s}`.padStart(12))
      .join("");
  console.log(`${"operation (median ms, wall / processor)".padEnd(42)}${head}`);
  const worst: string[] = [];
  operations.forEach((op, o) => {
    const w = wall[o].map(median);
    const c = cpu[o].map(median);
    const cells = w.map((t, s) => `${ms(t)} / ${ms(c[s])}`.padStart(18)).join("");
    const exponents = w.slice(1).map((t, s) => Math.log(t / w[s]) / Math.log(sizes[s + 1] / sizes[s]));
    const cpuExponents = c.slice(1).map((t, s) => Math.log(t / c[s]) / Math.log(sizes[s + 1] / sizes[s]));
    const shown = exponents.map((e, s) => `${e.toFixed(2)} (${cpuExponents[s].toFixed(2)})`.padStart(12)).join("");
    console.log(`${op.name.padEnd(42)}${cells}${shown}`);
    if (exponents.some((e) => e > 1.1)) worst.push(op.name);
  });
  console.log(`exponents are wall (processor); over 1.1: ${worst.length ? worst.join(", ") : "none"}`);
}

main();
