#!/usr/bin/env node
// The connection map on the built page in headless Chromium, beside the page
// as it was when the layouts ran at once on the page's thread (built from
// the commit BENCH_BASELINE, by default the last one before the worker).
// Worlds of 1,000 entries (60 chapters, 5,000 mentions, 2,000 relations) and
// 5,000 entries (300 chapters, 25,000 mentions, 10,000 relations). For each:
//   - opening the map and switching to world, chapters and back to focus
//     mode: the time until the laid-out map is drawn and the longest gap
//     between two frames meanwhile (targets: no gap over 100 ms; shown
//     within 3 s at 1,000 entries);
//   - at 1,000 entries, world mode with the co-mention layer on (every
//     co-mention line drawn): the time from a pan step's pointer move to the
//     next frame, and from a zoom press to the next frame (target: one frame).
//
//   node bench/map_bench.mjs
//   BENCH_SIZES=1000        only the smaller world
//   BENCH_BASELINE=none     without the old page; or a commit to compare with

import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
const web = join(root, "web");
const require = createRequire(join(web, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const { launch, serve } = await import(pathToFileURL(join(web, "tests/browser/harness.mjs")).href);
const { openShell, prefs, prefsFile, worldFile } = await import(pathToFileURL(join(web, "tests/browser/shell-page.mjs")).href);

const sizes = (process.env.BENCH_SIZES ?? "1000,5000").split(",").map(Number);
const baseline = process.env.BENCH_BASELINE ?? "cacf984";
const panSteps = 40;

const work = mkdtempSync(join(tmpdir(), "kestrelon-map-bench-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));

/** The benchmark worlds, from the generator the other benchmarks use. */
async function worlds() {
  await build({
    configFile: false,
    root: web,
    logLevel: "warn",
    ssr: { noExternal: true },
    build: {
      ssr: join(here, "world_generate.ts"),
      outDir: join(work, "generate"),
      emptyOutDir: true,
      minify: false,
      target: "node20",
      rollupOptions: { output: { format: "es", entryFileNames: "world_generate.mjs" } },
    },
  });
  const { generateWorld, withRelations } = await import(pathToFileURL(join(work, "generate", "world_generate.mjs")).href);
  const shapes = {
    1000: { chapters: 60, wordsPerChapter: 5000, entities: 1000, mentions: 5000, snapshots: 0 },
    5000: { chapters: 300, wordsPerChapter: 1000, entities: 5000, mentions: 25000, snapshots: 0 },
  };
  return sizes.map((n) => ({ entries: n, world: withRelations(generateWorld(shapes[n] ?? { ...shapes[1000], entities: n, mentions: 5 * n }), 2) }));
}

/** The page of this tree, and the one of the baseline commit when there is one. */
async function pages() {
  const out = [];
  const current = join(work, "current");
  await build({ root: web, logLevel: "error", build: { outDir: current, emptyOutDir: true, chunkSizeWarningLimit: 4096 } });
  out.push({ name: "worker", dir: current });
  if (baseline !== "none") {
    const tree = join(work, "baseline");
    mkdirSync(tree);
    try {
      const tar = execFileSync("git", ["-C", root, "archive", baseline, "web"], { maxBuffer: 1 << 30 });
      execFileSync("tar", ["-x", "-C", tree], { input: tar });
    } catch (error) {
      console.log(`no baseline: commit ${baseline} cannot be read (${String(error.message).split("\n")[0]})`);
      return out;
    }
    symlinkSync(join(web, "node_modules"), join(tree, "web", "node_modules"));
    const dir = join(work, "baseline-dist");
    await build({ root: join(tree, "web"), configFile: join(tree, "web", "vite.config.ts"), logLevel: "error", build: { outDir: dir, emptyOutDir: true, chunkSizeWarningLimit: 4096 } });
    out.push({ name: `synchronous (${baseline})`, dir });
  }
  return out;
}

// In the page: the longest gap between two frames from now until `done()`
// holds at a frame, and the time until then.
const watchFrames = (page, act, doneTest, limitMs) =>
  page.evaluate(
    ({ act, doneTest, limitMs }) =>
      new Promise((resolve) => {
        const act_ = new Function(act);
        const done = new Function(doneTest);
        const start = performance.now();
        let last = start;
        let longest = 0;
        const frame = (now) => {
          longest = Math.max(longest, now - last);
          last = now;
          if (done()) return resolve({ ms: now - start, longest });
          if (now - start > limitMs) return resolve({ ms: Infinity, longest });
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
        act_();
      }),
    { act, doneTest, limitMs },
  );

const drawn = `const svg = document.querySelector(".map-canvas");
  return !!svg && svg.getAttribute("aria-busy") !== "true" && document.querySelectorAll(".map-nodes .map-node").length > 0;`;
const click = (selector, text) => `[...document.querySelectorAll(${JSON.stringify(selector)})].find((b) => b.textContent.trim() === ${JSON.stringify(text)}).click();`;

// Time from an input event to the next frame (its work, then style, layout and paint).
const nextFrameAfter = (page, act) =>
  page.evaluate(
    (act) =>
      new Promise((resolve) => {
        const start = performance.now();
        new Function(act)();
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve(performance.now() - start);
          channel.port2.postMessage(null);
        });
      }),
    act,
  );

async function pan(page, steps) {
  const body = await page.locator(".map-body").boundingBox();
  const x = body.x + 6;
  const y = body.y + 6;
  await page.mouse.move(x, y);
  await page.mouse.down();
  const times = [];
  for (let i = 1; i <= steps; i++) {
    const at = { clientX: x + i * 3, clientY: y + i * 2 };
    times.push(
      await nextFrameAfter(
        page,
        `document.querySelector(".map-canvas").dispatchEvent(new PointerEvent("pointermove", { bubbles: true, pointerId: 1, clientX: ${at.clientX}, clientY: ${at.clientY} }));`,
      ),
    );
  }
  await page.mouse.up();
  return times.sort((a, b) => a - b);
}

const ms = (v) => (Number.isFinite(v) ? `${v.toFixed(0)} ms` : "did not finish");
const ok = (good) => (good ? "ok" : "OVER TARGET");

const benchWorlds = await worlds();
const builtPages = await pages();
const browser = await launch();
try {
  for (const { entries, world } of benchWorlds) {
    console.log(`\n${entries.toLocaleString("en-US")} entries, ${world.chapters.length} chapters`);
    for (const { name, dir } of builtPages) {
      const server = await serve(dir);
      const file = "/home/user/Mapa.kestrel";
      const { page } = await openShell(
        browser,
        server,
        { files: { [prefsFile]: prefs({ lastOpenedFile: file, updateCheckLastAt: Date.now() }), [file]: worldFile(world) } },
        // A large world takes a while to reach the page.
        (p) => p.setDefaultTimeout(600_000),
      );
      page.setDefaultTimeout(600_000);
      const limit = 600_000;
      try {
        await page.locator(".sidebar-footer .sidebar-nav-link", { hasText: "Mapa de conexões" }).waitFor();
        const rows = [];
        rows.push(["open (focus)", await watchFrames(page, click(".sidebar-footer .sidebar-nav-link", "Mapa de conexões"), drawn, limit)]);
        for (const [label, tab] of [["world", "Mundo"], ["chapters", "Capítulos"], ["focus", "Foco"]]) {
          rows.push([`switch to ${label}`, await watchFrames(page, click(".map-mode", tab), drawn, limit)]);
        }
        for (const [label, r] of rows) {
          const shownOk = entries > 1000 || r.ms <= 3000;
          console.log(`  ${name.padEnd(28)} ${label.padEnd(18)} shown after ${ms(r.ms).padStart(9)}${entries <= 1000 ? ` (${ok(shownOk)})` : ""}, longest frame gap ${ms(r.longest).padStart(9)} (${ok(r.longest <= 100)})`);
        }
        if (entries <= 1000) {
          await watchFrames(page, click(".map-mode", "Mundo"), drawn, limit);
          const layer = await watchFrames(page, `document.querySelector(".map-chip.wide").click();`, drawn, limit);
          const lines = await page.evaluate(() => {
            const canvas = document.querySelector("canvas.map-lines");
            return canvas ? Number(canvas.dataset.lines) : document.querySelectorAll(".map-canvas .map-mentions line, .map-canvas .map-relations line").length;
          });
          console.log(`  ${name.padEnd(28)} co-mention layer on: ${lines.toLocaleString("en-US")} lines shown after ${ms(layer.ms)}, longest frame gap ${ms(layer.longest)}`);
          if (Number.isFinite(layer.ms)) {
            const steps = await pan(page, name === "worker" ? panSteps : 3);
            const median = steps[Math.floor(steps.length / 2)];
            const worst = steps.at(-1);
            console.log(`  ${name.padEnd(28)} pan step to next frame over ${steps.length} steps: median ${median.toFixed(1)} ms, worst ${worst.toFixed(1)} ms (${ok(median <= 16.7)})`);
            const zoom = await nextFrameAfter(page, `document.querySelector('.map-zoom .map-chip:last-child').click();`);
            console.log(`  ${name.padEnd(28)} zoom press to next frame: ${zoom.toFixed(1)} ms (${ok(zoom <= 16.7)})`);
          }
        }
      } finally {
        await page.close();
        await server.close();
      }
    }
  }
} finally {
  await browser.close();
}
