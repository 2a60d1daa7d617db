// Paints a world's cover design on an off-screen canvas 1600 pixels wide
// and gives the PNG file's bytes. Never throws: every failure gives null.

import type { World } from "../../store/records";
import {
  coverWidth,
  getCoverDesign,
  getCoverHeight,
  getCoverLayerText,
  getCoverRatio,
  layerToPixels,
  visibleCoverLayers,
  type CoverAlign,
  type CoverDesign,
  type CoverFrame,
} from "./cover";
import { getFontStack } from "../settings";
import { WorkerLink } from "../../workers/workerRunner";
import type { PngAnswer, PngRequest } from "./pngEncoder.worker";

export interface TextBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** What the painter uses of a 2D context. */
export type CoverContext = Pick<
  CanvasRenderingContext2D,
  | "fillRect"
  | "drawImage"
  | "fillText"
  | "measureText"
  | "strokeRect"
  | "font"
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "textAlign"
  | "textBaseline"
>;

/** The widest text lines may be, whatever the layer's position. */
const maxLineWidth = 0.86 * coverWidth;

/** The rows of a background picture the design's ratio takes: its middle band, at most the whole height. */
export function coverImageBand(width: number, height: number, ratio: number): { sy: number; sHeight: number } {
  const sHeight = Math.min(height, width * ratio);
  return { sy: (height - sHeight) / 2, sHeight };
}

export function loadCoverImage(dataUrl: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => resolve(null);
    image.src = dataUrl;
  });
}

/** Fills the words in greedy lines centred vertically on y; gives the lines' box. */
export function drawWrappedText(
  ctx: CoverContext,
  text: string,
  x: number,
  y: number,
  maxWidth: number,
  lineHeight: number,
  align: CoverAlign,
): TextBox {
  const words = text.split(/\s+/).filter((w) => w !== "");
  const lines: string[] = [];
  let line = "";
  for (const word of words) {
    const candidate = line === "" ? word : `${line} ${word}`;
    if (line !== "" && ctx.measureText(candidate).width > maxWidth) {
      lines.push(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (line !== "") lines.push(line);
  const n = lines.length;
  const firstY = y - ((n - 1) * lineHeight) / 2;
  let width = 0;
  lines.forEach((l, i) => {
    ctx.fillText(l, x, firstY + i * lineHeight);
    width = Math.max(width, ctx.measureText(l).width);
  });
  const left = align === "center" ? x - width / 2 : align === "right" ? x - width : x;
  return { left, top: y - (n * lineHeight) / 2, width, height: n * lineHeight };
}

export function drawLayerFrame(ctx: CoverContext, box: TextBox, frame: CoverFrame, fontSize: number): void {
  if (frame === "none") return;
  const gap = 0.4 * fontSize;
  ctx.lineWidth = Math.max(1, 0.04 * fontSize);
  ctx.strokeRect(box.left - gap, box.top - gap, box.width + 2 * gap, box.height + 2 * gap);
  if (frame === "double") {
    const d = 0.18 * fontSize;
    ctx.lineWidth = Math.max(1, 0.025 * fontSize);
    ctx.strokeRect(box.left - gap - d, box.top - gap - d, box.width + 2 * gap + 2 * d, box.height + 2 * gap + 2 * d);
  }
}

export async function paintCover(
  ctx: CoverContext,
  world: World,
  design: CoverDesign,
  height: number,
  loadImage: (
    dataUrl: string,
  ) => Promise<(CanvasImageSource & { naturalWidth: number; naturalHeight: number }) | null> = loadCoverImage,
): Promise<void> {
  const background = design.background;
  if (background?.kind === "image") {
    const image = await loadImage(background.dataUrl);
    if (image) {
      const band = coverImageBand(image.naturalWidth, image.naturalHeight, getCoverRatio(design));
      ctx.drawImage(image, 0, band.sy, image.naturalWidth, band.sHeight, 0, 0, coverWidth, height);
    }
  } else if (background) {
    ctx.fillStyle = background.color;
    ctx.fillRect(0, 0, coverWidth, height);
  }
  for (const layer of visibleCoverLayers(design, world)) {
    const { x, y, fontSize } = layerToPixels(layer, coverWidth, height);
    ctx.font = `${layer.weight ?? 600} ${fontSize}px ${getFontStack(layer.font ?? "Lora")}`;
    ctx.fillStyle = layer.color;
    ctx.strokeStyle = layer.color;
    ctx.textAlign = layer.align;
    ctx.textBaseline = "middle";
    const box = drawWrappedText(ctx, getCoverLayerText(layer, world), x, y, maxLineWidth, 1.25 * fontSize, layer.align);
    drawLayerFrame(ctx, box, layer.frame ?? "none", fontSize);
  }
}

/** The canvas encoded on the page's thread. */
function encodeHere(canvas: HTMLCanvasElement): Promise<Uint8Array | null> {
  return new Promise((resolve) => {
    canvas.toBlob(async (blob) => {
      if (!blob) return resolve(null);
      try {
        resolve(new Uint8Array(await blob.arrayBuffer()));
      } catch {
        resolve(null);
      }
    }, "image/png");
  });
}

// Encoding a cover takes a few hundred milliseconds, so it is done in a
// worker when the browser can: the canvas is handed over as a bitmap and the
// worker's OffscreenCanvas gives the same encoder's bytes. Where the worker
// cannot start, load or encode, the page's thread encodes instead.
const encoder = {
  link: null as WorkerLink<PngRequest, PngAnswer> | null,
  works:
    typeof Worker !== "undefined" && typeof OffscreenCanvas !== "undefined" && typeof createImageBitmap === "function",
  nextId: 1,
  waiting: new Map<number, (bytes: Uint8Array | null | undefined) => void>(),
  lastRun: null as "worker" | "page" | null,
};
/** Where the last cover was encoded: in a worker, or on the page's thread. */
export const lastCoverEncodedIn = () => encoder.lastRun;
const pngNames = { onPage: "Covers are encoded on the page's thread", worker: "PNG encoder" };

/** The worker's bytes; undefined when it could not encode (the page's thread then does). */
function encodeInWorker(bitmap: ImageBitmap): Promise<Uint8Array | null | undefined> {
  encoder.link ??= WorkerLink.open<PngRequest, PngAnswer>(
    () => new Worker(new URL("./pngEncoder.worker.ts", import.meta.url), { type: "module" }),
    pngNames,
    {
      answer: ({ id, bytes, error }) => {
        const settle = encoder.waiting.get(id);
        encoder.waiting.delete(id);
        if (error !== undefined) {
          console.warn(`${pngNames.onPage}: the ${pngNames.worker} failed.`, error);
          encoder.works = false;
        }
        settle?.(error === undefined ? (bytes ?? null) : undefined);
      },
      failed: () => {
        encoder.works = false;
        encoder.link = null;
        for (const settle of encoder.waiting.values()) settle(undefined);
        encoder.waiting.clear();
      },
    },
  );
  const link = encoder.link;
  if (!link) {
    encoder.works = false;
    return Promise.resolve(undefined);
  }
  return new Promise((settle) => {
    const id = encoder.nextId++;
    encoder.waiting.set(id, settle);
    link.post({ id, bitmap }, [bitmap]);
  });
}

/** `handedOver`, when given, is called once the picture is with its encoder (or the encoding has failed). */
export async function canvasToPngBytes(canvas: HTMLCanvasElement, handedOver?: () => void): Promise<number[] | null> {
  let bytes: Uint8Array | null | undefined;
  if (encoder.works) {
    try {
      const encoding = encodeInWorker(await createImageBitmap(canvas));
      handedOver?.();
      bytes = await encoding;
    } catch {
      bytes = undefined;
    }
  }
  encoder.lastRun = bytes === undefined ? "page" : "worker";
  if (bytes === undefined) {
    const encoding = encodeHere(canvas);
    handedOver?.();
    bytes = await encoding;
  }
  return bytes ? Array.from(bytes) : null;
}

/**
 * The world's cover as PNG bytes, or null when it cannot be made.
 * `handedOver`, when given, is called once the painted cover is with its
 * encoder, or once there is nothing more to paint.
 */
export async function renderCoverPng(world: World, handedOver?: () => void): Promise<number[] | null> {
  try {
    await Promise.all([document.fonts.load("600 96px Lora"), document.fonts.load("400 48px Lora")]);
    const design = getCoverDesign(world);
    const height = getCoverHeight(getCoverRatio(design));
    const canvas = document.createElement("canvas");
    canvas.width = coverWidth;
    canvas.height = height;
    const ctx = canvas.getContext("2d");
    if (!ctx) return null;
    await paintCover(ctx, world, design, height);
    return await canvasToPngBytes(canvas, handedOver);
  } catch {
    return null;
  } finally {
    handedOver?.();
  }
}
