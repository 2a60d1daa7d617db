// Times the search page's work in Node on two book-sized worlds: building
// the records and the index of a world, building the records again after
// one chapter changed, and searching for each prefix of "caravana" (each
// key typed). Run it with bench/search_bench.sh; bench/search_page_bench.mjs
// measures the page itself while a query is typed.

import { bench, describe } from "vitest";
import { buildSearchIndex, searchWorld } from "../web/src/editor/search";
import { editOneParagraph, generateWorld } from "./world_generate";

const options = { iterations: 5, warmupIterations: 1, time: 0 };

const sizes = [
  { chapters: 300, wordsPerChapter: 1000, entities: 5000, mentions: 25000, snapshots: 0 },
  { chapters: 60, wordsPerChapter: 5000, entities: 1000, mentions: 5000, snapshots: 0 },
];
const query = "caravana";

for (const size of sizes) {
  const world = generateWorld(size);
  const index = buildSearchIndex(world);
  let edits = 0;
  describe(`${size.chapters} chapters × ${size.wordsPerChapter} words, ${size.entities} entries`, () => {
    bench("index of the world", () => void buildSearchIndex({ ...world, chapters: world.chapters.map((c) => ({ ...c, content: structuredClone(c.content) })) }), options);
    bench("index after one chapter changed", () => void buildSearchIndex(editOneParagraph(world, ++edits)), options);
    bench(`the ${query.length} queries of typing "${query}"`, () => {
      for (let n = 1; n <= query.length; n++) searchWorld(index, query.slice(0, n));
    }, options);
  });
}
