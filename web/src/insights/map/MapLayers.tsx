// The drawn layers of the connection map, each redrawn only when what it
// shows changes: panning and zooming move the one group that holds them.
// Lines are SVG while they are few; many lines go on a canvas beneath the
// drawing, painted once per layout and moved with the same transform. There
// the co-mention (and chapter) lines are solid and finer than the dotted SVG
// ones: dots cost the painter a thousand times a plain line, and tens of
// thousands of them would take minutes.

import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { ChapterLayout } from "./layout/chapterLayout";
import type { CoMention, GraphRelation } from "./graph/graph";
import { mapHeight, mapWidth, type LaidOutNode } from "./layout/layout";
import type { Point } from "./useMapDrag";

export type Edge = Pick<CoMention, "sourceId" | "targetId">;

/** Above this many lines in all, both line layers go on the canvas. */
export const canvasLineThreshold = 600;
/** Above this many entries, the entries go on the canvas too (with their lines). */
export const canvasNodeThreshold = 600;

export const entityNodeKey = (id: string) => `e:${id}`;
export const chapterNodeKey = (id: string) => `c:${id}`;

/** The point `fraction` of the way from a to b. */
const along = (a: Point, b: Point, fraction: number): Point => ({ x: a.x + (b.x - a.x) * fraction, y: a.y + (b.y - a.y) * fraction });

const Line = memo(function Line({ a, b }: { a: Point; b: Point }) {
  return <line x1={a.x} y1={a.y} x2={b.x} y2={b.y} />;
});

/** One SVG line per edge whose two ends are placed. */
export const EdgeLines = memo(function EdgeLines({ className, edges, at }: { className: string; edges: readonly Edge[]; at: ReadonlyMap<string, Point> }) {
  return (
    <g className={className}>
      {edges.map((e, i) => {
        const a = at.get(e.sourceId);
        const b = at.get(e.targetId);
        return a && b ? <Line key={i} a={a} b={b} /> : null;
      })}
    </g>
  );
});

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
  const dash = (css?.strokeDasharray ?? "none") === "none" ? [] : css!.strokeDasharray.split(/[\s,]+/).map((v) => parseFloat(v)).filter((v) => v >= 0);
  return { style: css?.stroke && css.stroke !== "none" ? css.stroke : "#888", width, dash, cap: (css?.strokeLinecap as CanvasLineCap) || "butt" };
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
/** How long one frame's share of painting may take. */
const paintSliceMs = 8;

interface Painted {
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
/** Tiles put on screen per frame once a picture is whole. */
const tilesPerFrame = 3;

/** A painted tile: its place in the picture's grid of tiles. */
interface Tile {
  canvas: HTMLCanvasElement;
  column: number;
  row: number;
}

/**
 * The lines (and, for many entries, the discs, pills and names) on a layer
 * of canvas tiles under the drawing. It is painted when its scene or the
 * drawing's size changes, a frame's share at a time, so that no frame waits
 * for thousands of lines; `onPainting` tells whether painting is under way.
 * Each tile is painted off the page and, once the picture is whole, the
 * tiles go on screen a few a frame in place of the last picture's: no frame
 * makes, copies or hands the compositor a whole picture. Pan and zoom only
 * move the layer. The tiles' canvases are kept for the next pictures while
 * the page is open, with or without a scene.
 */
export const CanvasLayer = memo(function CanvasLayer({
  scene,
  box,
  pan,
  zoom,
  onPainting,
}: {
  scene: CanvasScene | null;
  box: ViewBox;
  pan: Point;
  zoom: number;
  onPainting(busy: boolean): void;
}) {
  const layer = useRef<HTMLDivElement>(null);
  const probes = useRef<SVGSVGElement>(null);
  const [painted, setPainted] = useState<Painted | null>(null);
  const fit = fitted(box);

  // Canvases not on screen, made one at a time as a picture needs them (a new buffer costs more than its
  // painting on a busy machine), and the tiles on screen.
  const spare = useRef<HTMLCanvasElement[]>([]);
  const onScreen = useRef<Tile[]>([]);

  useLayoutEffect(() => {
    const element = layer.current;
    if (!element) return;
    const putAway = () => {
      for (const tile of onScreen.current) {
        tile.canvas.remove();
        spare.current.push(tile.canvas);
      }
      onScreen.current = [];
    };
    if (!scene) {
      putAway();
      setPainted(null);
      onPainting(false);
      return;
    }
    const painting: Tile[] = [];
    // The one list of spare canvases, for the clean-up below.
    const spares = spare.current;
    const take = (column: number, row: number) => {
      let canvas = spare.current.pop();
      if (!canvas) {
        canvas = document.createElement("canvas");
        canvas.width = canvas.height = tileSide;
      }
      // A canvas kept for reading back is painted in software; a read of one pixel after each step makes the
      // painter do the step's work at once (it would otherwise keep it all for the first showing), so the time
      // each frame's share takes is the time it really costs.
      const ctx = canvas.getContext("2d", { willReadFrequently: true });
      if (ctx) painting.push({ canvas, column, row });
      else spare.current.push(canvas);
      return ctx;
    };
    // Sharp at the fitted size and somewhat beyond, within the budget.
    const wanted = fit.scale * (window.devicePixelRatio || 1) * 1.5;
    // The stylesheet's look is read at the first step, with the rest of that frame's style work.
    const steps = sceneSteps(scene, () => lookOf(probes.current), take, (w, h) =>
      Math.min(wanted, Math.sqrt(canvasPixelBudget / (w * h)), maxCanvasSide / w, maxCanvasSide / h),
    );
    let frame = 0;
    // The finished tiles go on screen a few a frame, the last picture's taken off with the first of them.
    const show = (picture: Painted | null, next: number) => {
      if (next === 0) putAway();
      if (!picture) {
        for (const tile of painting.splice(0)) spare.current.push(tile.canvas);
        setPainted(null);
        onPainting(false);
        return;
      }
      for (const tile of painting.slice(next, next + tilesPerFrame)) {
        tile.canvas.style.left = `${tile.column * tileSide}px`;
        tile.canvas.style.top = `${tile.row * tileSide}px`;
        element.append(tile.canvas);
        onScreen.current.push(tile);
      }
      if (next === 0) setPainted(picture);
      if (next + tilesPerFrame < painting.length) frame = requestAnimationFrame(() => show(picture, next + tilesPerFrame));
      else onPainting(false);
    };
    // A share a frame; until the picture is whole the screen keeps the last one.
    const paint = () => {
      const until = performance.now() + paintSliceMs;
      while (performance.now() < until) {
        const step = steps.next();
        if (step.done) return show(step.value, 0);
        if (step.value !== "prepared") step.value.getImageData(0, 0, 1, 1);
      }
      frame = requestAnimationFrame(paint);
    };
    // The first share in the next frame too: this one already has the page's new elements to lay out.
    onPainting(true);
    frame = requestAnimationFrame(paint);
    return () => {
      cancelAnimationFrame(frame);
      // Tiles painted but not yet shown go back with the spare ones.
      const shown = new Set(onScreen.current.map((t) => t.canvas));
      for (const tile of painting) if (!shown.has(tile.canvas)) spares.push(tile.canvas);
    };
    // The fitted scale matters only through the resolution; a resize repaints.
  }, [scene, fit.scale, onPainting]);

  const placed = painted && {
    transform: `translate(${fit.x + fit.scale * (pan.x + zoom * painted.x)}px, ${fit.y + fit.scale * (pan.y + zoom * painted.y)}px) scale(${(fit.scale * zoom) / painted.resolution})`,
  };
  return (
    <>
      <div
        ref={layer}
        className="map-lines"
        aria-hidden="true"
        data-lines={scene ? (scene.mentions.length + scene.relations.length) / 2 : undefined}
        data-nodes={scene ? (scene.discs?.length ?? 0) + (scene.pills?.length ?? 0) : undefined}
        data-painted={painted ? `${painted.x} ${painted.y} ${painted.resolution}` : undefined}
        style={placed ?? { visibility: "hidden" }}
      />
      {scene && (
        <svg className="map-probes" aria-hidden="true" ref={probes}>
          <g className="map-mentions map-many">
            <line data-probe="mention" />
          </g>
          <g className="map-relations">
            <line data-probe="relation" />
          </g>
          <circle className="map-loose" data-probe="loose" />
          <circle className="map-selected" data-probe="selected" />
          <circle data-probe="accent" style={{ fill: "var(--color-accent)" }} />
          <rect className="map-chapter" data-probe="pill" />
          <text className="map-chapter-label" data-probe="pill-label" />
          <text className="map-node-label outside" data-probe="name" />
        </svg>
      )}
    </>
  );
});

/** The look the stylesheet gives the probes' lines, rings, pills and names. */
function lookOf(probes: Element | null): Look {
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

interface Look {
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
 * for a box of w × h map units. Answers where the picture lies, or null
 * when there is nothing.
 */
function* sceneSteps(
  scene: CanvasScene,
  lookNow: () => Look,
  take: (column: number, row: number) => CanvasRenderingContext2D | null,
  resolutionFor: (w: number, h: number) => number,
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
    measurer ??= document.createElement("canvas").getContext("2d");
    if (measurer) measurer.font = look.name.font;
    for (let k = 0; k < shownNames.length; k++) {
      const n = shownNames[k];
      nameReach.push((measurer?.measureText(n.text).width ?? 0) / 2 + 4);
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
  const tiles: TileContent[] = Array.from({ length: columns * rows }, () => ({ mentions: [], relations: [], discs: [], pills: [], names: [] }));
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
      place(Math.min(ax, bx) - lineReach, Math.min(ay, by) - lineReach, Math.max(ax, bx) + lineReach, Math.max(ay, by) + lineReach, (t) => t[list].push(i));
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
      if (content.mentions.length + content.relations.length + content.discs.length + content.pills.length + content.names.length === 0) continue;
      const ctx = take(column, row);
      if (!ctx) continue;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, tileSide, tileSide);
      ctx.setTransform(resolution, 0, 0, resolution, -x0 * resolution - column * tileSide, -y0 * resolution - row * tileSide);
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
    for (const p of pills.slice(from, from + nodesPerStep)) ctx.fillText(p.label, points[2 * p.at], points[2 * p.at + 1] + 3);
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

/** The drawing's size in screen pixels, following resizes. */
export function useBoxSize(element: React.RefObject<Element | null>): ViewBox {
  const [box, setBox] = useState<ViewBox>({ width: mapWidth, height: mapHeight });
  useEffect(() => {
    const target = element.current;
    if (!target) return;
    const measure = () => {
      const { width, height } = target.getBoundingClientRect();
      setBox((b) => (b.width === width && b.height === height ? b : { width, height }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(target);
    return () => observer.disconnect();
  }, [element]);
  return box;
}

/** Entries drawn per frame while a large layout is put on screen. */
export const nodesPerFrame = 200;

/**
 * How many items of `list` to draw: all of a short list, and for a long one
 * a first part that grows by `nodesPerFrame` each frame, so that no frame
 * waits for thousands of new elements. Starts again for each new list.
 */
export function useRevealed(list: readonly unknown[]): number {
  const [revealed, setRevealed] = useState<{ list: readonly unknown[]; count: number }>({ list, count: nodesPerFrame });
  const count = revealed.list === list ? revealed.count : nodesPerFrame;
  useEffect(() => {
    if (count >= list.length) return;
    const frame = requestAnimationFrame(() => setRevealed({ list, count: count + nodesPerFrame }));
    return () => cancelAnimationFrame(frame);
  }, [list, count]);
  return Math.min(count, list.length);
}

export interface NodeHandlers {
  press(event: PointerEvent<Element>, key: string): void;
  click(id: string, key: string): void;
  keys(event: KeyboardEvent<Element>, id: string): void;
}

const EntityNode = memo(function EntityNode({
  node,
  label,
  colour,
  loose,
  selected,
  hollow,
  on,
  onFocusChange,
}: {
  node: LaidOutNode;
  label: string;
  colour: string;
  loose: boolean;
  selected: boolean;
  /** Painted on the canvas: only its outline while it has keyboard focus is drawn here. */
  hollow: boolean;
  on: NodeHandlers;
  onFocusChange?(id: string | null): void;
}) {
  const key = entityNodeKey(node.entityId);
  return (
    <g
      className="map-node"
      transform={`translate(${node.x} ${node.y})`}
      tabIndex={0}
      role="button"
      aria-label={label}
      data-entity-id={node.entityId}
      onPointerDown={(e) => on.press(e, key)}
      onClick={() => on.click(node.entityId, key)}
      onKeyDown={(e) => on.keys(e, node.entityId)}
      onFocus={onFocusChange && (() => onFocusChange(node.entityId))}
      onBlur={onFocusChange && (() => onFocusChange(null))}
    >
      {hollow ? (
        <circle className="map-hit" r={node.r} />
      ) : (
        <>
          {loose && <circle className="map-loose" r={node.r + 10} />}
          {selected && <circle className="map-selected" r={node.r + 7} />}
          <circle r={node.r} style={{ fill: colour }} />
        </>
      )}
    </g>
  );
});

/** The entry discs of the focus and world views. */
export const EntityNodes = memo(function EntityNodes({
  nodes,
  labelOf,
  colourOf,
  looseEnds,
  selectedId,
  on,
  limit = Infinity,
  drawnHere = null,
  onFocusChange,
}: {
  nodes: readonly LaidOutNode[];
  /** Told which stand-in has the keyboard focus, if any (so that it stays while out of view). */
  onFocusChange?(id: string | null): void;
  /**
   * While the entries are painted on the canvas, those drawn here all the
   * same (the ones being dragged); the others are only focusable, labelled
   * stand-ins.
   */
  drawnHere?: ReadonlySet<string> | null;
  /** How many of the nodes to draw (the first ones). */
  limit?: number;
  labelOf(node: LaidOutNode): string;
  colourOf(categoryId: string): string;
  looseEnds: ReadonlySet<string>;
  selectedId: string | null;
  on: NodeHandlers;
}) {
  return (
    <g className="map-nodes">
      {(limit < nodes.length ? nodes.slice(0, limit) : nodes).map((n) => (
        <EntityNode
          key={n.entityId}
          node={n}
          label={labelOf(n)}
          colour={colourOf(n.categoryId)}
          loose={looseEnds.has(n.entityId)}
          selected={n.entityId === selectedId}
          hollow={drawnHere !== null && !drawnHere.has(n.entityId)}
          on={on}
          onFocusChange={onFocusChange}
        />
      ))}
    </g>
  );
});

/** Focus mode's relationship labels and entry names. */
export const FocusLabels = memo(function FocusLabels({
  relations,
  nodes,
  at,
}: {
  relations: readonly GraphRelation[];
  nodes: readonly LaidOutNode[];
  at: ReadonlyMap<string, Point>;
}) {
  return (
    <g className="map-labels">
      {relations.map((r, i) => {
        const a = at.get(r.sourceId);
        const b = at.get(r.targetId);
        if (!a || !b) return null;
        const near = along(a, b, 0.28);
        const far = along(a, b, 0.72);
        return (
          <g key={i}>
            <text className="map-relation-label" x={near.x} y={near.y} textAnchor="middle">
              {r.sourceLabel}
            </text>
            {r.targetLabel !== undefined && r.targetLabel !== "" && (
              <text className="map-relation-label" x={far.x} y={far.y} textAnchor="middle">
                {r.targetLabel}
              </text>
            )}
          </g>
        );
      })}
      {nodes.map((n) => (
        <text
          key={n.entityId}
          className="map-node-label"
          x={n.x}
          y={n.y + (n.r > 22 ? 4 : 3)}
          textAnchor="middle"
          style={{ fontSize: `${Math.min(12, Math.max(9, n.r * 0.4))}px` }}
        >
          {n.name}
        </text>
      ))}
    </g>
  );
});

/** Chapters mode: pills and discs, then their labels (the links are drawn as a line layer). */
export const ChapterLayers = memo(function ChapterLayers({
  layout,
  chapterTitle,
  nodeLabel,
  colourOf,
  on,
  limit = Infinity,
}: {
  layout: ChapterLayout;
  /** How many of the entries to draw (the first ones); every pill is drawn. */
  limit?: number;
  chapterTitle(title: string, entries: number): string;
  nodeLabel(node: LaidOutNode): string;
  colourOf(categoryId: string): string;
  on: NodeHandlers;
}) {
  const entities = limit < layout.entities.length ? layout.entities.slice(0, limit) : layout.entities;
  return (
    <>
      <g className="map-nodes">
        {layout.chapters.map((c) => (
          <rect
            key={c.chapterId}
            className="map-chapter"
            x={c.x - c.w / 2}
            y={c.y - c.h / 2}
            width={c.w}
            height={c.h}
            rx={5}
            onPointerDown={(e) => on.press(e, chapterNodeKey(c.chapterId))}
          >
            <title>{chapterTitle(c.title, c.entityCount)}</title>
          </rect>
        ))}
        {entities.map((e) => (
          <circle
            key={e.entityId}
            className="map-node"
            cx={e.x}
            cy={e.y}
            r={e.r}
            style={{ fill: colourOf(e.categoryId) }}
            onPointerDown={(event) => on.press(event, entityNodeKey(e.entityId))}
            onClick={() => on.click(e.entityId, entityNodeKey(e.entityId))}
          >
            <title>{nodeLabel(e)}</title>
          </circle>
        ))}
      </g>
      <g className="map-labels">
        {layout.chapters.map((c) => (
          <text key={c.chapterId} className="map-chapter-label" x={c.x} y={c.y + 3} textAnchor="middle">
            {c.label}
          </text>
        ))}
        {entities.map((e) => (
          <text key={e.entityId} className="map-node-label outside" x={e.x} y={e.y + e.r + 12} textAnchor="middle">
            {e.name}
          </text>
        ))}
      </g>
    </>
  );
});
