#!/usr/bin/env node
// The window at rest beside a bare WebKitGTK window: the frames drawn while
// a box moves across the page (the box moved by the page at each frame, as
// an animation the author would see), in the real program with a world open
// and at rest, and in a bare web view of the same size on the same display
// painting the same way (bench/minimal_window.c given a page and a size),
// the same script in both.
// Program and floor run in turns, pair by pair; each pair's ratio is printed
// with the median and the spread, the processor time of each whole process
// tree (user + system) beside its frames, and the load average.
//
//   node bench/rest_frames_bench.mjs [path/to/kestrelon]
//   BENCH_PAIRS (default 5), BENCH_REST_MS (default 10000),
//   BENCH_ENTRIES (default 1000; 0 opens an empty world),
//   BENCH_SETTLE_MS (default 2000: how long after the world is shown the box starts)
// Xvfb is started when there is no display.

import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import { runUnderXvfbWithoutDisplay } from "./display.mjs";
import { passFirstScreens, programCopy } from "./window_program.mjs";
import { benchWorlds } from "./map_common.mjs";
import { cpuMs, processTree } from "./process_time.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
runUnderXvfbWithoutDisplay(import.meta.url);

const pairs = Number(process.env.BENCH_PAIRS ?? 5);
const restMs = Number(process.env.BENCH_REST_MS ?? 10000);
const entries = Number(process.env.BENCH_ENTRIES ?? 1000);
const settleMs = Number(process.env.BENCH_SETTLE_MS ?? 2000);
const work = mkdtempSync(join(tmpdir(), "kestrelon-rest-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
const { makeHome, startApp, closeWindow, waitGone, worldFile, windowInfo, ensureWindowManager } = await programCopy(
  root,
  work,
);

const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"])
  .toString()
  .trim()
  .split(/\s+/);
const floorBin = join(work, "minimal_window");
execFileSync("cc", ["-O2", "-o", floorBin, join(here, "minimal_window.c"), ...flags]);

// The same in both windows: a box moved at each frame for `ms`, then the
// frames counted and the longest gap between two of them.
const mover = `(ms) => new Promise((resolve) => {
  const box = document.createElement("div");
  box.style.cssText = "position:fixed;left:0;top:0;width:96px;height:96px;background:#b8432f;border-radius:12px;z-index:2147483647;pointer-events:none";
  document.body.appendChild(box);
  let frames = 0, start = 0, last = 0, longest = 0;
  const step = (t) => {
    if (!start) start = last = t;
    else { frames++; longest = Math.max(longest, t - last); last = t; }
    const x = ((t - start) / 3) % Math.max(1, innerWidth - 96);
    box.style.transform = "translate(" + x + "px," + (innerHeight - 96) / 2 + "px)";
    if (t - start < ms) requestAnimationFrame(step);
    else { box.remove(); resolve({ frames, longest, ms: t - start }); }
  };
  requestAnimationFrame(step);
})`;

let worldText;
if (entries > 0) {
  const [{ world }] = await benchWorlds(work, [entries]);
  worldText = JSON.stringify({ schemaVersion: 1, appVersion: "1.9.0", kestrel: world }, null, 2);
} else worldText = worldFile("Repouso");

let size = { width: 1280, height: 800 };
async function program() {
  const dirs = makeHome();
  const file = join(dirs.home, "Repouso.kestrel");
  writeFileSync(file, worldText);
  const app = await startApp(dirs, { args: [file] });
  const pid = app.pid();
  try {
    await passFirstScreens(app);
    await app.waitFor(`return !!document.querySelector(".sidebar-footer .sidebar-nav-link")`, 120_000);
    const win = windowInfo(pid);
    if (win) size = { width: win.width, height: win.height };
    await sleep(settleMs);
    const pids = processTree(pid);
    const before = cpuMs(pids);
    const r = await app.execAsync(`(${mover})(arguments[0]).then(arguments[1])`, restMs);
    return { ...r, cpu: cpuMs(pids) - before };
  } finally {
    closeWindow(pid);
    await waitGone(pid, 10_000).catch(() => undefined);
    await app.stopDriver();
  }
}

async function floor() {
  await ensureWindowManager();
  const page = join(work, "rest.html");
  // The page waits as long as the program's does, says it starts, and moves the box.
  writeFileSync(
    page,
    `<!doctype html><html><head><meta charset="utf-8"><title>rest</title></head><body><p>floor</p><script>
setTimeout(() => {
  window.webkit.messageHandlers.floor.postMessage("start");
  (${mover})(${restMs}).then((r) => window.webkit.messageHandlers.floor.postMessage(JSON.stringify(r)));
}, ${settleMs});
</script></body></html>`,
  );
  const child = spawn(floorBin, [page, String(size.width), String(size.height)], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  // Processor time from the start of the box's run, sampled until the answer.
  while (!out.includes("start\n")) await sleep(5);
  const before = cpuMs(processTree(child.pid));
  let after = before;
  while (!out.includes("}")) {
    after = Math.max(after, cpuMs(processTree(child.pid)));
    await sleep(50);
  }
  const r = JSON.parse(out.slice(out.indexOf("{")).trim());
  await new Promise((done) => (child.exitCode !== null ? done() : child.once("exit", done)));
  return { ...r, cpu: after - before };
}

const rows = [];
for (let i = 0; i < pairs; i++) {
  const p = await program();
  const f = await floor();
  const load = loadavg()[0];
  rows.push({ p, f, ratio: p.frames / f.frames, load });
  console.log(
    `pair ${i + 1}: program ${p.frames} frames (longest gap ${p.longest.toFixed(0)} ms, processor ${p.cpu.toFixed(0)} ms), ` +
      `floor ${f.frames} frames (longest gap ${f.longest.toFixed(0)} ms, processor ${f.cpu.toFixed(0)} ms): ${((100 * p.frames) / f.frames).toFixed(0)} %, ` +
      `processor a frame ${(p.cpu / p.frames).toFixed(1)} against ${(f.cpu / f.frames).toFixed(1)} ms, load ${load.toFixed(1)}`,
  );
}
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const ratios = rows.map((r) => r.ratio);
// On a busy machine the frames follow the share of the processors each window gets; what a frame costs does less so.
const perFrame = rows.map((r) => r.p.cpu / r.p.frames / (r.f.cpu / r.f.frames));
console.log(
  `\nat rest ${settleMs / 1000} s after the world is shown, ${entries ? `${entries.toLocaleString("en-US")} entries` : "an empty world"}, ${size.width}x${size.height}, ${restMs / 1000} s a run, ${pairs} pairs: ` +
    `program/floor frames median ${(100 * median(ratios)).toFixed(0)} % (${(100 * Math.min(...ratios)).toFixed(0)}–${(100 * Math.max(...ratios)).toFixed(0)} %; goal 90 %), ` +
    `frames median ${median(rows.map((r) => r.p.frames))} against ${median(rows.map((r) => r.f.frames))}, ` +
    `processor median ${median(rows.map((r) => r.p.cpu)).toFixed(0)} against ${median(rows.map((r) => r.f.cpu)).toFixed(0)} ms, ` +
    `processor a frame program/floor median ${median(perFrame).toFixed(2)}x (${Math.min(...perFrame).toFixed(2)}–${Math.max(...perFrame).toFixed(2)}x), ` +
    `load average ${Math.min(...rows.map((r) => r.load)).toFixed(1)}–${Math.max(...rows.map((r) => r.load)).toFixed(1)}`,
);
