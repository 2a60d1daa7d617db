#!/usr/bin/env node
// The wiki-sized world in the real window: the built Kestrelon executable under
// WebKitWebDriver (and Xvfb when there is no display) opens the wiki-sized
// world of the map benchmarks (5,000 entries, 300 chapters of 1,000 words,
// 25,000 mentions) named on its command line, and chapters are chosen in the
// sidebar one after another, starting two seconds (BENCH_IDLE_MS) after the
// world is shown, as a user would: the first (whose editor module the page may still have
// to load), then others. For each: the time from the click to the first frame
// showing the chapter with every mention drawn, and the longest gap between
// two frames meanwhile. With BENCH_TRACE set, each open also lists its frame
// gaps over 50 ms: how long the frame's rendering took and when the page's
// thread was kept busy (a gap the thread was free for waited on the web
// process's painting), and the page's own performance measures. Then an
// entry's page is opened and BENCH_KEYS letters typed into its name, one at a
// time: each letter's time to the end of the next frame.
//
// With a second program (its peer, for example a build of an earlier commit)
// the two take turns, BENCH_PAIRS pairs (default 5) per size, the order
// changing from pair to pair; each measure's per-pair ratio (peer / this
// program) is printed, with both programs' processor time and the load at
// each pair.
//
//   node bench/wiki_window_bench.mjs [path/to/kestrelon [path/to/peer]]   (default: build/kestrelon;
//   BENCH_SIZES=1000,5000,10000 (10,000: 600 chapters, 3,000,000 words); BENCH_OPENS=6;
//   BENCH_FROM=entry chooses each chapter from an entry's page)

import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import { benchWorlds, ms, nextFrameAfter, traceFrames, traceLines, watchFrames } from "./map_common.mjs";
import { runUnderXvfbWithoutDisplay } from "./display.mjs";
import { cpuMs, processTree } from "./process_time.mjs";
import { chapterList, entryPlace, revealRow } from "./sidebar_row.mjs";
import { passFirstScreens, programCopy } from "./window_program.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");

runUnderXvfbWithoutDisplay(import.meta.url);

const tracing = !!process.env.BENCH_TRACE;
const sizes = (process.env.BENCH_SIZES ?? "5000").split(",").map(Number);
const opens = Number(process.env.BENCH_OPENS ?? 6);
const idleMs = Number(process.env.BENCH_IDLE_MS ?? 2000);
// "entry": each chapter is chosen from an entry's page instead of from the chapter before.
const from = process.env.BENCH_FROM ?? "chapter";
const keys = Number(process.env.BENCH_KEYS ?? 30);
const load = () =>
  loadavg()
    .map((l) => l.toFixed(1))
    .join(" ");
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const work = mkdtempSync(join(tmpdir(), "kestrelon-wiki-window-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
const { makeHome, startApp, closeWindow, waitGone } = await programCopy(root, work);
// The peer, copied beside this program for the same reason.
const peerGiven = process.argv[3];
const peer = peerGiven && join(work, "peer");
if (peer) copyFileSync(resolve(peerGiven), peer);
const pairs = Number(process.env.BENCH_PAIRS ?? 5);

const mentionsIn = (node) =>
  node.type === "entityMention" ? 1 : (node.content ?? []).reduce((n, c) => n + mentionsIn(c), 0);

// Every entry's name has two words.
const wordsIn = (node) =>
  node.type === "entityMention"
    ? 2
    : node.type === "text"
      ? node.text.split(/\s+/).filter(Boolean).length
      : (node.content ?? []).reduce((n, c) => n + wordsIn(c), 0);

const median = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
const spread = (l, f) => `${f(Math.min(...l))}–${f(Math.max(...l))}`;

/** What a pair compares: the key of each measure in a run's answer, and its name. */
const measures = [
  ["firstOpen", "the first chapter chosen, to the frame that shows it"],
  ["laterOpen", "a later chapter chosen (median of the run's later ones)"],
  ["firstCaret", "the caret's first move into a chapter's text, to the next frame"],
  ["laterCaret", "a later move of the caret (median)"],
  ["chapterKey", "a letter typed in a chapter (median)"],
  ["nameKey", "a letter typed in an entry's name (median)"],
];

for (const { entries, world } of await benchWorlds(work, sizes)) {
  const words = world.chapters.reduce((n, c) => n + wordsIn(c.content), 0);
  const size = `${entries.toLocaleString("en-US")} entries, ${world.chapters.length} chapters, ${words.toLocaleString("en-US")} words`;
  if (!peer) {
    await runOnce(world, `${size}, real window`);
    continue;
  }
  const turns = { ours: [], peer: [] };
  const loads = [];
  for (let p = 0; p < pairs; p++) {
    loads.push(load());
    const turn = [
      async () => turns.ours.push(await runOnce(world, `${size}, pair ${p + 1}, this program`)),
      async () => turns.peer.push(await runOnce(world, `${size}, pair ${p + 1}, the peer`, peer)),
    ];
    for (const go of p % 2 ? turn.reverse() : turn) await go();
  }
  console.log(`\n${size}, ${pairs} pairs; load at each pair ${loads.join(" | ")}`);
  for (const [key, label] of measures) {
    const ours = turns.ours.map((r) => r[key]);
    const theirs = turns.peer.map((r) => r[key]);
    const ratios = ours.map((o, i) => theirs[i].ms / o.ms);
    const line = (name, l) =>
      `    ${name.padEnd(5)} median ${ms(median(l.map((r) => r.ms)))} (${spread(
        l.map((r) => r.ms),
        ms,
      )}), processor ${ms(median(l.map((r) => r.cpu)))}`;
    console.log(`  ${label}`);
    console.log(line("this", ours));
    console.log(line("peer", theirs));
    console.log(
      `    peer / this per pair: median ${median(ratios).toFixed(2)}× (${spread(ratios, (v) => `${v.toFixed(2)}×`)}): ${ratios.map((v) => v.toFixed(2)).join(" ")}`,
    );
  }
}

/** One run of `bin` (by default this program) on the world: the measures by key, each { ms, cpu }. */
async function runOnce(world, label, bin) {
  console.log(`\n${label}; load ${load()}`);
  const chosen = [];
  const carets = [];
  const chapterKeys = [];
  const dirs = makeHome();
  const file = join(dirs.home, "Capitulos.kestrel");
  writeFileSync(file, JSON.stringify({ schemaVersion: 1, appVersion: "1.9.0", kestrel: world }, null, 2));
  const app = await startApp(dirs, { args: [file], ...(bin ? { bin } : {}) });
  const pid = app.pid();
  const run = async (body) => {
    await app.exec(
      `window.__chapterBench = undefined; (function () { ${body} }).call(null, (v) => { window.__chapterBench = v; }); return null`,
    );
    return app.waitFor("return window.__chapterBench", 900_000);
  };
  // Scrolls the sidebar until the row is in the page (a long list draws only the rows near its view).
  const reveal = (list, place) => run(`${revealRow(list, place)}.then(() => arguments[0](true));`);
  // The processor time of the program (its web process included) over what `body` times.
  const timed = async (body) => {
    const tree = processTree(pid);
    const cpu0 = cpuMs(tree);
    const r = await run(body);
    return { r, cpu: cpuMs(tree) - cpu0 };
  };
  try {
    await passFirstScreens(app);
    // Every chapter listed: drawn, or counted by the rows drawn.
    await app.waitFor(
      `const rows = document.querySelectorAll(".chapter-row"); return rows.length === ${world.chapters.length} || rows[0]?.getAttribute("aria-setsize") === "${world.chapters.length}"`,
      60_000,
    );
    await sleep(idleMs);
    const picks = Array.from({ length: opens }, (_, i) => Math.floor((i * 37) % world.chapters.length));
    for (const [n, index] of picks.entries()) {
      const chapter = world.chapters[index];
      const mentions = mentionsIn(chapter.content);
      if (from === "entry") {
        const entry = world.entities[(n * 389) % world.entities.length];
        await reveal(...entryPlace(world, entry));
        await app.exec(
          `[...document.querySelectorAll(".category-group li")].find((li) => li.textContent === ${JSON.stringify(entry.name)}).querySelector("button").click(); return null`,
        );
        await app.waitFor(
          `return document.querySelector(".entity-name-input")?.value === ${JSON.stringify(entry.name)}`,
          120_000,
        );
        await sleep(300);
      }
      await reveal(chapterList, index + 1);
      const act = `[...document.querySelectorAll(".chapter-row")].find((li) => li.textContent.trim() === ${JSON.stringify(chapter.title)}).querySelector("button").click();`;
      const done = `const t = document.querySelector(".chapter-title-input"); return !!t && t.value === ${JSON.stringify(chapter.title)} && document.querySelectorAll(".ProseMirror .entity-mention").length === ${mentions};`;
      const { r, cpu } = await timed((tracing ? traceFrames : watchFrames)(act, done));
      chosen.push({ ms: r.ms, cpu });
      console.log(
        `  open ${String(n + 1).padStart(2)} (${chapter.title}, ${mentions} mentions${n === 0 ? ", the first" : ""}): shown after ${ms(r.ms).padStart(8)}, longest frame gap ${ms(r.longest).padStart(8)}, processor ${ms(cpu)}; load ${load()}`,
      );
      if (tracing) console.log(traceLines(r).join("\n"));
      // The caret put in the text (where spelling is checked), then a key typed.
      const focus = await timed(
        nextFrameAfter(`document.querySelector(".ProseMirror").editor.commands.focus("start");`),
      );
      const key = await timed(
        nextFrameAfter(`document.querySelector(".ProseMirror").editor.commands.insertContent("a");`),
      );
      carets.push({ ms: focus.r, cpu: focus.cpu });
      chapterKeys.push({ ms: key.r, cpu: key.cpu });
      console.log(
        `          caret into the text to the next frame ${ms(focus.r).padStart(8)} (processor ${ms(focus.cpu)}), a letter typed ${ms(key.r).padStart(8)} (processor ${ms(key.cpu)})`,
      );
      await sleep(500);
    }
    const entry = world.entities[Math.floor(world.entities.length / 2)];
    await reveal(...entryPlace(world, entry));
    await app.exec(
      `[...document.querySelectorAll(".category-group li")].find((li) => li.textContent === ${JSON.stringify(entry.name)}).querySelector("button").click(); return null`,
    );
    await app.waitFor(
      `return document.querySelector(".entity-name-input")?.value === ${JSON.stringify(entry.name)}`,
      120_000,
    );
    await sleep(500);
    // A letter as the field takes a typed one: its value set, then its input event.
    const letter = (field) => `const input = document.querySelector(${JSON.stringify(field)});
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, input.value + "a");
      input.dispatchEvent(new Event("input", { bubbles: true }));`;
    const typeInto = async (field) => {
      const times = [];
      const tree = processTree(pid);
      const cpu0 = cpuMs(tree);
      for (let i = 0; i < keys; i++) times.push(await run(nextFrameAfter(letter(field))));
      return { times: times.sort((a, b) => a - b), cpu: (cpuMs(tree) - cpu0) / keys };
    };
    const loadTyped = load();
    const { times: typed, cpu: typedCpu } = await typeInto(".entity-name-input");
    const shown = await app.exec(`return document.querySelector(".entity-name-input").value`);
    // The floor: a bare field on the same page, outside React.
    await app.exec(
      `const input = document.createElement("input"); input.id = "bench-floor"; input.style.cssText = "position:fixed;top:0;left:0;z-index:9999"; document.body.append(input); return null`,
    );
    const { times: floor, cpu: floorCpu } = await typeInto("#bench-floor");
    const typedMedian = quantile(typed, 0.5);
    console.log(
      `  a letter typed in an entry's name to the next frame over ${keys} letters: median ${ms(typedMedian)}, p95 ${ms(quantile(typed, 0.95))}, processor ${ms(typedCpu)} a letter; a bare field on the same page median ${ms(quantile(floor, 0.5))}, p95 ${ms(quantile(floor, 0.95))}, processor ${ms(floorCpu)} a letter; ${(typedMedian / quantile(floor, 0.5)).toFixed(1)}× the floor (the name shows ${JSON.stringify(shown)}); load ${loadTyped} | ${load()}`,
    );
    const middle = (l) => ({ ms: median(l.map((r) => r.ms)), cpu: median(l.map((r) => r.cpu)) });
    return {
      firstOpen: chosen[0],
      laterOpen: middle(chosen.slice(1)),
      firstCaret: carets[0],
      laterCaret: middle(carets.slice(1)),
      chapterKey: middle(chapterKeys),
      nameKey: { ms: typedMedian, cpu: typedCpu },
    };
  } finally {
    if (pid) {
      closeWindow(pid);
      await waitGone(pid, 10_000).catch(() => undefined);
    }
    await app.stopDriver();
  }
}
