// The cover design of a world: its record, defaults, the text each layer
// shows and the geometry the renderer and the cover editor share.

import type { CoverDesign, World } from "../../store/records";

export type { CoverDesign };

export type CoverLayerId = "title" | "subtitle" | "series" | "author" | "custom";
export type CoverAlign = "left" | "center" | "right";
export type CoverFrame = "none" | "thin" | "double";

export type CoverBackground = { kind: "color"; color: string } | { kind: "image"; dataUrl: string };

export interface CoverText {
  id: CoverLayerId;
  text?: string;
  /** Anchor, as fractions of the cover's width and height. */
  x: number;
  y: number;
  align: CoverAlign;
  /** Font size as a fraction of the cover's width. */
  size: number;
  color: string;
  visible: boolean;
  unlinked?: boolean;
  weight?: number;
  font?: string;
  frame?: CoverFrame;
}

declare module "../../store/records" {
  interface CoverDesign {
    /** Height divided by width; 1.33 when absent. */
    ratio?: number;
    background: CoverBackground;
    /** In painting order: later layers lie over earlier ones. */
    texts: CoverText[];
  }
}

export interface CoverRatioOption {
  value: number;
  labelKey: "screen" | "print" | "store";
}

export const coverWidth = 1600;
export const defaultCoverRatio = 1.33;
export const storeCoverRatio = 1.6;
export const coverRatios: readonly CoverRatioOption[] = [
  { value: 1.33, labelKey: "screen" },
  { value: 1.5, labelKey: "print" },
  { value: 1.6, labelKey: "store" },
];
export const linkedLayerIds: readonly CoverLayerId[] = ["title", "author", "series", "subtitle"];
export const defaultLayerY: Readonly<Record<CoverLayerId, number>> = {
  title: 0.34,
  subtitle: 0.48,
  custom: 0.62,
  author: 0.82,
  series: 0.91,
};

export function getCoverRatio(design?: CoverDesign | null): number {
  return design?.ratio ?? defaultCoverRatio;
}

/** Always even: 2128 for 1.33, 2400 for 1.5, 2560 for 1.6. */
export function getCoverHeight(ratio: number): number {
  return Math.round((coverWidth * ratio) / 2) * 2;
}

export function defaultCoverDesign(): CoverDesign {
  const layer = (id: CoverLayerId, y: number, size: number, visible: boolean, text?: string): CoverText => ({
    id,
    ...(text !== undefined ? { text } : {}),
    x: 0.5,
    y,
    align: "center",
    size,
    color: "#ffffff",
    visible,
  });
  return {
    ratio: defaultCoverRatio,
    background: { kind: "color", color: "oklch(32% .04 60)" },
    texts: [
      layer("title", 0.34, 0.09, true),
      layer("author", 0.82, 0.035, true),
      layer("custom", 0.62, 0.03, false, ""),
    ],
  };
}

/** The world's cover, or a fresh default design (not stored). */
export function getCoverDesign(world: World): CoverDesign {
  return world.cover ?? defaultCoverDesign();
}

export function isLinkedLayer(id: string): boolean {
  return (linkedLayerIds as readonly string[]).includes(id);
}

export function getCoverLayerText(layer: CoverText, world: World): string {
  const md = world.metadata ?? {};
  if (layer.unlinked === true) return layer.text ?? "";
  switch (layer.id) {
    case "title":
      return world.name;
    case "author":
      return md.author ?? "";
    case "subtitle":
      return md.subtitle ?? "";
    case "series": {
      const parts = [
        (md.series ?? "").trim(),
        md.seriesIndex === undefined || md.seriesIndex === null ? "" : String(md.seriesIndex),
      ];
      return parts.filter((p) => p.trim() !== "").join(" \u00b7 ");
    }
    default:
      return layer.text ?? "";
  }
}

export function newCoverLayer(id: CoverLayerId): CoverText {
  return {
    id,
    x: 0.5,
    y: defaultLayerY[id],
    align: "center",
    size: id === "title" ? 0.09 : 0.03,
    color: "#ffffff",
    visible: true,
  };
}

/** The shown layers whose text is not blank, in design order. */
export function visibleCoverLayers(design: CoverDesign, world: World): CoverText[] {
  return (design.texts ?? []).filter((l) => l.visible === true && getCoverLayerText(l, world).trim() !== "");
}

export function layerToPixels(
  layer: CoverText,
  width: number,
  height: number,
): { x: number; y: number; fontSize: number } {
  return { x: layer.x * width, y: layer.y * height, fontSize: layer.size * width };
}

export function clampLayerPosition(x: number, y: number): { x: number; y: number } {
  const clamp = (v: number) => Math.min(1, Math.max(0, v));
  return { x: clamp(x), y: clamp(y) };
}

/** The centred part of an image whose height is `ratio` times its width. */
export function coverCropRect(
  width: number,
  height: number,
  ratio: number = defaultCoverRatio,
): { sx: number; sy: number; sWidth: number; sHeight: number } {
  if (width / height > 1 / ratio) {
    const sWidth = height / ratio;
    return { sx: (width - sWidth) / 2, sy: 0, sWidth, sHeight: height };
  }
  const sHeight = width * ratio;
  return { sx: 0, sy: (height - sHeight) / 2, sWidth: width, sHeight };
}
