#!/usr/bin/env node
// The connection map in the real window: the built Kestrelon executable, its
// web extension beside it as installed, under WebKitWebDriver (and Xvfb when
// there is no display) opens a world of 1,000
// or 5,000 entries named on its command line; the map is opened and its
// modes switched, timing in the page how long until the laid-out map is
// drawn and the longest gap between two frames meanwhile (target: no gap
// over 100 ms), with the processor time of the program (its web process
// included) beside the wall time and the load average, and whether the
// layouts ran in the worker. Screenshots of the window go to BENCH_SHOTS
// (a folder) when it is set, and each measure lists the page's own
// performance measures over 8 ms. With BENCH_TRACE set, each measure also lists
// its frame gaps over 50 ms: how long the frame's rendering took, when the
// page's thread was kept busy meanwhile (a gap the thread was free for
// waited on the web view's compositing); its probe of the thread keeps the
// thread busy, so its times and processor figures are not the plain ones.
//
// After the three switches the map goes back to chapters mode once more.
// Each size runs the program twice: first with no shader cache and no
// registry of media plugins, as on a machine that has never run it (without a
// graphics processor the web view's compositor then compiles its shaders in
// software as the map first opens), then again with those the first run
// left, as in any later session.
// BENCH_IDLE_MS waits that long after the world is shown before the map is
// opened (default 0: at once). BENCH_PERF=FOLDER records each measure with
// perf in the web process, JavaScriptCore's JIT code written beside it
// (`perf inject --jit -i F.data -o F.jit.data`, then `perf report -i
// F.jit.data`); perf's sampling slows the page, so its times are not the
// plain ones.
//
// With a second program (its peer, for example a build of an earlier commit)
// the two take turns instead, BENCH_PAIRS pairs (default 3) per size after
// one run that fills the shader cache, the order changing from pair to pair;
// each measure's per-pair ratio (peer / this program) is printed, with both
// programs' processor time and the load at each pair. The peer runs with the
// window program (which holds the page) beside it.
//
//   node bench/map_window_bench.mjs [path/to/kestrelon [path/to/peer]]
//     (default: build/kestrelon; BENCH_SIZES=5000 for one size, 10000 for 10,000 entries in
//     600 chapters of 5,000 words)

import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import {
  benchWorlds,
  click,
  drawn,
  ms,
  mapLink,
  measureLines,
  nextFrameAfter,
  panMove,
  report,
  switches,
  traceFrames,
  traceLines,
  verdict,
  watchFrames,
} from "./map_common.mjs";
import { runUnderXvfbWithoutDisplay } from "./display.mjs";
import { cpuMs, processTree } from "./process_time.mjs";
import { passFirstScreens, programCopy, windowExecutable } from "./window_program.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");

runUnderXvfbWithoutDisplay(import.meta.url);

const tracing = !!process.env.BENCH_TRACE;
const sizes = (process.env.BENCH_SIZES ?? "1000,5000").split(",").map(Number);
const shots = process.env.BENCH_SHOTS;
const idleMs = Number(process.env.BENCH_IDLE_MS ?? 0);
const perfDir = process.env.BENCH_PERF && resolve(process.env.BENCH_PERF);
if (perfDir) mkdirSync(perfDir, { recursive: true });
const work = mkdtempSync(join(tmpdir(), "kestrelon-map-window-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
const { makeHome, startApp, closeWindow, screenshot, waitGone } = await programCopy(root, work, { extension: true });

const shot = (name) => {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  screenshot(join(shots, name));
};

const runs = [
  ["the first run (no shader cache)", "first"],
  ["a later run (the shader cache of the first)", "later"],
];

// The peer, copied beside this program for the same reason.
const peerGiven = process.argv[3];
// In a folder of its own, with its own window program (which holds the page) beside it.
const peer = peerGiven && join(work, "peer", "kestrelon");
if (peer) {
  mkdirSync(dirname(peer));
  copyFileSync(resolve(peerGiven), peer);
  const window = windowExecutable(resolve(peerGiven));
  if (window !== resolve(peerGiven)) copyFileSync(window, join(dirname(peer), "kestrelon-window"));
}
const pairs = Number(process.env.BENCH_PAIRS ?? 3);
const load = () =>
  loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");
const median = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
const spread = (l, f) => `${f(Math.min(...l))}–${f(Math.max(...l))}`;
const sec = (v) => (v === null ? "—" : `${(v / 1000).toFixed(2)} s`);

for (const { entries, world } of await benchWorlds(work, sizes)) {
  // The graphics library's shader cache and the media library's registry of plugins (which the web
  // process reads as the page readies its chimes), kept from one run of this size to the next.
  process.env.MESA_SHADER_CACHE_DIR = join(work, `shaders-${entries}`);
  process.env.GST_REGISTRY_1_0 = join(work, `media-registry-${entries}.bin`);
  if (!peer) {
    for (const [runLabel, runName] of runs) await runOnce(entries, world, runLabel, runName);
    continue;
  }
  await runOnce(entries, world, "to fill the shader cache", "first", { quick: true });
  const turns = { ours: [], peer: [] };
  const loads = [];
  for (let p = 0; p < pairs; p++) {
    loads.push(load());
    const turn = [
      async () => turns.ours.push(await runOnce(entries, world, `pair ${p + 1}`, "this", { quick: true })),
      async () => turns.peer.push(await runOnce(entries, world, `pair ${p + 1}`, "peer", { quick: true, bin: peer })),
    ];
    for (const run of p % 2 ? turn.reverse() : turn) await run();
  }
  console.log(`\n${entries.toLocaleString("en-US")} entries, ${pairs} pairs; load at each pair ${loads.join(" | ")}`);
  for (const [k, { label }] of turns.ours[0].entries()) {
    const ours = turns.ours.map((r) => r[k]);
    const theirs = turns.peer.map((r) => r[k]);
    const ratios = ours.map((o, p) => (o.ms && theirs[p].ms ? theirs[p].ms / o.ms : NaN));
    const line = (name, l) =>
      `    ${name.padEnd(5)} shown after median ${sec(median(l.map((r) => r.ms ?? Infinity)))} (${spread(
        l.map((r) => r.ms ?? Infinity),
        sec,
      )}), longest gap median ${ms(median(l.map((r) => r.longest)))} (worst ${ms(Math.max(...l.map((r) => r.longest)))}), processor ${sec(median(l.map((r) => r.cpu)))}`;
    console.log(`  ${label}`);
    console.log(line("this", ours));
    console.log(line("peer", theirs));
    console.log(
      `    peer / this per pair: median ${median(ratios).toFixed(2)}× (${spread(ratios, (v) => `${v.toFixed(2)}×`)})`,
    );
    const tails = ours.map((o, p) => (o.tail && theirs[p].tail ? theirs[p].tail / o.tail : NaN)).filter((v) => v > 0);
    if (tails.length)
      console.log(
        `    after the layout: this median ${ms(median(ours.map((o) => o.tail)))}, peer ${ms(median(theirs.map((o) => o.tail)))}; peer / this per pair ${median(tails).toFixed(2)}× (${spread(tails, (v) => `${v.toFixed(2)}×`)})`,
      );
  }
}

/** perf recording the web process among `pids` into `name`.data until `stop`, which answers the file's path. */
async function startPerf(pids, name) {
  const web = pids.find((p) => {
    try {
      return readFileSync(`/proc/${p}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
  if (!web) return null;
  const out = join(perfDir, `${name}.data`);
  const child = spawn("perf", ["record", "-q", "-k", "1", "-g", "-F", "2000", "-p", String(web), "-o", out], {
    stdio: "ignore",
  });
  // perf is attached once its output has a header.
  await sleep(300);
  return {
    stop: () =>
      new Promise((done) => {
        child.once("exit", () => done(out));
        child.kill("SIGINT");
      }),
  };
}

async function runOnce(entries, world, runLabel, runName, { quick = false, bin } = {}) {
  console.log(
    `\n${entries.toLocaleString("en-US")} entries, ${world.chapters.length} chapters, real window, ${runLabel}${bin ? " (peer)" : ""}; load ${load()}`,
  );
  const dirs = makeHome();
  if (perfDir) dirs.env = { JSC_useJITDump: "1", JSC_jitDumpDirectory: perfDir };
  const file = join(dirs.home, "Mapa.kestrel");
  writeFileSync(file, JSON.stringify({ schemaVersion: 1, appVersion: "1.9.0", kestrel: world }, null, 2));
  const app = await startApp(dirs, { args: [file], ...(bin ? { bin } : {}) });
  const pid = app.pid();
  // The driver gives a script 30 s: longer runs leave their answer in the page, which is polled.
  const run = async (body) => {
    await app.exec(
      `window.__mapBench = undefined; (function () { ${body} }).call(null, (v) => { window.__mapBench = v; }); return null`,
    );
    return app.waitFor("return window.__mapBench", 900_000);
  };
  const results = [];
  try {
    await passFirstScreens(app);
    await app.waitFor(`return !!document.querySelector(".sidebar-footer .sidebar-nav-link")`, 60_000);
    const name = `worker, ${runName} run`;
    const measure = async (label, act) => {
      const tree = processTree(pid);
      const cpu0 = cpuMs(tree);
      const perf = perfDir && (await startPerf(tree, `${entries}-${runName}-${label.replace(/\W+/g, "-")}`));
      const r = await run((tracing ? traceFrames : watchFrames)(act, drawn));
      if (perf) console.log(`      perf: ${await perf.stop()}`);
      // The processes of the program (a worker's start adds none: they are threads).
      const cpu = cpuMs(tree) - cpu0;
      // From the layout's answer to the map shown: what the page does with a finished layout.
      const layout = (r.marks ?? []).find(([mark]) => mark === "kestrelon:map-layout");
      const tail = layout && r.ms !== null ? r.ms - layout[1] - layout[2] : null;
      results.push({ label, ms: r.ms, longest: r.longest, cpu, tail });
      console.log(
        `${report(name, entries, label, r)}, processor ${sec(cpu)}${tail === null ? "" : `, ${ms(tail)} after its layout`}`,
      );
      const lines = tracing ? traceLines(r) : measureLines(r);
      if (lines.length) console.log(lines.join("\n"));
    };
    if (idleMs > 0) await sleep(idleMs);
    await measure("open (focus)", click(...mapLink));
    // The switches, then chapters mode once more: what a return to a mode does again.
    for (const [label, tab] of [...switches, ["chapters again", switches[1][1]]]) {
      await measure(`switch to ${label}`, click(".map-mode", ...tab));
      await sleep(300);
      shot(`map-${entries}-${runName}-${label}.png`);
    }
    if (quick) return results;
    // While the world layout runs, the page answers: a zoom press is drawn in the next frame.
    const during = await run(`
      const answer = arguments[arguments.length - 1];
      ${click(".map-mode", "Mundo", "World")}
      requestAnimationFrame(() => {
        const busy = document.querySelector(".map-canvas").getAttribute("aria-busy") === "true";
        const start = performance.now();
        document.querySelector(".map-zoom .map-chip:last-child").click();
        requestAnimationFrame(() => answer({ busy, ms: performance.now() - start, zoom: document.querySelector(".map-canvas > g").getAttribute("transform") }));
      });`);
    console.log(
      `  ${name.padEnd(28)} zoom press while the world layout runs (busy: ${during.busy}): drawn in ${during.ms.toFixed(0)} ms (${verdict(during.busy && during.ms <= 100)}), ${during.zoom}`,
    );
    await sleep(200);
    shot(`map-${entries}-${runName}-busy.png`);
    await app.waitFor(`${drawn.replace(/\n/g, " ")}`, 600_000);
    await app.exec(`document.querySelector(".map-zoom .map-chip:first-child").click(); return null`);
    const box = await app.exec(
      `const r = document.querySelector(".map-body").getBoundingClientRect(); return { x: r.x + 6, y: r.y + 6 };`,
    );
    await app.exec(
      `document.querySelector(".map-canvas").dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, pointerId: 1, clientX: ${box.x}, clientY: ${box.y} })); return null`,
    );
    const steps = [];
    for (let i = 1; i <= 20; i++) steps.push(await run(nextFrameAfter(panMove(box.x + i * 3, box.y + i * 2))));
    await app.exec(
      `document.querySelector(".map-canvas").dispatchEvent(new PointerEvent("pointerup", { bubbles: true, pointerId: 1 })); return null`,
    );
    steps.sort((a, b) => a - b);
    console.log(
      `  ${name.padEnd(28)} pan step in world mode to next frame over ${steps.length} steps: median ${steps[10].toFixed(1)} ms, worst ${steps.at(-1).toFixed(1)} ms (${verdict(steps[10] <= 16.7)})`,
    );
    await sleep(300);
    shot(`map-${entries}-${runName}-world-panned.png`);
    return results;
  } finally {
    if (pid) {
      closeWindow(pid);
      await waitGone(pid, 10_000).catch(() => undefined);
    }
    await app.stopDriver();
  }
}
