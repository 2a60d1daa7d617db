#!/usr/bin/env node
// The search page on the built page in headless Chromium while "caravana" is
// typed into its field, beside the page of the commit BENCH_BASELINE (by
// default the last one that searched on the page's thread): the longest gap
// between two frames from the first key to the final query's results on
// show, and the time from the last key to those results. Worlds of
// 300 chapters × 1,000 words with 5,000 entries and 60 chapters × 5,000
// words with 1,000 entries (300,000 words each).
//
//   node bench/search_page_bench.mjs
//   BENCH_SIZES=5000        only the world of 5,000 entries
//   BENCH_BASELINE=none     without the old page; or a commit to compare with
//   BENCH_RUNS=n            typing runs per page and world (default 3)
//   BENCH_TRACE=1           with each run, its gaps over 50 ms: the frame's rendering and when the page's thread was kept

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { baselineWeb, benchWorlds, ms, traceFrames, traceLines, verdict, watchFrames } from "./map_common.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
const web = join(root, "web");
const { launch, serve } = await import(pathToFileURL(join(web, "tests/browser/harness.mjs")).href);
const { openShell, prefs, prefsFile, worldFile } = await import(
  pathToFileURL(join(web, "tests/browser/shell-page.mjs")).href
);

const sizes = (process.env.BENCH_SIZES ?? "5000,1000").split(",").map(Number);
const baseline = process.env.BENCH_BASELINE ?? "3fb151e";
const runs = Number(process.env.BENCH_RUNS ?? 3);
const query = "caravana";
const trace = process.env.BENCH_TRACE === "1";

const work = mkdtempSync(join(tmpdir(), "kestrelon-search-bench-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));

/** The browser tests' page of this tree, and of the baseline commit when there is one. */
async function pages() {
  const { shellPageDir } = await import(pathToFileURL(join(web, "tests/browser/shell-page/build.mjs")).href);
  const out = [{ name: "worker", dir: await shellPageDir() }];
  const tree = baseline === "none" ? null : baselineWeb(root, work, baseline);
  if (!tree) return out;
  const old = await import(pathToFileURL(join(tree, "tests/browser/shell-page/build.mjs")).href);
  out.push({ name: `page's thread (${baseline})`, dir: await old.shellPageDir() });
  return out;
}

const run = (page, body) => page.evaluate((body) => new Promise((resolve) => new Function(body)(resolve)), body);

// The final query's results are on show (the old page has no busy mark: its results are always the field's).
const shown = `const field = document.querySelector(".search-input");
  const results = document.querySelector(".search-results");
  return field?.value === ${JSON.stringify(query)} && !!results && results.getAttribute("aria-busy") !== "true" && !!results.querySelector(".search-block");`;

const worlds = await benchWorlds(work, sizes);
const builtPages = await pages();
const browser = await launch();
try {
  for (const { entries, world } of worlds) {
    const words = world.chapters.length * (entries === 5000 ? 1000 : 5000);
    console.log(
      `\n${world.chapters.length} chapters, ${words.toLocaleString("en-US")} words, ${entries.toLocaleString("en-US")} entries: typing "${query}"`,
    );
    for (const { name, dir } of builtPages) {
      const server = await serve(dir);
      const file = "/home/user/Busca.kestrel";
      const { page } = await openShell(
        browser,
        server,
        {
          files: {
            [prefsFile]: prefs({ lastOpenedFile: file, updateCheckLastAt: Date.now() }),
            [file]: worldFile(world),
          },
        },
        (p) => p.setDefaultTimeout(600_000),
      );
      try {
        await page.locator(".sidebar-list li").first().waitFor();
        for (let i = 0; i < runs; i++) {
          await page.keyboard.press("Control+k");
          const field = page.locator(".search-input");
          await field.waitFor();
          await field.fill("");
          await field.focus();
          const watched = run(page, (trace ? traceFrames : watchFrames)("", shown));
          const start = Date.now();
          await page.keyboard.type(query);
          const typedAfter = Date.now() - start;
          const lastKey = await page.evaluate(() => performance.now());
          const r = await watched;
          const settledAt = await page.evaluate(() => performance.now());
          const fromLastKey = r.ms === null ? null : Math.max(0, settledAt - lastKey);
          console.log(
            `  ${name.padEnd(28)} keys typed in ${ms(typedAfter).padStart(8)} (${(typedAfter / query.length).toFixed(0)} ms a key), ` +
              `results of the last key after ${ms(fromLastKey).padStart(8)}, longest frame gap ${ms(r.longest).padStart(8)} (${verdict(r.longest <= 100)})`,
          );
          if (trace) console.log(traceLines(r).join("\n"));
          await page.keyboard.press("Control+Shift+h");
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
