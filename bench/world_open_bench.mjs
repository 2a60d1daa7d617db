#!/usr/bin/env node
// Opening a large world as the author waits for it: with the program running
// (the built executable and its web extension, under WebKitWebDriver), a
// second launch `kestrelon WORLD.kestrel` hands the file over, and the open
// ends when the sidebar lists the world's entries and the interface answers
// a click on one (its page shows it, drawn). Beside it, in turns pair by
// pair, the floor: a plain Node process reading the same file and parsing it
// with JSON.parse.
//
// Per pair: the ratio of the wall times; processor time (user + system of
// the program's whole process tree and of the second launch, against the
// floor process's own for its read and parse); the longest gap between two
// frames of the page once the file is read (requestAnimationFrame in the
// page); the load average. Then the median and spread of each.
//
// Then saves through the interface, each beside its floor (the same world's
// indented text made and written with fsync in a plain Node process): the
// world opened the same way, a letter typed into the shown entry's name some
// seconds later (BENCH_FIRST_SAVE_AFTER_MS, default 3000) and Ctrl+S, timed
// from the key press to the first frame without the unsaved mark; then
// another edit and save of the same open.
//
// All of it runs in two sessions of the program, each on fresh folders: the
// first with no shader cache and no registry of media plugins, as on a
// machine that has never run the program (without a graphics processor the
// web view's compositor compiles its shaders in software as the first world
// and its first entry are drawn), the second with those the first left, as
// in any later session. A session's first open is its pair 1.
//
//   node bench/world_open_bench.mjs [path/to/kestrelon]
//   WORLD_SIZES (default 300000,1000000), BENCH_PAIRS (default 5)
// Xvfb is started when there is no display.

import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { runUnderXvfbWithoutDisplay } from "./display.mjs";
import { passFirstScreens, programCopy } from "./window_program.mjs";
import { cpuMs, processTree } from "./process_time.mjs";
import { worldFiles } from "./world_worlds.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
runUnderXvfbWithoutDisplay(import.meta.url);

const sizes = (process.env.WORLD_SIZES ?? "300000,1000000").split(",").map(Number);
const pairs = Number(process.env.BENCH_PAIRS ?? 5);
const work = mkdtempSync(join(tmpdir(), "kestrelon-open-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
const { makeHome, startApp, closeWindow, waitGone, envFor, worldFile, waitWindow, keys, type } = await programCopy(
  root,
  work,
);
const firstSaveAfterMs = Number(process.env.BENCH_FIRST_SAVE_AFTER_MS ?? 3000);
const { rows } = await worldFiles(work, sizes);

const now = () => performance.timeOrigin + performance.now();
const load = () => loadavg()[0];
const median = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
const spread = (l, f = (v) => v.toFixed(2)) => `${f(median(l))} (${f(Math.min(...l))}–${f(Math.max(...l))})`;
/** The spread of one figure of the pairs, in whole milliseconds. */
const spreadOf = (list, figure) => spread(list.map(figure), (v) => v.toFixed(0));
/** The pairs' ratios to the floor, wall and processor, and their times beside the floor's. */
const besideFloor = (what, list) =>
  `${what}/floor ${spread(list.map((r) => r.ratio))}x (goal 2x), processor ${spread(
    list.map((r) => r.cpuRatio),
    (v) => v.toFixed(1),
  )}x; ${what} ${spreadOf(list, (r) => r.p.ms)} ms against ${spreadOf(list, (r) => r.f.ms)} ms`;
/** The load average's range over the pairs. */
const loadRange = (list) =>
  `${Math.min(...list.map((r) => r.load)).toFixed(1)}–${Math.max(...list.map((r) => r.load)).toFixed(1)}`;

/** Runs a program to its end; answers its exit status and the processor time it and its children spent. */
function runTimed(bin, args, options) {
  // The shell waits for the program, and then its own /proc entry holds the program's times.
  const script = `"$0" "$@"; s=$?; read -r stat < /proc/$$/stat; echo "$s \${stat##*) }"`;
  return new Promise((resolve, reject) => {
    const child = spawn("sh", ["-c", script, bin, ...args], { ...options, stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.once("error", reject);
    child.once("exit", () => {
      const [status, ...f] = out.trim().split("\n").at(-1).split(" ");
      // After "comm)": state is field 3, cutime and cstime fields 16 and 17.
      resolve({ status: Number(status), cpu: (Number(f[13]) + Number(f[14])) * tickMs });
    });
  });
}
const tickMs = 1000 / Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());
/** A process's name, or null once it has ended. */
function commOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return null;
  }
}

/** The floor: a plain process that reads the file and parses it. */
const floorScript = `
const { readFileSync } = require("node:fs");
const c0 = process.cpuUsage(), t0 = performance.now();
const value = JSON.parse(readFileSync(process.argv[1], "utf8"));
const ms = performance.now() - t0, c = process.cpuUsage(c0);
if (!value.kestrel) process.exit(1);
console.log(JSON.stringify({ ms, cpu: (c.user + c.system) / 1000 }));`;
/** The floor of a save: the same world's indented text made and written with fsync, in a plain process. */
const saveFloorScript = `
const { readFileSync, openSync, writeSync, fsyncSync, closeSync } = require("node:fs");
const value = JSON.parse(readFileSync(process.argv[1], "utf8"));
const c0 = process.cpuUsage(), t0 = performance.now();
const text = JSON.stringify(value, null, 2);
const fd = openSync(process.argv[2], "w");
writeSync(fd, text);
fsyncSync(fd);
closeSync(fd);
const ms = performance.now() - t0, c = process.cpuUsage(c0);
console.log(JSON.stringify({ ms, cpu: (c.user + c.system) / 1000 }));`;
function floor(...args) {
  const script = args.length === 1 ? floorScript : saveFloorScript;
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, ["-e", script, ...args], { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.once("exit", (code) => (code === 0 ? resolve(JSON.parse(out)) : reject(new Error(`floor failed: ${code}`))));
  });
}

// In the page: frames watched from before the launch until an entry of the
// world is shown after a click on it. The world is listed once the sidebar
// shows the entry named `first`; the entry clicked is the one `pick` entry
// rows below it in the sidebar (wrapping), so that each open of a world can click an
// entry other than the one shown when it was last open, which it shows again
// at once. The page answers the times (epoch milliseconds) of what it saw.
const watch = `
const [first, pick, done] = arguments;
let target = null;
const epoch = (t) => performance.timeOrigin + t;
performance.clearMarks();
const frames = [];
let listed = null, clicked = null, shown = null, rows = 0;
const button = () => [...document.querySelectorAll(".sidebar-list li button")].find((b) => b.textContent === first);
const step = (t) => {
  frames.push(t);
  if (shown !== null) {
    const read = performance.getEntriesByName("kestrelon:world-read").at(-1);
    const open = performance.getEntriesByName("kestrelon:world-open").at(-1);
    // The longest the page went without a frame once the file was read and
    // parsed (a gap that began before counts from the read's end), and the
    // longest gap of the whole open, the parse's included.
    let gap = 0, gapAll = 0;
    for (let i = 1; i < frames.length; i++) {
      gapAll = Math.max(gapAll, frames[i] - frames[i - 1]);
      if (read && frames[i] > read.startTime) gap = Math.max(gap, frames[i] - Math.max(frames[i - 1], read.startTime));
    }
    const marks = Object.fromEntries(performance.getEntriesByType("mark").filter((m) => m.name.startsWith("kestrelon:world-")).map((m) => [m.name.slice(15), Math.round(m.startTime - (open ? open.startTime : 0))]));
    const after = read ? frames.filter((f) => f > read.startTime - 50).map((f) => Math.round(f - open.startTime)) : [];
    return done({ target, marks, after: after.slice(0, 12), listed: epoch(listed), clicked: epoch(clicked), shown: epoch(t), open: open ? epoch(open.startTime) : null, read: read ? epoch(read.startTime) : null, gap, gapAll, rows });
  }
  if (listed === null) {
    const b0 = button();
    if (b0) {
      listed = t;
      const list = [...document.querySelectorAll(".category-group .sidebar-list li button")];
      const b = list[(list.indexOf(b0) + pick) % list.length];
      target = b.textContent;
      rows = document.querySelectorAll(".sidebar-lists li").length;
      // The click as a user's would come: once the page's thread is free.
      setTimeout(() => { clicked = performance.now(); b.click(); }, 0);
    }
  } else if (clicked !== null && shown === null) {
    const name = document.querySelector(".entity-name-input");
    if (name && name.value === target) shown = t;
  }
  requestAnimationFrame(step);
};
requestAnimationFrame(step);`;

// In the page: frames watched from an edit (the unsaved mark shown) until the
// save the next Ctrl+S starts has ended (the mark gone) and is drawn. The
// page answers the times of the key press and of that frame, and the
// longest gap between two frames meanwhile.
const saveWatch = `
const done = arguments[0];
const epoch = (t) => performance.timeOrigin + t;
const frames = [];
let pressed = null, saved = null;
const onKey = (e) => { if (e.ctrlKey && e.key.toLowerCase() === "s") pressed = e.timeStamp; };
window.addEventListener("keydown", onKey, true);
const step = (t) => {
  const dirty = document.querySelector(".top-bar .dirty-dot") !== null;
  if (pressed !== null) frames.push(t);
  if (saved !== null) {
    window.removeEventListener("keydown", onKey, true);
    let gap = 0;
    for (let i = 1; i < frames.length; i++) gap = Math.max(gap, frames[i] - frames[i - 1]);
    return done({ pressed: epoch(pressed), shown: epoch(t), gap: Math.max(gap, frames.length ? frames[0] - pressed : 0) });
  }
  if (pressed !== null && !dirty) saved = t;
  requestAnimationFrame(step);
};
requestAnimationFrame(step);`;

// BENCH_PERF=FOLDER: each open is recorded by perf in the web process, with
// JavaScriptCore's JIT code written beside it for `perf inject --jit`.
// A folder that is not there left the web process without its page (the driver waited for it 5 minutes).
const perfDir = process.env.BENCH_PERF && resolve(process.env.BENCH_PERF);
if (perfDir) mkdirSync(perfDir, { recursive: true });
let perfRun = 0;
function startPerf(pids) {
  if (!perfDir) return null;
  const web = pids.find((p) => readFileSync(`/proc/${p}/comm`, "utf8").startsWith("WebKitWebProces"));
  const out = join(perfDir, `open-${++perfRun}.data`);
  const child = spawn("perf", ["record", "-q", "-k", "1", "-g", "-F", "2000", "-p", String(web), "-o", out], {
    stdio: "ignore",
  });
  return {
    out,
    stop: () =>
      new Promise((done) => {
        child.once("exit", done);
        child.kill("SIGINT");
      }),
  };
}
/** One session of the program, from its start with a small world to its window closed, on folders of its own. */
async function session() {
  const dirs = makeHome();
  if (perfDir) dirs.env = { JSC_useJITDump: "1", JSC_jitDumpDirectory: perfDir };
  const rest = join(dirs.home, "Pouso.kestrel");
  writeFileSync(rest, worldFile("Pouso"));
  // Started as an author would with a world; the first screens pass once.
  const app = await startApp(dirs, { args: [rest] });
  const pid = app.pid();
  const launch = (file) => runTimed(process.env.KESTRELON_BIN, [file], { cwd: dirs.home, env: envFor(dirs) });
  try {
    await passFirstScreens(app);
    await app.waitFor(`return document.querySelector(".kestrel-name")?.textContent.includes("Pouso")`);
    // The world shown between two opens: the next open starts from a small world.
    const rest_ = async () => {
      const r = await launch(rest);
      if (r.status !== 0) throw new Error("the second launch failed");
      await app.waitFor(`return document.querySelector(".kestrel-name")?.textContent.includes("Pouso")`);
      await app.drawn();
    };
    for (const row of rows) {
      const world = JSON.parse(readFileSync(row.file, "utf8")).kestrel;
      // The first entry of the first category: in the page from the open's first frame (a long
      // list draws only the rows near the sidebar's view).
      const target = world.entities.find((e) => e.categoryId === world.categories[0].id).name;
      const file = join(dirs.home, `Mundo-${row.words}.kestrel`);
      writeFileSync(file, readFileSync(row.file));
      const list = [];
      console.log(
        `${row.words.toLocaleString("en-US")} words, ${(row.bytes / 2 ** 20).toFixed(1)} MiB, ${world.entities.length} entries:`,
      );
      for (let i = 0; i < pairs; i++) {
        const loadBefore = load();
        const seen = app.execAsync(watch, target, i);
        await app.drawn();
        const pids = processTree(pid),
          before = cpuMs(pids);
        const perf = startPerf(pids);
        if (perf) await new Promise((r) => setTimeout(r, 300));
        const t0 = now();
        const second = await launch(file);
        if (second.status !== 0) throw new Error("the second launch failed");
        const page = await seen;
        if (perf) await perf.stop();
        const after = [...new Set([...pids, ...processTree(pid)])];
        const cpu = cpuMs(after) - before + second.cpu;
        if (process.env.BENCH_DEBUG)
          console.log(
            after
              .map((p) => [p, commOf(p)])
              .filter(([, comm]) => comm !== null)
              .map(([p, comm]) => `${p}:${comm}:${cpuMs([p]).toFixed(0)}`)
              .join(" "),
            second.cpu,
          );
        const p = {
          ms: page.shown - t0,
          cpu,
          handed: page.open - t0,
          read: page.read - page.open,
          listed: page.listed - page.read,
          answered: page.shown - page.listed,
          rows: page.rows,
          gap: page.gap,
          gapAll: page.gapAll,
        };
        if (process.env.BENCH_DEBUG)
          console.log(
            JSON.stringify(page.marks),
            "frames",
            page.after.join(" "),
            "listed",
            Math.round(page.listed - page.open),
            "shown",
            Math.round(page.shown - page.open),
          );
        const f = await floor(file);
        const r = { p, f, ratio: p.ms / f.ms, cpuRatio: p.cpu / f.cpu, load: (loadBefore + load()) / 2 };
        list.push(r);
        console.log(
          `  pair ${i + 1}: open ${p.ms.toFixed(0)} ms (processor ${p.cpu.toFixed(0)} ms; handed over ${p.handed.toFixed(0)}, read ${p.read.toFixed(0)}, listed ${p.listed.toFixed(0)} with ${p.rows} sidebar rows in the page, a click on ${JSON.stringify(page.target)} answered ${p.answered.toFixed(0)}), ` +
            `longest frame gap after the read ${p.gap.toFixed(0)} ms (whole open, the parse's included, ${p.gapAll.toFixed(0)}); ` +
            `floor ${f.ms.toFixed(0)} ms (processor ${f.cpu.toFixed(0)} ms): ${r.ratio.toFixed(2)}x wall, ${r.cpuRatio.toFixed(1)}x processor, load ${r.load.toFixed(1)}`,
        );
        await rest_();
      }
      console.log(
        `  ${row.words} words, ${pairs} pairs: ${besideFloor("open", list)}; ` +
          `processor ${spreadOf(list, (r) => r.p.cpu)} against ${spreadOf(list, (r) => r.f.cpu)} ms; ` +
          `longest frame gap after the read ${spreadOf(list, (r) => r.p.gap)} ms (goal 200), of the whole open ${spreadOf(
            list,
            (r) => r.p.gapAll,
          )} ms; load ${loadRange(list)}`,
      );

      // Saves through the interface: the open, an edit some seconds later (a
      // letter typed into the shown entry's name) and Ctrl+S, then a later
      // edit and save, each beside the floor of its save.
      const win = (await waitWindow(pid)).id;
      const saves = { first: [], later: [] };
      const edit = async () => {
        await app.exec("document.querySelector('.entity-name-input').focus(); return null");
        type(win, "x");
        await app.waitFor("return document.querySelector('.top-bar .dirty-dot') !== null");
        await app.drawn();
      };
      for (let i = 0; i < pairs; i++) {
        // Each pair opens the world as it was made (the last pair saved an edited name).
        writeFileSync(file, readFileSync(row.file));
        const seen = app.execAsync(watch, target, 0);
        await app.drawn();
        if ((await launch(file)).status !== 0) throw new Error("the second launch failed");
        await seen;
        await new Promise((r) => setTimeout(r, firstSaveAfterMs));
        for (const kind of ["first", "later"]) {
          const loadBefore = load();
          await edit();
          const pids = processTree(pid),
            before = cpuMs(pids);
          const done = app.execAsync(saveWatch);
          await app.drawn();
          keys(win, "ctrl+s");
          const page = await done;
          const cpu = cpuMs(pids) - before;
          const f = await floor(file, join(work, "floor-save.kestrel"));
          const p = { ms: page.shown - page.pressed, cpu, gap: page.gap };
          const r = { p, f, ratio: p.ms / f.ms, cpuRatio: p.cpu / f.cpu, load: (loadBefore + load()) / 2 };
          saves[kind].push(r);
          console.log(
            `  save pair ${i + 1}, ${kind === "first" ? "the first after an open" : "a later one"}: ${p.ms.toFixed(0)} ms from the key to the saved world drawn (processor ${p.cpu.toFixed(0)} ms, longest frame gap ${p.gap.toFixed(0)} ms); ` +
              `floor ${f.ms.toFixed(0)} ms (processor ${f.cpu.toFixed(0)} ms): ${r.ratio.toFixed(2)}x wall, ${r.cpuRatio.toFixed(1)}x processor, load ${r.load.toFixed(1)}`,
          );
        }
        await rest_();
      }
      for (const [kind, list] of Object.entries(saves)) {
        const which = kind === "first" ? "the first save after an open" : "a later save";
        console.log(
          `  ${row.words} words, ${pairs} pairs, ${which}: ${besideFloor("save", list)}; ` +
            `longest frame gap ${spreadOf(list, (r) => r.p.gap)} ms; load ${loadRange(list)}`,
        );
      }
    }
  } finally {
    closeWindow(pid);
    await waitGone(pid, 10_000).catch(() => undefined);
    await app.stopDriver();
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

// The graphics library's shader cache and the media library's registry of plugins, kept from the first
// session to the second: the first is a machine's first run of the program, the second any later one's.
process.env.MESA_SHADER_CACHE_DIR = join(work, "shaders");
process.env.GST_REGISTRY_1_0 = join(work, "media-registry.bin");
for (const label of [
  "The first run on this machine (no shader cache)",
  "A later run (the shader cache of the first)",
]) {
  console.log(`${label}:`);
  await session();
}
