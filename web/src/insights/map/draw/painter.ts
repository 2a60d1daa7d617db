// The connection map's canvas picture, without React: a scene's lines,
// discs, pills and names painted on tiles of canvas in small steps, in the
// look the stylesheet gives the drawing's probe elements. The co-mention
// (and chapter) lines are solid and finer than the dotted SVG ones: dots
// cost the painter a thousand times a plain line, and tens of thousands of
// them would take minutes.

import { mapHeight, mapWidth } from "../layout/layout";

interface Stroke {
  style: string;
  width: number;
  dash: number[];
  cap: CanvasLineCap;
  /** At most one canvas pixel wide, whatever the resolution: the painter's fast road for thin lines. */
  hairline?: boolean;
}

/** The stroke the stylesheet gives a probe element. */
function strokeOf(probe: Element | null): Stroke {
  const css = probe ? getComputedStyle(probe) : null;
  const width = parseFloat(css?.strokeWidth ?? "") || 1;
  const dash =
    (css?.strokeDasharray ?? "none") === "none"
      ? []
      : css!.strokeDasharray
          .split(/[\s,]+/)
          .map((v) => parseFloat(v))
          .filter((v) => v >= 0);
  return {
    style: css?.stroke && css.stroke !== "none" ? css.stroke : "#888",
    width,
    dash,
    cap: (css?.strokeLinecap as CanvasLineCap) || "butt",
  };
}

/** The fill the stylesheet gives a probe element. */
const fillOf = (probe: Element | null, fallback: string) => {
  const fill = probe ? getComputedStyle(probe).fill : "";
  return fill && fill !== "none" ? fill : fallback;
};

/** The font of a probe text, as the canvas takes it. */
const fontOf = (probe: Element | null) => {
  const css = probe ? getComputedStyle(probe) : null;
  return css ? `${css.fontWeight} ${css.fontSize} ${css.fontFamily}` : "10px sans-serif";
};

export interface ViewBox {
  /** The drawing's box in screen pixels. */
  width: number;
  height: number;
}

/** Where map point (0, 0) lands and how many screen pixels a map unit takes, for the SVG's fitted, centred view box. */
export function fitted(box: ViewBox) {
  const scale = Math.min(box.width / mapWidth, box.height / mapHeight) || 1;
  return { scale, x: (box.width - mapWidth * scale) / 2, y: (box.height - mapHeight * scale) / 2 };
}

/** Largest picture painted, in pixels. */
const canvasPixelBudget = 3_000_000;
/** Longest side of a canvas. */
const maxCanvasSide = 16384;

/** Canvas pixels per map unit for a picture of w × h map units: `wanted`, within the budget and the longest side. */
export const pictureResolution = (wanted: number, w: number, h: number) =>
  Math.min(wanted, Math.sqrt(canvasPixelBudget / (w * h)), maxCanvasSide / w, maxCanvasSide / h);

/** Where a painted picture lies. */
export interface Painted {
  /** Map point at the canvas's top-left corner, and canvas pixels per map unit. */
  x: number;
  y: number;
  resolution: number;
}

/** An entry disc on the canvas: node `at` of the scene's points. */
export interface CanvasDisc {
  at: number;
  r: number;
  colour: string;
  loose: boolean;
  selected: boolean;
}

/** A chapter pill on the canvas. */
export interface CanvasPill {
  at: number;
  w: number;
  h: number;
  label: string;
}

/** An entry's name below its disc, its baseline `dy` below the centre. */
export interface CanvasName {
  at: number;
  text: string;
  dy: number;
}

/**
 * What the canvas shows, in the map space: node i at (points[2i],
 * points[2i+1]); lines join pairs of nodes; nodes marked in `skip` (being
 * dragged, drawn as SVG meanwhile) and their lines are left out.
 */
export interface CanvasScene {
  points: Float64Array;
  mentions: Int32Array;
  relations: Int32Array;
  skip: Uint8Array | null;
  discs: readonly CanvasDisc[] | null;
  pills: readonly CanvasPill[] | null;
  names: readonly CanvasName[] | null;
}

/** Side of the square tiles a picture is painted in, in canvas pixels. */
export const tileSide = 512;

/** The look the stylesheet gives the probes' lines, rings, pills and names. */
export function lookOf(probes: Element | null): Look {
  const probe = (name: string) => probes?.querySelector(`[data-probe="${name}"]`) ?? null;
  const accent = fillOf(probe("accent"), "#888");
  return {
    mention: { ...strokeOf(probe("mention")), hairline: true },
    relation: strokeOf(probe("relation")),
    loose: strokeOf(probe("loose")),
    selected: strokeOf(probe("selected")),
    pill: { fill: fillOf(probe("pill"), "#fff"), stroke: strokeOf(probe("pill")) },
    pillLabel: { font: fontOf(probe("pill-label")), fill: fillOf(probe("pill-label"), "#000") },
    name: { font: fontOf(probe("name")), fill: fillOf(probe("name"), "#000"), stroke: strokeOf(probe("name")) },
    colour: (c: string) => (c.startsWith("var(") ? accent : c),
  };
}

export interface Look {
  mention: Stroke;
  relation: Stroke;
  loose: Stroke;
  selected: Stroke;
  pill: { fill: string; stroke: Stroke };
  pillLabel: { font: string; fill: string };
  name: { font: string; fill: string; stroke: Stroke };
  colour(c: string): string;
}

const applyStroke = (ctx: CanvasRenderingContext2D, stroke: Stroke) => {
  ctx.strokeStyle = stroke.style;
  // The width in canvas pixels is the width times the transform's scale.
  ctx.lineWidth = stroke.hairline ? Math.min(stroke.width, 1 / ctx.getTransform().a) : stroke.width;
  ctx.lineCap = stroke.cap;
  ctx.setLineDash(stroke.dash);
};

/** Lines stroked per path (thin ones, and wider ones), and nodes per step, between the checks of the time. */
const hairlinesPerPath = 100;
const linesPerPath = 16;
const nodesPerStep = 100;

/** Items looked at per step while a scene is prepared. */
const itemsPerStep = 2000;

/** A context for measuring names, made once. */
let measurer: CanvasRenderingContext2D | null | undefined;

/** The width of texts in a canvas font. */
export type TextWidths = (font: string) => (text: string) => number;

const canvasTextWidths: TextWidths = (font) => {
  measurer ??= document.createElement("canvas").getContext("2d");
  if (measurer) measurer.font = font;
  return (text) => measurer?.measureText(text).width ?? 0;
};

/** What one tile paints: the lines (places in the scene's line lists) and the items that reach into it. */
interface TileContent {
  mentions: number[];
  relations: number[];
  discs: CanvasDisc[];
  pills: CanvasPill[];
  names: CanvasName[];
}

/**
 * A scene's picture in small steps: first its lines' ends and the box of
 * everything painted, then which items reach into which tile of the
 * picture (yielding "prepared" now and then), then the painting, tile after
 * tile, each on a canvas that `take` gives (yielding that canvas's context
 * after each piece). `resolutionFor` gives the canvas pixels per map unit
 * for a box of w × h map units; `textWidths` measures the names. Answers
 * where the picture lies, or null when there is nothing.
 */
export function* sceneSteps(
  scene: CanvasScene,
  lookNow: () => Look,
  take: (column: number, row: number) => CanvasRenderingContext2D | null,
  resolutionFor: (w: number, h: number) => number,
  textWidths: TextWidths = canvasTextWidths,
): Generator<"prepared" | CanvasRenderingContext2D, Painted | null, void> {
  const { points, skip, discs, pills, names } = scene;
  const look = lookNow();
  const shown = (i: number) => !skip || !skip[i];
  const lines: number[][] = [];
  for (const ends of [scene.mentions, scene.relations]) {
    const out: number[] = [];
    for (let k = 0; k < ends.length; k += 2) {
      const a = ends[k];
      const b = ends[k + 1];
      if (shown(a) && shown(b)) out.push(points[2 * a], points[2 * a + 1], points[2 * b], points[2 * b + 1]);
      if (k % (2 * itemsPerStep) === 0) yield "prepared";
    }
    lines.push(out);
  }
  const [mentions, relations] = lines;
  const shownDiscs = (discs ?? []).filter((d) => shown(d.at));
  const shownPills = (pills ?? []).filter((p) => shown(p.at));
  const shownNames = (names ?? []).filter((n) => shown(n.at));

  // How far each item reaches around its point, in map units: the box of the picture, and later of each item's tiles.
  const lineReach = 4;
  const discReach = (d: CanvasDisc) => d.r + 12;
  const pillReach = (p: CanvasPill): [number, number] => [p.w / 2 + 2, p.h / 2 + 2];
  const nameReach: number[] = [];
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  const grow = (x: number, y: number, dx: number, dy: number) => {
    if (x - dx < x0) x0 = x - dx;
    if (x + dx > x1) x1 = x + dx;
    if (y - dy < y0) y0 = y - dy;
    if (y + dy > y1) y1 = y + dy;
  };
  for (const segments of lines) {
    for (let i = 0; i < segments.length; i += 2) {
      grow(segments[i], segments[i + 1], lineReach, lineReach);
      if (i % (2 * itemsPerStep) === 0) yield "prepared";
    }
  }
  for (const d of shownDiscs) grow(points[2 * d.at], points[2 * d.at + 1], discReach(d), discReach(d));
  for (const p of shownPills) grow(points[2 * p.at], points[2 * p.at + 1], ...pillReach(p));
  yield "prepared";
  if (shownNames.length) {
    const width = textWidths(look.name.font);
    for (let k = 0; k < shownNames.length; k++) {
      const n = shownNames[k];
      nameReach.push(width(n.text) / 2 + 4);
      grow(points[2 * n.at], points[2 * n.at + 1] + n.dy, nameReach[k], 14);
      if (k % 200 === 199) yield "prepared";
    }
  }
  if (!(x0 <= x1 && y0 <= y1)) return null;
  const resolution = resolutionFor(x1 - x0, y1 - y0);
  const columns = Math.max(1, Math.ceil(((x1 - x0) * resolution) / tileSide));
  const rows = Math.max(1, Math.ceil(((y1 - y0) * resolution) / tileSide));

  // The tiles each item reaches into: those its box overlaps.
  const span = tileSide / resolution;
  const tiles: TileContent[] = Array.from({ length: columns * rows }, () => ({
    mentions: [],
    relations: [],
    discs: [],
    pills: [],
    names: [],
  }));
  const place = (left: number, top: number, right: number, bottom: number, put: (tile: TileContent) => void) => {
    const c0 = Math.max(0, Math.floor((left - x0) / span));
    const c1 = Math.min(columns - 1, Math.floor((right - x0) / span));
    const r0 = Math.max(0, Math.floor((top - y0) / span));
    const r1 = Math.min(rows - 1, Math.floor((bottom - y0) / span));
    for (let r = r0; r <= r1; r++) for (let c = c0; c <= c1; c++) put(tiles[r * columns + c]);
  };
  for (const [segments, list] of [
    [mentions, "mentions"],
    [relations, "relations"],
  ] as const) {
    for (let i = 0; i < segments.length; i += 4) {
      const [ax, ay, bx, by] = [segments[i], segments[i + 1], segments[i + 2], segments[i + 3]];
      place(
        Math.min(ax, bx) - lineReach,
        Math.min(ay, by) - lineReach,
        Math.max(ax, bx) + lineReach,
        Math.max(ay, by) + lineReach,
        (t) => t[list].push(i),
      );
      if (i % (4 * itemsPerStep) === 0) yield "prepared";
    }
  }
  for (const d of shownDiscs) {
    const [x, y, e] = [points[2 * d.at], points[2 * d.at + 1], discReach(d)];
    place(x - e, y - e, x + e, y + e, (t) => t.discs.push(d));
  }
  for (const p of shownPills) {
    const [x, y, [ex, ey]] = [points[2 * p.at], points[2 * p.at + 1], pillReach(p)];
    place(x - ex, y - ey, x + ex, y + ey, (t) => t.pills.push(p));
  }
  shownNames.forEach((n, k) => {
    const [x, y] = [points[2 * n.at], points[2 * n.at + 1] + n.dy];
    place(x - nameReach[k], y - 14, x + nameReach[k], y + 14, (t) => t.names.push(n));
  });
  yield "prepared";

  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < columns; column++) {
      const content = tiles[row * columns + column];
      if (
        content.mentions.length +
          content.relations.length +
          content.discs.length +
          content.pills.length +
          content.names.length ===
        0
      )
        continue;
      const ctx = take(column, row);
      if (!ctx) continue;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, tileSide, tileSide);
      ctx.setTransform(
        resolution,
        0,
        0,
        resolution,
        -x0 * resolution - column * tileSide,
        -y0 * resolution - row * tileSide,
      );
      for (const _ of paintSteps(ctx, { points, mentions, relations, content, look })) yield ctx;
    }
  }
  return { x: x0, y: y0, resolution };
}

/**
 * The painting of a tile in small steps, in the drawing's order: dotted
 * lines, solid lines, then per node its rings and disc (pills before
 * discs), then the labels.
 */
function* paintSteps(
  ctx: CanvasRenderingContext2D,
  scene: {
    points: Float64Array;
    /** Every line's ends, four numbers a line; the tile's content names lines by their place here. */
    mentions: number[];
    relations: number[];
    content: TileContent;
    look: Look;
  },
): Generator<void, void, void> {
  const { points, content, look } = scene;
  for (const [lines, which, stroke] of [
    [scene.mentions, content.mentions, look.mention],
    [scene.relations, content.relations, look.relation],
  ] as const) {
    const perPath = stroke.hairline ? hairlinesPerPath : linesPerPath;
    for (let from = 0; from < which.length; from += perPath) {
      applyStroke(ctx, stroke);
      // A few lines per path: one stroke of many is quicker than a stroke per line, and a path of
      // thousands, crossing each other, is slower again to fill.
      ctx.beginPath();
      const to = Math.min(which.length, from + perPath);
      for (let k = from; k < to; k++) {
        const i = which[k];
        ctx.moveTo(lines[i], lines[i + 1]);
        ctx.lineTo(lines[i + 2], lines[i + 3]);
      }
      ctx.stroke();
      yield;
    }
  }
  const { pills, discs, names } = content;
  for (let from = 0; from < pills.length; from += nodesPerStep) {
    ctx.fillStyle = look.pill.fill;
    applyStroke(ctx, look.pill.stroke);
    ctx.beginPath();
    for (const p of pills.slice(from, from + nodesPerStep)) {
      const x = points[2 * p.at] - p.w / 2;
      const y = points[2 * p.at + 1] - p.h / 2;
      ctx.roundRect(x, y, p.w, p.h, 5);
    }
    ctx.fill();
    ctx.stroke();
    yield;
  }
  for (let from = 0; from < discs.length; from += nodesPerStep) {
    for (const d of discs.slice(from, from + nodesPerStep)) {
      const x = points[2 * d.at];
      const y = points[2 * d.at + 1];
      for (const [on, radius, stroke] of [
        [d.loose, d.r + 10, look.loose],
        [d.selected, d.r + 7, look.selected],
      ] as const) {
        if (!on) continue;
        applyStroke(ctx, stroke);
        ctx.beginPath();
        ctx.arc(x, y, radius, 0, 2 * Math.PI);
        ctx.stroke();
      }
      ctx.fillStyle = look.colour(d.colour);
      ctx.beginPath();
      ctx.arc(x, y, d.r, 0, 2 * Math.PI);
      ctx.fill();
    }
    yield;
  }
  ctx.textAlign = "center";
  ctx.textBaseline = "alphabetic";
  ctx.setLineDash([]);
  ctx.font = look.pillLabel.font;
  ctx.fillStyle = look.pillLabel.fill;
  for (let from = 0; from < pills.length; from += nodesPerStep) {
    for (const p of pills.slice(from, from + nodesPerStep))
      ctx.fillText(p.label, points[2 * p.at], points[2 * p.at + 1] + 3);
    yield;
  }
  ctx.font = look.name.font;
  ctx.lineJoin = "round";
  for (let from = 0; from < names.length; from += nodesPerStep) {
    // The halo beneath the letters, as the stylesheet paints the stroke first.
    applyStroke(ctx, look.name.stroke);
    ctx.fillStyle = look.name.fill;
    for (const n of names.slice(from, from + nodesPerStep)) {
      const x = points[2 * n.at];
      const y = points[2 * n.at + 1] + n.dy;
      ctx.strokeText(n.text, x, y);
      ctx.fillText(n.text, x, y);
    }
    yield;
  }
}
