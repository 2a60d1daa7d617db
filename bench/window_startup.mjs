#!/usr/bin/env node
// Start-up of the real window beside its floor, a minimal WebKitGTK window
// (bench/minimal_window.c: one web view showing one small page of its own
// scheme and answering its one call): the time from exec to the first
// answered call of the page, and the resident memory of all the program's
// processes (the program, its web process and its network process) once
// that call is answered and the page has settled. Both programs run alike,
// started directly (no WebDriver), in turns; a small preloaded library
// (bench/first_answer_shim.c) notes when each first answers its page, and
// the steps on the way: the libraries loaded, main() entered, the toolkit
// started, the page asked for, its HTML served.
//
//   node bench/window_startup.mjs [runs] [path/to/kestrelon ...]   (Xvfb is started when there is no display)
//
// With several programs (two builds, say), each runs in the same turns and
// is shown beside the same floor.

import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import { envFor, makeHome } from "../native/tests/window/harness.mjs";
import { runUnderXvfbWithoutDisplay } from "./display.mjs";
import { processTree } from "./process_time.mjs";
import { windowExecutable } from "./window_program.mjs";

const here = dirname(fileURLToPath(import.meta.url));
runUnderXvfbWithoutDisplay(import.meta.url);

const runs = Number(process.argv[2] ?? 7);
const programs = (process.argv.length > 3 ? process.argv.slice(3) : [join(here, "..", "build", "kestrelon")]).map((p) =>
  resolve(p),
);
for (const program of programs) {
  if (!existsSync(program)) {
    console.error(`no program at ${program}; build the native host first`);
    process.exit(2);
  }
}

// The floor and the shim, built here.
const work = mkdtempSync(join(tmpdir(), "kestrelon-startup-"));
const flags = (...pkgs) =>
  execFileSync("pkg-config", ["--cflags", "--libs", ...pkgs])
    .toString()
    .trim()
    .split(/\s+/);
execFileSync("cc", [
  "-O2",
  "-o",
  join(work, "minimal_window"),
  join(here, "minimal_window.c"),
  ...flags("gtk+-3.0", "webkit2gtk-4.1"),
]);
// The shim links no WebKitGTK: it is preloaded into the launcher too, which
// would otherwise load the toolkit before it starts the window program.
execFileSync("cc", [
  "-O2",
  "-shared",
  "-fPIC",
  "-o",
  join(work, "shim.so"),
  join(here, "first_answer_shim.c"),
  "-ldl",
  ...execFileSync("pkg-config", ["--cflags", "webkit2gtk-4.1"]).toString().trim().split(/\s+/),
]);

const rssKb = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  } catch {
    return 0;
  }
};

async function once(bin) {
  const dirs = makeHome();
  const mark = join(dirs.root, "first-answer");
  const start = Date.now();
  const child = spawn(bin, [], {
    env: {
      ...envFor(dirs),
      FIRST_ANSWER_FILE: mark,
      // The launcher execs the window program, whose process is the one to note.
      FIRST_ANSWER_PROGRAM: windowExecutable(bin),
      LD_PRELOAD: join(work, "shim.so"),
    },
    stdio: "ignore",
    cwd: dirs.root,
  });
  const gone = new Promise((r) => child.on("exit", r));
  const until = Date.now() + 60000;
  const steps = () => {
    if (!existsSync(mark)) return {};
    const lines = readFileSync(mark, "utf8").split("\n").slice(0, -1); // whole lines only
    return Object.fromEntries(lines.map((l) => l.split(" ")).map(([step, at]) => [step, Number(at) - start]));
  };
  while (!("answer" in steps())) {
    if (Date.now() > until) throw new Error(`${bin} answered no call within a minute`);
    await sleep(5);
  }
  const noted = steps();
  const answered = noted.answer;
  await sleep(1500); // the page settles
  const pids = processTree(child.pid);
  const memory = pids.reduce((sum, p) => sum + rssKb(p), 0) / 1024;
  child.kill("SIGTERM");
  await gone;
  // The web and network processes end after the program: until they have,
  // they may still write into the home (the shader cache, for one).
  const until_gone = Date.now() + 30000;
  while (pids.some((p) => existsSync(`/proc/${p}`)) && Date.now() < until_gone) await sleep(20);
  rmSync(dirs.root, { recursive: true, force: true, maxRetries: 10 });
  return { answered, memory, processes: pids.length, steps: noted };
}

const results = { programs: programs.map(() => []), floor: [] };
for (let i = 0; i < runs; i++) {
  for (const [n, program] of programs.entries()) results.programs[n].push(await once(program));
  results.floor.push(await once(join(work, "minimal_window")));
}
rmSync(work, { recursive: true, force: true });

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const row = (name, list) => {
  const t = median(list.map((r) => r.answered));
  const m = median(list.map((r) => r.memory));
  console.log(
    `${name.padEnd(26)} exec to first answered call median ${t.toFixed(0)} ms (${Math.min(...list.map((r) => r.answered)).toFixed(0)}–${Math.max(...list.map((r) => r.answered)).toFixed(0)}), resident memory of ${list[0].processes} processes ${m.toFixed(0)} MB`,
  );
  return { t, m };
};
const names = programs.map((p) => (programs.length > 1 ? `Kestrelon ${p}` : "Kestrelon"));
console.log(`start-up over ${runs} runs each, in turns:`);
const measured = results.programs.map((list, n) => row(names[n], list));
const f = row("minimal WebKitGTK window", results.floor);
// Each step from the one before it (medians), to see where the time goes.
const order = ["libraries", "main", "toolkit", "load", "html", "answer"];
const split = (list) =>
  order
    .map((step, i) => {
      const spans = list.map((r) => r.steps[step] - (i ? r.steps[order[i - 1]] : 0)).filter((v) => Number.isFinite(v));
      return spans.length ? `${step} +${median(spans).toFixed(0)}` : null;
    })
    .filter(Boolean)
    .join(", ");
console.log("steps, ms after the one before (medians):");
for (const [n, list] of results.programs.entries()) console.log(`  ${names[n]}: ${split(list)}`);
console.log(`  minimal WebKitGTK window: ${split(results.floor)}`);
for (const [n, k] of measured.entries())
  console.log(
    `ratio to the floor${programs.length > 1 ? ` (${names[n]})` : ""}: time ${(k.t / f.t).toFixed(2)}x (goal 1.1x), memory ${(k.m / f.m).toFixed(2)}x (goal 1.2x)`,
  );
