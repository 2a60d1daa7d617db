// Paints a share card onto a 2D canvas in the format's own pixels: the
// background and glow, the centred body shrunk until it fits, the quotation
// mark or the eyebrow above it, the rule, the attribution and the footer.

import { siteHost } from "../host/buildSettings";
import { graphemes } from "../store";
import { cardAccent, shareFormats, type ShareCardContent, type ShareFormatId, type ShareTheme } from "./shareCard";

/** The part of a 2D context the painter uses; a real canvas context has all of it. */
export type CardContext = Pick<
  CanvasRenderingContext2D,
  | "font"
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "globalAlpha"
  | "textAlign"
  | "textBaseline"
  | "measureText"
  | "fillText"
  | "fillRect"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "stroke"
  | "createLinearGradient"
  | "createRadialGradient"
>;

export const productName = "Kestrelon";
/** The product's name and its web site's host. */
export const cardFooterText = `${productName}  ·  ${siteHost}`;

export function cardSerifFont(size: number, weight = 600): string {
  return `${weight} ${size}px "Lora", Georgia, serif`;
}

export function cardSansFont(size: number, weight = 600): string {
  return `${weight} ${size}px "Public Sans", "Segoe UI", system-ui, sans-serif`;
}

export const lineHeightFactor = 1.34;

/** Greedy word wrap in the context's current font; blank paragraphs vanish and long words stay whole. */
export function wrapCardLines(ctx: Pick<CardContext, "measureText">, text: string, width: number): string[] {
  const lines: string[] = [];
  for (const paragraph of text.split("\n")) {
    let line = "";
    for (const word of paragraph.split(/\s+/)) {
      if (word === "") continue;
      const candidate = line === "" ? word : `${line} ${word}`;
      if (line !== "" && ctx.measureText(candidate).width > width) {
        lines.push(line);
        line = word;
      } else {
        line = candidate;
      }
    }
    lines.push(line);
  }
  return lines.filter((l) => l !== "");
}

export interface FittedText {
  size: number;
  lines: string[];
  lineHeight: number;
}

/** The largest size, from `max` down in steps of 2 and not below `min`, at which the wrapped text fits; else `min`. */
export function fitCardText(
  ctx: Pick<CardContext, "measureText" | "font">,
  text: string,
  fontFor: (size: number) => string,
  width: number,
  height: number,
  range: { min: number; max: number },
): FittedText {
  for (let size = range.max; size >= range.min; size -= 2) {
    ctx.font = fontFor(size);
    const lineHeight = lineHeightFactor * size;
    const lines = wrapCardLines(ctx, text, width);
    if (lines.length * lineHeight <= height) return { size, lines, lineHeight };
  }
  ctx.font = fontFor(range.min);
  return { size: range.min, lines: wrapCardLines(ctx, text, width), lineHeight: lineHeightFactor * range.min };
}

/** Upper case with one space between every two characters (as the user sees them: an accent stays on its letter). */
export function spacedCapitals(text: string): string {
  return graphemes(text.toUpperCase().normalize("NFC")).join(" ");
}

export interface CardLayout {
  width: number;
  height: number;
  margin: number;
  textWidth: number;
  centre: number;
  contentTop: number;
  contentHeight: number;
  footerBaseline: number;
  eyebrowSpace: number;
  gap: number;
  attribution: FittedText | null;
  attributionHeight: number;
  body: FittedText;
  /** The body's lines after the line limit. */
  bodyLines: string[];
  bodyTop: number;
  ruleY: number;
}

/** Where everything of the card goes; sets nothing on the context but its font. */
export function layoutShareCard(
  ctx: Pick<CardContext, "measureText" | "font">,
  content: ShareCardContent,
  formatId: ShareFormatId,
): CardLayout {
  const { width: W, height: H } = shareFormats[formatId];
  const margin = 0.11 * W;
  const textWidth = W - 2 * margin;
  const centre = W / 2;
  const contentTop = 0.9 * margin;
  const footerBaseline = H - 0.72 * margin;
  const contentHeight = footerBaseline - 0.06 * W - contentTop;
  const eyebrowSpace = content.eyebrow ? 0.05 * W : 0;
  const gap = 0.055 * W;

  const attribution =
    typeof content.attribution === "string" && content.attribution !== ""
      ? fitCardText(ctx, content.attribution, (s) => cardSerifFont(s, 400), 0.9 * textWidth, 0.12 * H, {
          min: 24,
          max: 0.036 * W,
        })
      : null;
  const attributionHeight = attribution ? attribution.lines.length * attribution.lineHeight : 0;

  const bodyLimit = contentHeight - eyebrowSpace - attributionHeight - gap;
  const entity = content.kind === "entity";
  const body = fitCardText(ctx, content.body, (s) => cardSerifFont(s, entity ? 700 : 600), textWidth, bodyLimit, {
    min: formatId === "story" ? 24 : 20,
    max: entity ? 108 : 82,
  });

  const most = Math.max(1, Math.floor(bodyLimit / body.lineHeight));
  let bodyLines = body.lines;
  if (bodyLines.length > most) {
    bodyLines = bodyLines.slice(0, most);
    bodyLines[most - 1] = bodyLines[most - 1].replace(/[\s.,;:]+$/, "") + "…";
  }

  const block = eyebrowSpace + bodyLines.length * body.lineHeight + gap + attributionHeight;
  const bodyTop = contentTop + (contentHeight - block) / 2 + eyebrowSpace;
  const ruleY = bodyTop + bodyLines.length * body.lineHeight + 0.5 * body.lineHeight;
  return {
    width: W,
    height: H,
    margin,
    textWidth,
    centre,
    contentTop,
    contentHeight,
    footerBaseline,
    eyebrowSpace,
    gap,
    attribution,
    attributionHeight,
    body,
    bodyLines,
    bodyTop,
    ruleY,
  };
}

export function paintShareCard(
  ctx: CardContext,
  content: ShareCardContent,
  theme: ShareTheme,
  formatId: ShareFormatId,
): void {
  const { width: W, height: H } = shareFormats[formatId];
  const accent = cardAccent(content, theme);

  const background = ctx.createLinearGradient(0, 0, W, H);
  background.addColorStop(0, theme.background);
  background.addColorStop(1, theme.backgroundAccent);
  ctx.fillStyle = background;
  ctx.fillRect(0, 0, W, H);

  const glow = ctx.createRadialGradient(0.85 * W, 0.12 * H, 0, 0.85 * W, 0.12 * H, 0.9 * W);
  glow.addColorStop(0, accent);
  glow.addColorStop(1, "rgba(0,0,0,0)");
  const alpha = ctx.globalAlpha;
  ctx.globalAlpha = 0.16;
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, W, H);
  ctx.globalAlpha = alpha;

  ctx.textAlign = "center";
  ctx.textBaseline = "alphabetic";

  const layout = layoutShareCard(ctx, content, formatId);
  const { centre, body, bodyLines, bodyTop, ruleY } = layout;

  if (content.kind === "quote") {
    ctx.font = cardSerifFont(0.2 * W, 700);
    ctx.fillStyle = accent;
    ctx.globalAlpha = 0.22;
    ctx.fillText("“", centre, bodyTop - 0.35 * body.lineHeight);
    ctx.globalAlpha = alpha;
  }

  if (content.eyebrow) {
    ctx.font = cardSansFont(0.026 * W, 700);
    ctx.fillStyle = accent;
    ctx.fillText(spacedCapitals(content.eyebrow), centre, bodyTop - 0.72 * body.lineHeight);
  }

  ctx.font = cardSerifFont(body.size, content.kind === "entity" ? 700 : 600);
  ctx.fillStyle = theme.ink;
  bodyLines.forEach((line, i) => ctx.fillText(line, centre, bodyTop + (i + 1) * body.lineHeight));

  ctx.strokeStyle = accent;
  ctx.lineWidth = Math.max(2, 0.004 * W);
  ctx.beginPath();
  ctx.moveTo(centre - 0.05 * W, ruleY);
  ctx.lineTo(centre + 0.05 * W, ruleY);
  ctx.stroke();

  const attribution = layout.attribution;
  if (attribution) {
    ctx.font = cardSerifFont(attribution.size, 400);
    ctx.fillStyle = theme.inkSoft;
    const top = ruleY + 0.055 * W;
    attribution.lines.forEach((line, i) => ctx.fillText(line, centre, top + (i + 1) * attribution.lineHeight));
  }

  ctx.font = cardSansFont(0.032 * W, 600);
  ctx.fillStyle = theme.inkSoft;
  ctx.fillText(cardFooterText, centre, layout.footerBaseline);
}

const cardFaces = [
  '700 96px "Lora"',
  '600 96px "Lora"',
  '400 48px "Lora"',
  '700 28px "Public Sans"',
  '600 28px "Public Sans"',
];

/** Waits until the faces the card uses are loaded; never fails. */
export async function loadCardFonts(): Promise<void> {
  try {
    const fonts = typeof document !== "undefined" ? document.fonts : undefined;
    if (fonts) await Promise.all(cardFaces.map((face) => fonts.load(face)));
  } catch {
    /* painted with the fallback faces */
  }
}

/** Paints the card scaled to the canvas's width and sets the canvas's height to match. */
export async function renderShareCardPreview(
  canvas: HTMLCanvasElement,
  content: ShareCardContent,
  theme: ShareTheme,
  formatId: ShareFormatId,
): Promise<void> {
  await loadCardFonts();
  const format = shareFormats[formatId];
  const scale = canvas.width / format.width;
  const ctx = canvas.getContext("2d");
  if (!ctx) return;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  canvas.height = Math.round(format.height * scale);
  ctx.setTransform(scale, 0, 0, scale, 0, 0);
  paintShareCard(ctx, content, theme, formatId);
}
