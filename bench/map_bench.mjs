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
// bench/map_window_bench.mjs measures the same in the real window.
//
//   node bench/map_bench.mjs
//   BENCH_SIZES=1000        only the smaller world
//   BENCH_BASELINE=none     without the old page; or a commit to compare with
//   BENCH_PAIRS=n           the pages in turns n times (each world anew), the first page first in odd turns

import { createRequire } from "node:module";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  baselineWeb,
  benchWorlds,
  click,
  drawn,
  mapLink,
  nextFrameAfter,
  panMove,
  report,
  switches,
  verdict,
  watchFrames,
} from "./map_common.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
const web = join(root, "web");
const require = createRequire(join(web, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const { launch, serve } = await import(pathToFileURL(join(web, "tests/browser/harness.mjs")).href);
const { openShell, prefs, prefsFile, worldFile } = await import(
  pathToFileURL(join(web, "tests/browser/shell-page.mjs")).href
);

const sizes = (process.env.BENCH_SIZES ?? "1000,5000").split(",").map(Number);
const baseline = process.env.BENCH_BASELINE ?? "cacf984";
const panSteps = 40;
const pairs = Number(process.env.BENCH_PAIRS ?? 1);

const work = mkdtempSync(join(tmpdir(), "kestrelon-map-bench-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));

/** The page of this tree, and the one of the baseline commit when there is one. */
async function pages() {
  const out = [];
  // The product's page with the in-memory fake host installed first, as the browser tests build it.
  const { shellPageDir } = await import(pathToFileURL(join(web, "tests/browser/shell-page/build.mjs")).href);
  out.push({ name: "worker", dir: await shellPageDir() });
  const tree = baseline === "none" ? null : baselineWeb(root, work, baseline);
  const treeShellPage = tree && join(tree, "tests/browser/shell-page/build.mjs");
  if (treeShellPage && existsSync(treeShellPage)) {
    // A commit whose browser tests build the page with the fake host: built the same way.
    const { shellPageDir: baselineShellPageDir } = await import(pathToFileURL(treeShellPage).href);
    out.push({ name: baseline, dir: await baselineShellPageDir() });
  } else if (tree) {
    const dir = join(work, "baseline-dist");
    await build({
      root: tree,
      configFile: join(tree, "vite.config.ts"),
      logLevel: "error",
      build: { outDir: dir, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
    });
    // That page still carried the fake host itself.
    out.push({ name: `synchronous (${baseline})`, dir });
  }
  return out;
}

const run = (page, body) => page.evaluate((body) => new Promise((resolve) => new Function(body)(resolve)), body);

async function pan(page, steps) {
  const body = await page.locator(".map-body").boundingBox();
  const x = body.x + 6;
  const y = body.y + 6;
  await page.mouse.move(x, y);
  await page.mouse.down();
  const times = [];
  for (let i = 1; i <= steps; i++) times.push(await run(page, nextFrameAfter(panMove(x + i * 3, y + i * 2))));
  await page.mouse.up();
  return times.sort((a, b) => a - b);
}

const worlds = await benchWorlds(work, sizes);
const builtPages = await pages();
const browser = await launch();
try {
  for (const { entries, world } of worlds) {
    console.log(`\n${entries.toLocaleString("en-US")} entries, ${world.chapters.length} chapters`);
    for (let pair = 0; pair < pairs; pair++)
      for (const { name, dir } of pair % 2 ? [...builtPages].reverse() : builtPages) {
        const server = await serve(dir);
        const file = "/home/user/Mapa.kestrel";
        const { page } = await openShell(
          browser,
          server,
          {
            files: {
              [prefsFile]: prefs({ lastOpenedFile: file, updateCheckLastAt: Date.now() }),
              [file]: worldFile(world),
            },
          },
          // A large world takes a while to reach the page.
          (p) => p.setDefaultTimeout(600_000),
        );
        try {
          await page.locator(".sidebar-footer .sidebar-nav-link", { hasText: "Mapa de conexões" }).waitFor();
          console.log(report(name, entries, "open (focus)", await run(page, watchFrames(click(...mapLink), drawn))));
          for (const [label, tab] of switches)
            console.log(
              report(
                name,
                entries,
                `switch to ${label}`,
                await run(page, watchFrames(click(".map-mode", ...tab), drawn)),
              ),
            );
          if (entries > 1000) continue;
          await run(page, watchFrames(click(".map-mode", "Mundo", "World"), drawn));
          const layer = await run(page, watchFrames(`document.querySelector(".map-chip.wide").click();`, drawn));
          const lines = await page.evaluate(() => {
            const canvas = document.querySelector(".map-lines");
            return canvas
              ? Number(canvas.dataset.lines)
              : document.querySelectorAll(".map-canvas .map-mentions line, .map-canvas .map-relations line").length;
          });
          console.log(report(name, entries, "co-mention layer", layer) + `, ${lines.toLocaleString("en-US")} lines`);
          if (layer.ms === null) continue;
          // The old page takes seconds a step: a few steps tell enough.
          const steps = await pan(page, name === "worker" ? panSteps : 3);
          const median = steps[Math.floor(steps.length / 2)];
          console.log(
            `  ${name.padEnd(28)} pan step to next frame over ${steps.length} steps: median ${median.toFixed(1)} ms, worst ${steps.at(-1).toFixed(1)} ms (${verdict(median <= 16.7)})`,
          );
          const zoom = await run(
            page,
            nextFrameAfter(`document.querySelector(".map-zoom .map-chip:last-child").click();`),
          );
          console.log(
            `  ${name.padEnd(28)} zoom press to next frame: ${zoom.toFixed(1)} ms (${verdict(zoom <= 16.7)})`,
          );
        } finally {
          await page.close();
          await server.close();
        }
      }
  }
} finally {
  await browser.close();
}
