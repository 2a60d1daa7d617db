// Picking an image file and turning it into a JPEG data URL sized for the
// cover background or the world map.

import { getHost } from "../../host";
import { fileDialogTexts, getMessages } from "../../i18n";
import { coverCropRect, coverWidth, getCoverHeight, storeCoverRatio } from "../cover/cover";

/** The open dialog's one filter, named in the interface's language. */
export const imageFileFilters = () => [
  { name: getMessages().cover.imageFilter, extensions: ["jpg", "jpeg", "png", "webp"] },
];
export const imageJpegQuality = 0.82;
export const worldMapMaxWidth = 1600;

/** The decoded image of a URL, or null when it does not load. */
export function decodeImageUrl(url: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => resolve(null);
    image.src = url;
  });
}

/** The world map's canvas size: never enlarged, at most 1600 pixels wide. */
export function worldMapSize(w: number, h: number): { width: number; height: number } {
  const scale = Math.min(1, worldMapMaxWidth / w);
  return { width: Math.round(w * scale), height: Math.round(h * scale) };
}

type Draw = (image: HTMLImageElement) => HTMLCanvasElement | null;

/** Asks for one image file and gives `draw`'s canvas as a JPEG data URL, or null. */
async function importImage(draw: Draw): Promise<string | null> {
  const host = getHost();
  const path = await host.dialog.open({
    ...fileDialogTexts("open", getMessages().dialogs.chooseImageTitle),
    filters: imageFileFilters(),
  });
  if (typeof path !== "string") return null;
  const bytes = await host.fs.readFile(path);
  const url = URL.createObjectURL(new Blob([bytes as BlobPart]));
  try {
    const image = await decodeImageUrl(url);
    if (!image) return null;
    const canvas = draw(image);
    return canvas ? canvas.toDataURL("image/jpeg", imageJpegQuality) : null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** A canvas of that size, white: a JPEG has no transparency, and what a picture leaves transparent would turn black. */
function canvasOf(width: number, height: number) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, width, height);
  return { canvas, ctx };
}

/** A cover background of 1600 × 2560, the centred crop of the picked image. */
export function importCoverImage(): Promise<string | null> {
  return importImage((image) => {
    const target = canvasOf(coverWidth, getCoverHeight(storeCoverRatio));
    if (!target) return null;
    const crop = coverCropRect(image.naturalWidth, image.naturalHeight, storeCoverRatio);
    target.ctx.drawImage(
      image,
      crop.sx,
      crop.sy,
      crop.sWidth,
      crop.sHeight,
      0,
      0,
      target.canvas.width,
      target.canvas.height,
    );
    return target.canvas;
  });
}

/** A world map at most 1600 pixels wide, in the picked image's proportions. */
export function importWorldMapImage(): Promise<string | null> {
  return importImage((image) => {
    const size = worldMapSize(image.naturalWidth, image.naturalHeight);
    const target = canvasOf(size.width, size.height);
    if (!target) return null;
    target.ctx.drawImage(image, 0, 0, size.width, size.height);
    return target.canvas;
  });
}
