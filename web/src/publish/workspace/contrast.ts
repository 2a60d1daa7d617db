// Reading cover colours and the title's contrast against a solid background.

import type { CoverDesign } from "../cover/cover";

export type ContrastVerdict = "pass" | "fail" | "unknown";

type Rgb = [number, number, number];

export function srgbToLinear(c: number): number {
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

/** "#rgb" or "#rrggbb" (the "#" optional) as channels from 0 to 1. */
export function parseHexColor(text: string): Rgb | null {
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text.trim());
  if (!m) return null;
  const hex = m[1].length === 3 ? [...m[1]].map((d) => d + d).join("") : m[1];
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255) as Rgb;
}

const number = "(\\d*\\.?\\d+|\\d+\\.)";
const oklchPattern = new RegExp(`^oklch\\(\\s*${number}(%?)\\s+${number}\\s+${number}(?:deg)?\\s*\\)$`, "i");

/** An `oklch(L C H)` text as linear sRGB channels. */
export function parseOklchColor(text: string): Rgb | null {
  const trimmed = text.trim();
  const m = oklchPattern.exec(trimmed);
  if (!m) return null;
  const lightness = Number(m[1]) / (trimmed.includes("%") ? 100 : 1);
  const chroma = Number(m[3]);
  const hue = (Number(m[4]) * Math.PI) / 180;
  if (![lightness, chroma, hue].every(Number.isFinite)) return null;
  const a = chroma * Math.cos(hue);
  const b = chroma * Math.sin(hue);
  const l = (lightness + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const mm = (lightness - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (lightness - 0.0894841775 * a - 1.291485548 * b) ** 3;
  return [
    4.0767416621 * l - 3.3077115913 * mm + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * mm - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * mm + 1.707614701 * s,
  ];
}

export function relativeLuminance(text: string): number | null {
  let linear = parseOklchColor(text);
  if (!linear) {
    const rgb = parseHexColor(text);
    if (!rgb) return null;
    linear = rgb.map(srgbToLinear) as Rgb;
  }
  const [r, g, b] = linear.map((c) => Math.min(1, Math.max(0, c)));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a: string, b: string): number | null {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  if (la === null || lb === null) return null;
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** Whether the title stands out from a solid background by at least 3 to 1. */
export function titleContrastVerdict(design: CoverDesign): ContrastVerdict {
  const title = design.texts.find((layer) => layer.id === "title");
  if (!title || design.background.kind !== "color") return "unknown";
  const ratio = contrastRatio(title.color, design.background.color);
  if (ratio === null) return "unknown";
  return ratio >= 3 ? "pass" : "fail";
}
