// The connection map's layouts of the map benchmark's worlds, as the page
// prepares them: world mode (the relations), chapters mode (entries and the
// chapters that mention them) and, up to 1,000 entries, the EPUB picture
// (relations and co-mentions). Shared by the layout benchmarks.

import { buildChapterGraph, buildGraphBase, buildWorldGraph } from "../web/src/insights";
import { prepareChapterLayout } from "../web/src/insights/map/layout/chapterLayout";
import type { Simulation } from "../web/src/insights/map/layout/forces";
import {
  collisionGap,
  layoutTicks,
  linkKinds,
  mapCenter,
  prepareWorldLayout,
  type ForceSpec,
} from "../web/src/insights/map/layout/layout";
import { seeded } from "../web/src/testing/world";
import { generateWorld, withRelations } from "./world_generate";

const shapes: Record<number, { chapters: number; wordsPerChapter: number }> = {
  1000: { chapters: 60, wordsPerChapter: 5000 },
  5000: { chapters: 300, wordsPerChapter: 1000 },
};

/** The simulation the page's layout worker runs for a prepared layout. */
export const simulation = (spec: ForceSpec): Simulation => ({
  ...spec,
  linkKinds,
  center: mapCenter,
  collisionGap,
  ticks: layoutTicks,
});

/** The layouts of the benchmark's world of `entities` entries, by name. */
export function layoutSpecs(entities: number): [string, ForceSpec][] {
  const shape = shapes[entities] ?? { chapters: Math.round((entities * 6) / 100), wordsPerChapter: 5000 };
  const world = withRelations(generateWorld({ ...shape, entities, mentions: 5 * entities, snapshots: 0 }), 2);
  const random = seeded(entities);
  const layouts: [string, ForceSpec][] = [
    ["world mode", prepareWorldLayout(buildGraphBase(world).graph, "world", null, random).spec!],
    ["chapters mode", prepareChapterLayout(buildChapterGraph(world), random).spec!],
  ];
  if (entities <= 1000)
    layouts.push([
      "EPUB picture (with co-mentions)",
      prepareWorldLayout(buildWorldGraph(world), "world", null, random).spec!,
    ]);
  return layouts;
}
