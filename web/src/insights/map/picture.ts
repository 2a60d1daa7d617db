// The still picture of the whole world's web that EPUB books can carry:
// the world graph in the world layout (run in a worker), painted at twice
// the map's size.

import type { World } from "../../store/records";
import { buildWorldGraph } from "./graph/graph";
import {
  mapHeight,
  mapWidth,
  placeWorldLayout,
  prepareWorldLayout,
  type LaidOutNode,
  type RandomSource,
} from "./layout/layout";
import { LayoutRunner } from "./layout/layoutRunner";

export const pictureScale = 2;
export const pictureBackground = "#fffdf8";
export const coMentionStroke = "rgba(40, 30, 20, 0.14)";
export const relationStroke = "rgba(40, 30, 20, 0.35)";
export const pictureInk = "#2b2620";
export const pictureLabelFont = '500 9px "Public Sans", system-ui, sans-serif';
/** Space between a circle's lowest point and its label's centre. */
export const pictureLabelOffset = 8;

/** A canvas encoded as PNG, as bytes 0-255; null when it gives no image. */
export async function canvasPngBytes(canvas: HTMLCanvasElement): Promise<number[] | null> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) return null;
  return Array.from(new Uint8Array(await blob.arrayBuffer()));
}

/** The prepared layout run in a worker of its own, which ends with it. */
async function layoutInWorker(prepared: ReturnType<typeof prepareWorldLayout>): Promise<LaidOutNode[]> {
  if (!prepared.spec) return prepared.nodes;
  const runner = new LayoutRunner();
  try {
    const xy = await runner.run(prepared.spec);
    if (!xy) throw new Error("layout cancelled");
    return placeWorldLayout(prepared, xy);
  } finally {
    runner.dispose();
  }
}

/**
 * The PNG bytes of the world's connection map, or null when the world has
 * no entries or nothing can be painted or encoded. Never rejects.
 */
export async function renderConnectionMapPng(world: World, random?: RandomSource): Promise<number[] | null> {
  try {
    const graph = buildWorldGraph(world);
    if (graph.nodes.length === 0) return null;
    const nodes = await layoutInWorker(prepareWorldLayout(graph, "world", null, random));
    const canvas = document.createElement("canvas");
    canvas.width = mapWidth * pictureScale;
    canvas.height = mapHeight * pictureScale;
    const ctx = canvas.getContext("2d");
    if (!ctx) return null;
    ctx.scale(pictureScale, pictureScale);
    ctx.fillStyle = pictureBackground;
    ctx.fillRect(0, 0, mapWidth, mapHeight);

    const at = new Map<string, LaidOutNode>(nodes.map((n) => [n.entityId, n]));
    const stroke = (edges: { sourceId: string; targetId: string }[], style: string, width: number) => {
      ctx.strokeStyle = style;
      ctx.lineWidth = width;
      for (const edge of edges) {
        const a = at.get(edge.sourceId);
        const b = at.get(edge.targetId);
        if (!a || !b) continue;
        ctx.beginPath();
        ctx.moveTo(a.x, a.y);
        ctx.lineTo(b.x, b.y);
        ctx.stroke();
      }
    };
    stroke(graph.mentions, coMentionStroke, 1);
    stroke(graph.relations, relationStroke, 1.4);

    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    const colours = new Map<string, string>();
    for (const c of world.categories) if (!colours.has(c.id)) colours.set(c.id, c.color);
    for (const node of nodes) {
      ctx.fillStyle = colours.get(node.categoryId) ?? pictureInk;
      ctx.beginPath();
      ctx.arc(node.x, node.y, node.r, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = pictureInk;
      ctx.font = pictureLabelFont;
      ctx.fillText(node.name, node.x, node.y + node.r + pictureLabelOffset);
    }
    return await canvasPngBytes(canvas);
  } catch {
    return null;
  }
}
