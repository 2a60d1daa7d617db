import { bench, describe } from "vitest";
import { buildSearchIndex, searchWorld } from "../web/src/editor/search";
import { generateWorld, largeWorld } from "./world_generate";

const options = { iterations: 3, warmupIterations: 1, time: 0 };
const world = generateWorld({ ...largeWorld, snapshots: 0 });
const index = buildSearchIndex(world);
describe("search", () => {
  bench("index", () => { buildSearchIndex(world); }, options);
  for (const q of ["c", "ca", "car", "caravana", "torres brancas"]) bench(`query ${q}`, () => { searchWorld(index, q); }, options);
});
