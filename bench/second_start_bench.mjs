#!/usr/bin/env node
// A second `scripts/run.sh` with nothing changed beside starting the built
// program directly: from the start of each to the page's first answered call
// (the signal of bench/window_startup.mjs, noted by bench/first_answer_shim.c
// in the program's process alone, here preloaded into the whole script). The
// script's road is the author's: its set-up check, the page's and the native
// build's checks, then the same program. Pairs in turns, the order changing
// from pair to pair; each pair's ratio, wall and processor time (the process
// tree's, the checks the script ran included) and the load average.
//
//   node bench/second_start_bench.mjs [pairs]   (default 7; starts Xvfb when there is no display)
//
// The program must be built and current: a first run of the script before the
// pairs builds what is missing and is not counted.

import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import { envFor, makeHome } from "../native/tests/window/harness.mjs";
import { runUnderXvfbWithoutDisplay } from "./display.mjs";
import { processTree } from "./process_time.mjs";
import { windowExecutable } from "./window_program.mjs";

const here = dirname(fileURLToPath(import.meta.url));
runUnderXvfbWithoutDisplay(import.meta.url);

const pairs = Math.max(5, Number(process.argv[2] ?? 7));
const root = resolve(here, "..");
const program = resolve(process.env.KESTRELON_BUILD_DIR ?? join(root, "build"), "kestrelon");
const script = join(root, "scripts", "run.sh");

// The shim links no WebKitGTK: the script's own programs load it too.
const work = mkdtempSync(join(tmpdir(), "kestrelon-second-start-"));
const cflags = execFileSync("pkg-config", ["--cflags", "webkit2gtk-4.1"]).toString().trim().split(/\s+/);
execFileSync("cc", [
  "-O2",
  "-shared",
  "-fPIC",
  "-o",
  join(work, "shim.so"),
  join(here, "first_answer_shim.c"),
  "-ldl",
  ...cflags,
]);

const tick = 1000 / Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());
/** User and system time of a process, with that of its children it has waited for (the script's checks). */
const cpuWithReaped = (pid) => {
  try {
    const f = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return (Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14])) * tick;
  } catch {
    return 0;
  }
};

async function once(command, args) {
  const dirs = makeHome();
  const mark = join(dirs.root, "first-answer");
  const start = Date.now();
  // The script execs the program: both end in the process started here.
  const child = spawn(command, args, {
    env: {
      ...envFor(dirs),
      FIRST_ANSWER_FILE: mark,
      // The process that notes is the one the window opens in.
      FIRST_ANSWER_PROGRAM: windowExecutable(program),
      LD_PRELOAD: join(work, "shim.so"),
    },
    stdio: ["ignore", "pipe", "pipe"],
    cwd: dirs.root,
  });
  let printed = "";
  child.stdout.on("data", (d) => (printed += d));
  child.stderr.on("data", (d) => (printed += d));
  const gone = new Promise((r) => child.on("exit", r));
  const limit = Date.now() + 120000;
  const answered = () => existsSync(mark) && /^answer (\S+)$/m.exec(readFileSync(mark, "utf8"));
  let found;
  while (!(found = answered())) {
    if (child.exitCode !== null) throw new Error(`${command} ended before the page answered: ${printed}`);
    if (Date.now() > limit) throw new Error(`${command} answered no call within two minutes`);
    await sleep(5);
  }
  const pids = processTree(child.pid);
  const cpu = cpuWithReaped(child.pid) + pids.slice(1).reduce((sum, p) => sum + cpuWithReaped(p), 0);
  const wall = Number(found[1]) - start;
  const main = Number(/^main (\S+)$/m.exec(readFileSync(mark, "utf8"))?.[1]) - start;
  child.kill("SIGTERM");
  await gone;
  const until = Date.now() + 30000;
  while (pids.some((p) => existsSync(`/proc/${p}`)) && Date.now() < until) await sleep(20);
  rmSync(dirs.root, { recursive: true, force: true, maxRetries: 10 });
  return { wall, cpu, main, printed };
}

// Brings the build up to date (not counted).
const first = spawnSync(script, ["--version"], {
  env: { ...process.env, DISPLAY: "", WAYLAND_DISPLAY: "" },
  encoding: "utf8",
});
if (!existsSync(program)) {
  console.error(`no program at ${program} after ${script}: ${first.stderr}`);
  process.exit(2);
}

const runs = { script: [], direct: [] };
const loads = [];
for (let i = 0; i < pairs; i++) {
  const load = loadavg()[0];
  const order = i % 2 ? ["direct", "script"] : ["script", "direct"];
  for (const kind of order) runs[kind].push(await once(kind === "script" ? script : program, []));
  loads.push([load, loadavg()[0]]);
}
rmSync(work, { recursive: true, force: true });

const median = (list) => {
  const s = [...list].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const span = (list) => `${Math.min(...list).toFixed(2)}–${Math.max(...list).toFixed(2)}`;
const ms = (v) => `${v.toFixed(0)} ms`;
console.log(
  `second start: scripts/run.sh with nothing changed against ${program} started directly, ${pairs} pairs in turns`,
);
console.log("pair  load (before, after)  script wall / processor  direct wall / processor  ratio wall  processor");
for (let i = 0; i < pairs; i++) {
  const s = runs.script[i];
  const d = runs.direct[i];
  console.log(
    `${String(i + 1).padStart(4)}  ${loads[i]
      .map((l) => l.toFixed(1))
      .join(", ")
      .padEnd(
        20,
      )}  ${`${ms(s.wall)} / ${ms(s.cpu)}`.padEnd(23)}  ${`${ms(d.wall)} / ${ms(d.cpu)}`.padEnd(23)}  ${(s.wall / d.wall).toFixed(2).padStart(10)}  ${(s.cpu / d.cpu).toFixed(2).padStart(9)}`,
  );
}
const wallRatios = runs.script.map((s, i) => s.wall / runs.direct[i].wall);
const cpuRatios = runs.script.map((s, i) => s.cpu / runs.direct[i].cpu);
// The script's own share: from its start until the program's main() (the checks, then exec).
const before = runs.script.map((s, i) => s.main - runs.direct[i].main);
console.log(
  `per-pair ratio, wall: median ${median(wallRatios).toFixed(2)}x (${span(wallRatios)}; goal at most 1.5x); processor: median ${median(cpuRatios).toFixed(2)}x (${span(cpuRatios)})`,
);
console.log(
  `medians: script ${ms(median(runs.script.map((r) => r.wall)))} wall, ${ms(median(runs.script.map((r) => r.cpu)))} processor; direct ${ms(median(runs.direct.map((r) => r.wall)))} wall, ${ms(median(runs.direct.map((r) => r.cpu)))} processor; the script's checks before main(): ${ms(median(before))} (${before.map((b) => b.toFixed(0)).join(", ")})`,
);
console.log(`load average over the pairs: ${span(loads.flat())}`);
// What the script printed beyond the program's own lines: nothing, when nothing is built.
const own = new Set(runs.direct.flatMap((r) => r.printed.split("\n")));
const extra = runs.script.flatMap((r) => r.printed.split("\n")).filter((l) => l.trim() && !own.has(l));
console.log(
  extra.length ? `the script printed: ${JSON.stringify(extra.slice(0, 5))}` : "the script printed nothing of its own",
);
