// Times the search page's work in Node on two book-sized worlds of 300,000
// words: the records and the index of a world (every chapter's text worked
// out), the same after one chapter changed (the other chapters' texts kept),
// the records alone (the page's share: the index is built in the search
// worker), and the eight queries of typing "caravana", over collections in
// parts (as the worker searches) beside one Fuse collection per group. Run
// it with bench/search_bench.sh; bench/search_page_bench.mjs measures the
// page while the query is typed.

import { bench, describe } from "vitest";
import { buildSearchIndex, buildSearchRecords, searchTexts } from "../web/src/editor/search/search";
import { TextIndex } from "../web/src/editor/search/searchIndex";
import type { World } from "../web/src/store";
import { editOneParagraph, generateWorld } from "./world_generate";

const options = { iterations: 5, warmupIterations: 1, time: 0 };

const sizes = [
  { chapters: 300, wordsPerChapter: 1000, entities: 5000, mentions: 25000, snapshots: 0 },
  { chapters: 60, wordsPerChapter: 5000, entities: 1000, mentions: 5000, snapshots: 0 },
];
const query = "caravana";

/** The world with contents never seen before, so no chapter's text is known. */
const unseen = (world: World): World => ({
  ...world,
  chapters: world.chapters.map((c) => ({ ...c, content: structuredClone(c.content) })),
});

function typing(index: TextIndex) {
  for (let n = 1; n <= query.length; n++) index.searchAll(query.slice(0, n));
}

for (const size of sizes) {
  const world = generateWorld(size);
  const texts = searchTexts(buildSearchRecords(world));
  const parts = new TextIndex(texts);
  const whole = new TextIndex(texts, Infinity);
  let edits = 0;
  describe(`${size.chapters} chapters × ${size.wordsPerChapter} words, ${size.entities} entries`, () => {
    bench("records and index of a world", () => void buildSearchIndex(unseen(world)), options);
    bench(
      "records and index after one chapter changed",
      () => void buildSearchIndex(editOneParagraph(world, ++edits)),
      options,
    );
    bench("records of a world", () => void buildSearchRecords(unseen(world)), options);
    bench(
      "records after one chapter changed",
      () => void buildSearchRecords(editOneParagraph(world, ++edits)),
      options,
    );
    bench(`typing "${query}", collections in parts`, () => typing(parts), options);
    bench(`typing "${query}", one collection each`, () => typing(whole), options);
  });
}
