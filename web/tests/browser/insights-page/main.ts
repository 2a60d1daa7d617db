// A page that exposes the connection-map picture and the layout it uses, so
// the tests can paint a world and read the pixels back.

import { renderConnectionMapPng } from "../../../src/insights/map/picture";
import { buildWorldGraph } from "../../../src/insights/map/graph/graph";
import {
  layoutChapterGraph,
  placeChapterLayout,
  prepareChapterLayout,
} from "../../../src/insights/map/layout/chapterLayout";
import { buildChapterGraph } from "../../../src/insights/map/graph/graph";
import {
  layoutWorldGraph,
  placeWorldLayout,
  prepareWorldLayout,
  type MapMode,
} from "../../../src/insights/map/layout/layout";
import { LayoutRunner, lastLayoutRanIn } from "../../../src/insights/map/layout/layoutRunner";
import { seeded } from "../../../src/testing/world";
import type { World } from "../../../src/store/records";

/** The picture's pixels as RGBA rows, with its size, or null when there is no picture. */
async function paint(world: World, seed?: number) {
  const bytes = await renderConnectionMapPng(world, seed === undefined ? undefined : seeded(seed));
  if (!bytes) return null;
  const image = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: "image/png" }));
  const canvas = document.createElement("canvas");
  canvas.width = image.width;
  canvas.height = image.height;
  const ctx = canvas.getContext("2d")!;
  ctx.drawImage(image, 0, 0);
  const data = ctx.getImageData(0, 0, image.width, image.height).data;
  return {
    signature: bytes.slice(0, 8),
    allBytes: bytes.every((b) => Number.isInteger(b) && b >= 0 && b <= 255),
    width: image.width,
    height: image.height,
    pixel: (x: number, y: number) => Array.from(data.slice((y * image.width + x) * 4, (y * image.width + x) * 4 + 3)),
    hash: bytes.reduce((h, b) => (h * 31 + b) >>> 0, 7),
  };
}

declare global {
  interface Window {
    insights: {
      paint: typeof paint;
      layout(world: World, seed: number): { id: string; x: number; y: number; r: number }[];
      compareLayouts: typeof compareLayouts;
      cancelled: typeof cancelled;
    };
  }
}

/**
 * The map's three layouts of the world, each computed on this thread and in
 * the layout worker from the same random numbers: both results, and whether
 * the runs really left the thread (the worker's module was loaded).
 */
async function compareLayouts(world: World, seed: number, focusId: string) {
  const graph = buildWorldGraph(world);
  const runner = new LayoutRunner();
  const out: Record<string, { here: unknown; worker: unknown }> = {};
  try {
    for (const [mode, focus] of [
      ["world", null],
      ["focus", focusId],
    ] as [MapMode, string | null][]) {
      const here = layoutWorldGraph(graph, mode, focus, seeded(seed));
      const prepared = prepareWorldLayout(graph, mode, focus, seeded(seed));
      out[mode] = { here, worker: placeWorldLayout(prepared, await runner.run(prepared.spec!)) };
    }
    const chapters = buildChapterGraph(world);
    const prepared = prepareChapterLayout(chapters, seeded(seed));
    out.chapters = {
      here: layoutChapterGraph(chapters, seeded(seed)),
      worker: placeChapterLayout(prepared, await runner.run(prepared.spec!)),
    };
  } finally {
    runner.dispose();
  }
  return { out, ranIn: lastLayoutRanIn() };
}

/** Starts a run, then a second one at once: what each run gives. */
async function cancelled(world: World) {
  const graph = buildWorldGraph(world);
  const runner = new LayoutRunner();
  try {
    const first = runner.run(prepareWorldLayout(graph, "world", null).spec!);
    const second = runner.run(prepareWorldLayout(graph, "world", null).spec!);
    const [a, b] = await Promise.all([first, second]);
    return { first: a === null ? null : a.length, second: b === null ? null : b.length };
  } finally {
    runner.dispose();
  }
}

window.insights = {
  paint,
  compareLayouts,
  cancelled,
  layout: (world, seed) =>
    layoutWorldGraph(buildWorldGraph(world), "world", null, seeded(seed)).map((n) => ({
      id: n.entityId,
      x: n.x,
      y: n.y,
      r: n.r,
    })),
};
