#!/usr/bin/env node
// The chapter editor with a book-length chapter, on the built page in
// headless Chromium (with the browser tests' in-memory host): a 100,000-word chapter with 2,000 mentions of 500
// entries. Prints the time to open the chapter (a click in the sidebar until
// every mention is drawn) and the median and 95th percentile from a key
// press to the next frame, typing in the middle of the chapter.
// Targets: open under 1.5 s, median keystroke under 16 ms, p95 under 50 ms.
//
//   node bench/editor_bench.mjs     (BENCH_KEYS=n for the number of key presses, default 300)

import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { randomUUID } from "node:crypto";
import { watchKeyLatencies } from "./map_common.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, "..", "web");
const { launch } = await import(pathToFileURL(join(web, "tests/browser/harness.mjs")).href);
const { openShell, prefs, prefsFile, serveShellPage, worldFile } = await import(
  pathToFileURL(join(web, "tests/browser/shell-page.mjs")).href
);

const words = 100_000;
const mentionCount = 2_000;
const entityCount = 500;
const wordsPerParagraph = 100;
const keys = Number(process.env.BENCH_KEYS ?? 300);

function makeWorld() {
  let seed = 7;
  const rnd = () => (seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32;
  const vocabulary =
    "o vento soprava sobre as colinas de pedra enquanto a caravana seguia para o norte e ninguém sabia quantos dias faltavam".split(
      " ",
    );
  const t = "2024-05-01T09:00:00.000Z";
  const categories = ["Personagem", "Lugar", "Objeto"].map((name, i) => ({
    id: randomUUID(),
    name,
    color: `oklch(58% .13 ${35 + 60 * i})`,
    createdAt: t,
  }));
  const entities = Array.from({ length: entityCount }, (_, i) => ({
    id: randomUUID(),
    categoryId: categories[i % 3].id,
    name: `Entidade ${i}`,
    aliases: [],
    summary: "",
    tags: [],
    customFields: [],
    relations: [],
    createdAt: t,
    updatedAt: t,
  }));
  const paragraphs = words / wordsPerParagraph;
  const perParagraph = mentionCount / paragraphs;
  const content = [];
  let m = 0;
  for (let p = 0; p < paragraphs; p++) {
    const inline = [];
    const cut = wordsPerParagraph / perParagraph;
    for (let k = 0; k < perParagraph; k++) {
      const text = Array.from({ length: cut }, () => vocabulary[Math.floor(rnd() * vocabulary.length)]).join(" ");
      inline.push({ type: "text", text: `${k ? " " : ""}${text} ` });
      inline.push({ type: "entityMention", attrs: { entityId: entities[m++ % entityCount].id, label: null } });
    }
    inline.push({ type: "text", text: "." });
    content.push({ type: "paragraph", content: inline });
  }
  return {
    id: randomUUID(),
    name: "Livro",
    categories,
    entities,
    chapters: [
      {
        id: randomUUID(),
        title: "Capítulo longo",
        order: 0,
        content: { type: "doc", content },
        tags: [],
        createdAt: t,
        updatedAt: t,
      },
    ],
    tags: [],
    createdAt: t,
    updatedAt: t,
  };
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

let server;
let browser;
try {
  // The product's page with the browser tests' in-memory host installed first.
  server = await serveShellPage();
  browser = await launch();
  const file = "/home/user/Livro.kestrel";
  const { page } = await openShell(browser, server, {
    files: { [prefsFile]: prefs({ lastOpenedFile: file }), [file]: worldFile(makeWorld()) },
  });
  page.setDefaultTimeout(60_000);
  const row = page.locator(".chapter-row-title", { hasText: "Capítulo longo" });
  await row.waitFor();

  const start = performance.now();
  await row.click();
  await page.waitForFunction((n) => document.querySelectorAll(".entity-mention").length === n, mentionCount, {
    polling: "raf",
  });
  const openMs = performance.now() - start;

  // The caret in the middle of the chapter, after a mention.
  await page.evaluate(() => {
    const editor = document.querySelector(".ProseMirror").editor;
    let at = 0;
    let seen = 0;
    const half = editor.state.doc.childCount / 2;
    editor.state.doc.forEach((block, offset, index) => {
      if (index === Math.floor(half)) at = offset + 1 + block.child(0).nodeSize;
      seen++;
    });
    editor.commands.focus(at);
  });
  await page.waitForFunction(() => document.activeElement?.classList.contains("ProseMirror"));
  await page.evaluate(watchKeyLatencies);
  const letters = "abcdefghij klmnopqrstu vwxyz ";
  for (let i = 0; i < keys; i++)
    (await page.keyboard.type(letters[i % letters.length], { delay: 0 }), await page.waitForTimeout(15));
  await page.waitForTimeout(200);
  const latencies = (await page.evaluate(() => window.keyLatencies)).sort((a, b) => a - b);

  const median = quantile(latencies, 0.5);
  const p95 = quantile(latencies, 0.95);
  const verdict = (v, target) => (v < target ? "ok" : "OVER TARGET");
  console.log(
    `chapter: ${words.toLocaleString("en-US")} words, ${mentionCount.toLocaleString("en-US")} mentions of ${entityCount} entries`,
  );
  console.log(`open the chapter: ${openMs.toFixed(0)} ms (target < 1500 ms: ${verdict(openMs, 1500)})`);
  console.log(
    `keystroke to next frame over ${latencies.length} keys: median ${median.toFixed(1)} ms (target < 16: ${verdict(median, 16)}), p95 ${p95.toFixed(1)} ms (target < 50: ${verdict(p95, 50)})`,
  );
} finally {
  await browser?.close();
  await server?.close();
}
