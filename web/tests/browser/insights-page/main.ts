// A page that exposes the connection-map picture and the layout it uses, so
// the tests can paint a world and read the pixels back.

import { renderConnectionMapPng } from "../../../src/insights/picture";
import { buildWorldGraph } from "../../../src/insights/graph";
import { layoutWorldGraph } from "../../../src/insights/layout";
import { seeded } from "../../../src/insights/testWorld";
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
    insights: { paint: typeof paint; layout(world: World, seed: number): { id: string; x: number; y: number; r: number }[] };
  }
}

window.insights = {
  paint,
  layout: (world, seed) => layoutWorldGraph(buildWorldGraph(world), "world", null, seeded(seed)).map((n) => ({ id: n.entityId, x: n.x, y: n.y, r: n.r })),
};
