#!/usr/bin/env node
// Typing in an entry's name on the built page in headless Chromium (with the
// browser tests' in-memory host), on the wiki-sized world of the map
// benchmarks: 5,000 entries, 300 chapters, 25,000 mentions. Prints the time
// from each key press to the end of the next frame (median, 95th percentile)
// beside the floor of the same keys typed into a bare field on the same page.
// Beside it, in alternate turns, the page of the commit BENCH_BASELINE (by
// default the last one before the sidebar drew entries in runs; "none" leaves
// it out). With BENCH_PROFILE=1 it also prints where the page's thread spent the keys'
// time (self time by function, from the DevTools protocol's profiler).
//
//   node bench/entry_name_bench.mjs      (BENCH_KEYS=n key presses, default 60; BENCH_SIZES=1000,5000; BENCH_TURNS=3)

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { baselineWeb, benchWorlds, watchKeyLatencies } from "./map_common.mjs";
import { entryPlace, revealRow } from "./sidebar_row.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
const web = join(root, "web");
const { launch } = await import(pathToFileURL(join(web, "tests/browser/harness.mjs")).href);
const { serve } = await import(pathToFileURL(join(web, "tests/browser/harness.mjs")).href);
const { openShell, prefs, prefsFile, worldFile } = await import(
  pathToFileURL(join(web, "tests/browser/shell-page.mjs")).href
);
const baseline = process.env.BENCH_BASELINE ?? "3f8122d";
const turns = Number(process.env.BENCH_TURNS ?? 3);

const sizes = (process.env.BENCH_SIZES ?? "5000").split(",").map(Number);
const keys = Number(process.env.BENCH_KEYS ?? 60);
const profile = process.env.BENCH_PROFILE === "1";

const work = mkdtempSync(join(tmpdir(), "kestrelon-name-bench-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

/** Types `keys` letters into the focused field, one at a time, each after the last one's frame; answers each key's time to its next frame. */
async function typeKeys(page) {
  await page.evaluate(watchKeyLatencies);
  for (let i = 0; i < keys; i++) {
    await page.keyboard.type("abcdefghij"[i % 10], { delay: 0 });
    await page.waitForFunction((n) => window.keyLatencies.length >= n, i + 1, { polling: "raf" });
  }
  return (await page.evaluate(() => window.keyLatencies)).sort((a, b) => a - b);
}

const figures = (l) => `median ${quantile(l, 0.5).toFixed(1)} ms, p95 ${quantile(l, 0.95).toFixed(1)} ms`;

async function metrics(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
}

function topSelf(cpu, n = 25) {
  const byId = new Map(cpu.nodes.map((node) => [node.id, node]));
  const self = new Map();
  const dt = cpu.timeDeltas;
  for (let i = 0; i < cpu.samples.length; i++) {
    const node = byId.get(cpu.samples[i]);
    const f = node.callFrame;
    const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
  }
  // Time including callees, each function counted once per sample.
  const parent = new Map();
  for (const node of cpu.nodes) for (const c of node.children ?? []) parent.set(c, node.id);
  const inclusive = new Map();
  for (let i = 0; i < cpu.samples.length; i++) {
    const seen = new Set();
    for (let id = cpu.samples[i]; id !== undefined; id = parent.get(id)) {
      const f = byId.get(id).callFrame;
      const key = `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
      if (seen.has(key)) continue;
      seen.add(key);
      inclusive.set(key, (inclusive.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
    }
  }
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  if (process.env.BENCH_PROFILE_TOTAL === "1")
    return [
      `    profile: ${total.toFixed(0)} ms sampled; with callees:`,
      ...[...inclusive.entries()]
        .filter(([k]) => !k.startsWith("("))
        .sort((a, b) => b[1] - a[1])
        .slice(0, 60)
        .map(([k, v]) => `    ${v.toFixed(1).padStart(8)} ms  ${k}`),
    ];
  return [
    `    profile: ${total.toFixed(0)} ms sampled`,
    ...[...self.entries()]
      .sort((a, b) => b[1] - a[1])
      .slice(0, n)
      .map(([k, v]) => `    ${v.toFixed(1).padStart(8)} ms  ${k}`),
  ];
}

/** This tree's page, and the baseline commit's when there is one, each with the browser tests' in-memory host. */
async function pages() {
  const { shellPageDir } = await import(pathToFileURL(join(web, "tests/browser/shell-page/build.mjs")).href);
  const out = [{ name: "this tree", dir: await shellPageDir() }];
  const tree = baseline === "none" ? null : baselineWeb(root, work, baseline);
  if (tree) {
    const old = await import(pathToFileURL(join(tree, "tests/browser/shell-page/build.mjs")).href);
    out.push({ name: baseline, dir: await old.shellPageDir() });
  }
  return out;
}

const worlds = await benchWorlds(work, sizes);
const built = await pages();
const browser = await launch();
try {
  for (const { entries, world } of worlds)
    for (let turn = 0; turn < turns; turn++)
      for (const { name: pageName, dir } of built) {
        const server = await serve(dir);
        const file = "/home/user/Nomes.kestrel";
        const { page } = await openShell(browser, server, {
          files: { [prefsFile]: prefs({ lastOpenedFile: file }), [file]: worldFile(world) },
        });
        page.setDefaultTimeout(300_000);
        const target = world.entities[Math.floor(world.entities.length / 2)];
        // Scrolled into the page first: a long list draws only the rows near the sidebar's view.
        await page.locator(".category-group .sidebar-list li").first().waitFor();
        await page.evaluate(revealRow(...entryPlace(world, target)));
        const row = page.locator(".sidebar-list li", { hasText: new RegExp(`^${target.name}$`) });
        await row.first().click();
        const field = page.locator(".entity-name-input");
        await field.waitFor();
        await field.click();
        await page.keyboard.press("End");

        const cdp = await page.context().newCDPSession(page);
        await cdp.send("Performance.enable");
        const before = await metrics(cdp);
        if (profile) {
          await cdp.send("Profiler.enable");
          await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
          await cdp.send("Profiler.start");
        }
        const name = await typeKeys(page);
        const cpu = profile ? (await cdp.send("Profiler.stop")).profile : null;
        const spent = await metrics(cdp);

        // The floor: a bare field on the same page, outside React.
        await page.evaluate(() => {
          const input = document.createElement("input");
          input.id = "bench-floor";
          input.style.cssText = "position:fixed;top:0;left:0;z-index:9999";
          document.body.append(input);
          input.focus();
        });
        const floor = await typeKeys(page);
        console.log(
          `${entries.toLocaleString("en-US")} entries, ${world.chapters.length} chapters, ${pageName}: a key in an entry's name to the next frame over ${keys} keys:`,
        );
        console.log(
          `  entry name ${figures(name)}; bare field on the same page ${figures(floor)}; ${(quantile(name, 0.5) / quantile(floor, 0.5)).toFixed(1)}× the floor`,
        );
        const perKey = (k) => (((spent[k] ?? 0) - (before[k] ?? 0)) * 1000) / keys;
        console.log(
          `  the page's thread per key: script ${perKey("ScriptDuration").toFixed(1)} ms, style ${perKey("RecalcStyleDuration").toFixed(1)} ms, layout ${perKey("LayoutDuration").toFixed(1)} ms, all tasks ${perKey("TaskDuration").toFixed(1)} ms`,
        );
        if (cpu) console.log(topSelf(cpu).join("\n"));
        await page.close();
        await server.close();
      }
} finally {
  await browser.close();
}
