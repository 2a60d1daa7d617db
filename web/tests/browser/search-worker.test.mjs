// The search page's searches in the search worker, on a test page in
// Chromium: the same answers as the search on the page's thread, and only
// the newest query's answer ever given.

import { before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserSuite, serve } from "./harness.mjs";
import { buildSearchPage } from "./search-page/build.mjs";
import { buildWorld } from "./world.mjs";

const suite = browserSuite(async () => serve(await buildSearchPage(), { removeOnClose: true }));
let page;

before(async () => {
  await suite.ready;
  page = await suite.browser.newPage();
  await page.goto(suite.server.url);
  await page.waitForFunction(() => window.search !== undefined);
});

const sentences = [
  "a caravana seguia para o norte",
  "as caravanas partiam",
  "uma carvana velha",
  "o vento soprava",
  "Ana e Anna",
];

/** Chapters of many words, so that their collection is searched in several parts. */
const world = (chapters, words) =>
  buildWorld({
    categories: ["Personagem", "Lugar"],
    chapters: Array.from({ length: chapters }, (_, i) => ({
      title: i % 4 === 0 ? `Caravana ${i}` : `Parte ${i}`,
      paragraphs: Array.from({ length: words / 5 }, (_, k) => sentences[(i * 7 + k) % sentences.length]),
    })),
    entities: [
      { name: "Ana", summary: "a viajante da caravana" },
      { name: "Anna", summary: "  " },
      { name: "Caravançarai", category: 1, summary: "onde as caravanas dormem" },
    ],
    tags: ["caravana", "vento", "A"],
  });

describe("the search worker", () => {
  it("answers every query as the page's thread does", async () => {
    const queries = ["caravana", "carvana", "ANA", "a", "n", "o vento soprava sobre as colinas da caravana"];
    const { inWorker, out } = await page.evaluate(({ w, queries }) => window.search.compare(w, queries), {
      w: world(30, 3000),
      queries,
    });
    assert.equal(inWorker, true);
    assert.deepEqual(
      out.map((o) => o.query),
      queries,
    );
    for (const { query, here, worker } of out) assert.deepEqual(worker, here, query);
    const caravana = out[0].here;
    assert.ok(caravana.contents.length > 30 && caravana.titles.length > 5 && caravana.tags.length > 0);
  });

  it("finds a text with accents for a query typed without them", async () => {
    const w = buildWorld({
      chapters: [{ title: "Açaí", paragraphs: ["Bebeu açaí na Conceição."] }],
      entities: ["Conceição"],
    });
    const { inWorker, out } = await page.evaluate(({ w, queries }) => window.search.compare(w, queries), {
      w,
      queries: ["acai", "conceicao"],
    });
    assert.equal(inWorker, true);
    const found = out.map(({ worker }) => [worker.titles.map((h) => h.refIndex), worker.contents.map((h) => h.ranges)]);
    // Titles: the chapter's, then the entry's; the one content, highlighted on the accented word.
    assert.deepEqual(found, [
      [[0], [[[6, 9]]]],
      [[1], [[[14, 22]]]],
    ]);
  });

  it("gives only the newest query's answer, on the newest world", async () => {
    const w = world(30, 3000);
    const changed = { ...w, chapters: w.chapters.map((c, i) => (i === 3 ? { ...c, title: "Caravana nova" } : c)) };
    const queries = ["c", "ca", "car", "cara", "carav", "carava", "caravan"];
    const { inWorker, answered, same } = await page.evaluate(
      ({ w, changed, queries }) => window.search.burst(w, changed, queries, "caravana"),
      { w, changed, queries },
    );
    assert.equal(inWorker, true);
    assert.deepEqual(answered, ["caravana"]);
    assert.equal(same, true);
  });
});
