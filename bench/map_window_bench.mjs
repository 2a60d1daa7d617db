#!/usr/bin/env node
// The connection map in the real window: the built Kestrelon executable under
// WebKitWebDriver (and Xvfb when there is no display) opens a world of 1,000
// or 5,000 entries named on its command line; the map is opened and its
// modes switched, timing in the page how long until the laid-out map is
// drawn and the longest gap between two frames meanwhile (target: no gap
// over 100 ms), and whether the layouts ran in the worker. Screenshots of
// the window go to BENCH_SHOTS (a folder) when it is set. With BENCH_TRACE
// set, each measure also lists its frame gaps over 50 ms: how long the
// frame's rendering took, when the page's thread was kept busy meanwhile
// (a gap the thread was free for waited on the web view's compositing), and
// the page's own performance measures.
//
// Each size runs the program twice: first with no shader cache, as on a
// machine that has never run it (without a graphics processor the web view's
// compositor then compiles its shaders in software as the map first opens),
// then again with the cache the first run left, as in any later session.
// BENCH_IDLE_MS waits that long after the world is shown before the map is
// opened (default 0: at once).
//
//   node bench/map_window_bench.mjs [path/to/kestrelon]   (default: build/kestrelon; BENCH_SIZES=5000 for one size)

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import {
  benchWorlds,
  click,
  drawn,
  mapLink,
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
import { passFirstScreens, programCopy } from "./window_program.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");

runUnderXvfbWithoutDisplay(import.meta.url);

const tracing = !!process.env.BENCH_TRACE;
const sizes = (process.env.BENCH_SIZES ?? "1000,5000").split(",").map(Number);
const shots = process.env.BENCH_SHOTS;
const idleMs = Number(process.env.BENCH_IDLE_MS ?? 0);
const work = mkdtempSync(join(tmpdir(), "kestrelon-map-window-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
const { makeHome, startApp, closeWindow, screenshot, waitGone } = await programCopy(root, work, { extension: false });

const shot = (name) => {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  screenshot(join(shots, name));
};

const runs = [
  ["the first run (no shader cache)", "first"],
  ["a later run (the shader cache of the first)", "later"],
];

for (const { entries, world } of await benchWorlds(work, sizes)) {
  // The graphics library's shader cache, kept from one run of this size to the next.
  process.env.MESA_SHADER_CACHE_DIR = join(work, `shaders-${entries}`);
  for (const [runLabel, runName] of runs) await runOnce(entries, world, runLabel, runName);
}

async function runOnce(entries, world, runLabel, runName) {
  console.log(
    `\n${entries.toLocaleString("en-US")} entries, ${world.chapters.length} chapters, real window, ${runLabel}`,
  );
  const dirs = makeHome();
  const file = join(dirs.home, "Mapa.kestrel");
  writeFileSync(file, JSON.stringify({ schemaVersion: 1, appVersion: "1.9.0", kestrel: world }, null, 2));
  const app = await startApp(dirs, { args: [file] });
  const pid = app.pid();
  // The driver gives a script 30 s: longer runs leave their answer in the page, which is polled.
  const run = async (body) => {
    await app.exec(
      `window.__mapBench = undefined; (function () { ${body} }).call(null, (v) => { window.__mapBench = v; }); return null`,
    );
    return app.waitFor("return window.__mapBench", 900_000);
  };
  try {
    await passFirstScreens(app);
    await app.waitFor(`return !!document.querySelector(".sidebar-footer .sidebar-nav-link")`, 60_000);
    const name = `worker, ${runName} run`;
    const measure = async (label, act) => {
      const r = await run((tracing ? traceFrames : watchFrames)(act, drawn));
      console.log(report(name, entries, label, r));
      if (tracing) console.log(traceLines(r).join("\n"));
    };
    if (idleMs > 0) await sleep(idleMs);
    await measure("open (focus)", click(...mapLink));
    for (const [label, tab] of switches) {
      await measure(`switch to ${label}`, click(".map-mode", ...tab));
      await sleep(300);
      shot(`map-${entries}-${runName}-${label}.png`);
    }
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
  } finally {
    if (pid) {
      closeWindow(pid);
      await waitGone(pid, 10_000).catch(() => undefined);
    }
    await app.stopDriver();
  }
}
