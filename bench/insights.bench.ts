// Times what the insight pages compute from a large world (1,000 entries,
// 5,000 mentions in 60 chapters, 2,000 relations) and a middling one (200
// entries, 1,000 mentions in 30 chapters, 400 relations): the statistics with the
// suggestions and milestones of the overview, the world graph with its
// diagnostics, and the force layouts (which the map runs in a worker). Run
// it with bench/insights_bench.sh.

import { bench, describe } from "vitest";
import { messageTables } from "../web/src/i18n";
import {
  buildChapterGraph,
  buildMilestones,
  buildSuggestions,
  buildWorldGraph,
  computeWorldStats,
  diagnoseGraph,
  focusSubgraph,
  layoutChapterGraph,
  layoutWorldGraph,
} from "../web/src/insights";
import { generateWorld, largeWorld, withRelations } from "./world_generate";

const options = { iterations: 3, warmupIterations: 1, time: 0 };

const sizes = [
  { ...largeWorld, snapshots: 0 },
  { chapters: 30, wordsPerChapter: 3000, entities: 200, mentions: 1000, snapshots: 0 },
];

for (const size of sizes) {
  const world = withRelations(generateWorld(size), 2);
  const graph = buildWorldGraph(world);
  const chapterGraph = buildChapterGraph(world);
  describe(`${graph.nodes.length} entries, ${graph.relations.length} relations, ${graph.mentions.length} co-mention pairs`, () => {
    bench(
      "overview: statistics, suggestions and milestones",
      () => {
        const stats = computeWorldStats(world);
        buildSuggestions(world, messageTables.pt, stats);
        buildMilestones(world, messageTables.pt, stats);
      },
      options,
    );
    bench("world graph", () => void buildWorldGraph(world), options);
    bench("diagnostics with co-mentions", () => void diagnoseGraph(graph, true), options);
    bench(
      "focus subgraph at depth 2 and its layout",
      () => {
        layoutWorldGraph(focusSubgraph(graph, graph.nodes[0].entityId, 2, false), "focus", graph.nodes[0].entityId);
      },
      options,
    );
    bench(
      "world layout without co-mentions (map page)",
      () => void layoutWorldGraph({ ...graph, mentions: [] }, "world", null),
      options,
    );
    bench("world layout with co-mentions (EPUB picture)", () => void layoutWorldGraph(graph, "world", null), options);
    bench("chapters layout", () => void layoutChapterGraph(chapterGraph), options);
  });
}
