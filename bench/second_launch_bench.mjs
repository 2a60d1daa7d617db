#!/usr/bin/env node
// A second launch while the program runs, as a file manager makes it: with
// this build's program running (under WebKitWebDriver), `kestrelon FILE`
// hands its arguments over and ends. In turns pair by pair, the order
// changing from pair to pair, the same launch of a peer build (another
// build's `kestrelon`, such as one made before the launcher, which hands
// over to the same running instance). Per pair: each launch's wall time
// until it has ended and its processor time (user + system, from wait4),
// the ratio of this build's to the peer's, and the load average; then the
// medians and spreads.
//
//   node bench/second_launch_bench.mjs [path/to/kestrelon] PEER_KESTRELON
//   BENCH_PAIRS (default 15); Xvfb is started when there is no display.
//
// The file named is not a world (`notes.txt`): the running instance only
// asks for the focus, so that the page's work on a world file does not load
// the machine between the pairs (bench/world_open_bench.mjs times the open).

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { runUnderXvfbWithoutDisplay } from "./display.mjs";
import { programCopy } from "./window_program.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
runUnderXvfbWithoutDisplay(import.meta.url);

if (!process.argv[3]) {
  console.error("usage: node bench/second_launch_bench.mjs [path/to/kestrelon] PEER_KESTRELON");
  process.exit(2);
}
const pairs = Number(process.env.BENCH_PAIRS ?? 15);
const work = mkdtempSync(join(tmpdir(), "kestrelon-second-launch-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
const peerWork = join(work, "peer");
mkdirSync(peerWork);
const ownWork = join(work, "own");
mkdirSync(ownWork);
// The peer's copy first: programCopy names the harness's program last.
const peer = await (async () => {
  const given = process.argv[2];
  process.argv[2] = process.argv[3];
  await programCopy(root, peerWork);
  process.argv[2] = given ?? join(root, "build", "kestrelon");
  return join(peerWork, "kestrelon");
})();
const { makeHome, startApp, closeWindow, waitGone, envFor } = await programCopy(root, ownWork);
const own = process.env.KESTRELON_BIN;

const timer = join(work, "run_timed");
execFileSync("cc", ["-O2", "-o", timer, join(here, "run_timed.c")]);
/** One launch to its end: its exit status, wall and processor milliseconds. */
function launch(bin, dirs) {
  const out = execFileSync(timer, [bin, "notes.txt"], { cwd: dirs.root, env: envFor(dirs) }).toString();
  const [status, wall, cpu] = out.trim().split(" ").map(Number);
  if (status !== 0) throw new Error(`${bin} ended with ${status}`);
  return { wall, cpu };
}

const dirs = makeHome();
const app = await startApp(dirs);
const pid = app.pid();
await app.waitFor("return !!window.__KESTRELON__");
// One launch of each, not counted: the files are then in the page cache.
launch(own, dirs);
launch(peer, dirs);

const rows = [];
for (let i = 0; i < pairs; i++) {
  const before = loadavg()[0];
  const row = {};
  for (const kind of i % 2 ? ["peer", "own"] : ["own", "peer"]) row[kind] = launch(kind === "own" ? own : peer, dirs);
  row.load = [before, loadavg()[0]];
  rows.push(row);
}
closeWindow(pid);
await waitGone(pid);
await app.stopDriver();

const median = (l) => {
  const s = [...l].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const spread = (l, d = 1) => `${median(l).toFixed(d)} (${Math.min(...l).toFixed(d)}–${Math.max(...l).toFixed(d)})`;
console.log(`second launch: ${resolve(process.argv[2] ?? "build/kestrelon")} against ${resolve(process.argv[3])}`);
console.log("pair  load (before, after)  this wall / processor  peer wall / processor  ratio wall  processor");
rows.forEach((r, i) =>
  console.log(
    `${String(i + 1).padStart(4)}  ${r.load
      .map((l) => l.toFixed(1))
      .join(", ")
      .padEnd(
        20,
      )}  ${`${r.own.wall.toFixed(1)} / ${r.own.cpu.toFixed(1)} ms`.padEnd(21)}  ${`${r.peer.wall.toFixed(1)} / ${r.peer.cpu.toFixed(1)} ms`.padEnd(21)}  ${(r.own.wall / r.peer.wall).toFixed(2).padStart(10)}  ${(r.own.cpu / r.peer.cpu).toFixed(2).padStart(9)}`,
  ),
);
console.log(
  `per-pair ratio, wall: ${spread(
    rows.map((r) => r.own.wall / r.peer.wall),
    2,
  )}; processor: ${spread(
    rows.map((r) => r.own.cpu / r.peer.cpu),
    2,
  )}`,
);
console.log(
  `this build: wall ${spread(rows.map((r) => r.own.wall))} ms, processor ${spread(rows.map((r) => r.own.cpu))} ms; ` +
    `peer: wall ${spread(rows.map((r) => r.peer.wall))} ms, processor ${spread(rows.map((r) => r.peer.cpu))} ms`,
);
console.log(`load average over the pairs: ${spread(rows.flatMap((r) => r.load))}`);
