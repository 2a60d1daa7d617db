// The drawn layers of the connection map, each redrawn only when what it
// shows changes: panning and zooming move the one group that holds them.
// Lines are SVG while they are few; many lines go on a canvas beneath the
// drawing, painted once per layout and moved with the same transform. There
// the co-mention (and chapter) lines are solid and finer than the dotted SVG
// ones: dots cost the painter a thousand times a plain line, and tens of
// thousands of them would take minutes.

import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { ChapterLayout } from "./chapterLayout";
import type { CoMention, GraphRelation } from "./graph";
import { mapHeight, mapWidth, type LaidOutNode } from "./layout";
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

/**
 * The lines (and, for many entries, the discs, pills and names) on one
 * canvas under the drawing. It is painted when its scene or the drawing's
 * size changes, a frame's share at a time, so that no frame waits for
 * thousands of lines; `onPainting` tells whether painting is under way.
 * Pan and zoom only move it. Without a scene it shows nothing but keeps its
 * canvases, so that the next scene is painted into buffers already made.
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
  const canvas = useRef<HTMLCanvasElement>(null);
  const probes = useRef<SVGSVGElement>(null);
  const [painted, setPainted] = useState<Painted | null>(null);
  const fit = fitted(box);

  // The canvas the steps paint, off the page: the one on screen takes the finished picture in one copy, where
  // it would otherwise be handed to the compositor again after every frame's share. Both only ever grow, and
  // live as long as the page: a new buffer costs more than the painting itself on a busy machine.
  const work = useRef<HTMLCanvasElement | null>(null);

  useLayoutEffect(() => {
    const element = canvas.current;
    if (!scene) {
      setPainted(null);
      onPainting(false);
      return;
    }
    work.current ??= document.createElement("canvas");
    const offscreen = work.current;
    // A canvas kept for reading back is painted in software; a read of one pixel after each step makes the painter
    // do the step's work at once (it would otherwise keep it all for the copy), so the time each frame's share
    // takes is the time it really costs.
    const ctx = offscreen.getContext("2d", { willReadFrequently: true });
    if (!element || !ctx) return;
    // Sharp at the fitted size and somewhat beyond, within the budget.
    const wanted = fit.scale * (window.devicePixelRatio || 1) * 1.5;
    // The stylesheet's look is read at the first step, with the rest of that frame's style work.
    const steps = sceneSteps(ctx, scene, () => lookOf(probes.current), (w, h) => {
      const resolution = Math.min(wanted, Math.sqrt(canvasPixelBudget / (w * h)), maxCanvasSide / w, maxCanvasSide / h);
      const width = Math.max(1, Math.ceil(w * resolution));
      const height = Math.max(1, Math.ceil(h * resolution));
      grow(offscreen, width, height);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, width, height);
      return { width, height, resolution };
    });
    const show = (picture: { x: number; y: number; width: number; height: number; resolution: number } | null) => {
      const shown = element.getContext("2d");
      if (!picture || !shown) {
        setPainted(null);
        return;
      }
      grow(element, picture.width, picture.height);
      shown.clearRect(0, 0, element.width, element.height);
      shown.drawImage(offscreen, 0, 0, picture.width, picture.height, 0, 0, picture.width, picture.height);
      setPainted({ x: picture.x, y: picture.y, resolution: picture.resolution });
    };
    // A share a frame; until the picture is whole the screen keeps the last one.
    let frame = 0;
    const paint = () => {
      const until = performance.now() + paintSliceMs;
      while (performance.now() < until) {
        const step = steps.next();
        if (step.done) {
          show(step.value);
          onPainting(false);
          return;
        }
        if (step.value === "painted") ctx.getImageData(0, 0, 1, 1);
      }
      frame = requestAnimationFrame(paint);
    };
    // The first share in the next frame too: this one already has the page's new elements to lay out.
    onPainting(true);
    frame = requestAnimationFrame(paint);
    return () => cancelAnimationFrame(frame);
    // The fitted scale matters only through the resolution; a resize repaints.
  }, [scene, fit.scale, onPainting]);

  const placed = painted && {
    transform: `translate(${fit.x + fit.scale * (pan.x + zoom * painted.x)}px, ${fit.y + fit.scale * (pan.y + zoom * painted.y)}px) scale(${(fit.scale * zoom) / painted.resolution})`,
  };
  return (
    <>
      <canvas
        ref={canvas}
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

/** Room a canvas takes beyond the picture that made it grow, so that the next pictures of about that size fit too. */
const growthRoom = 1.25;

/**
 * Makes a canvas at least `width` × `height` pixels. A canvas never
 * shrinks, and grows with room to spare, so its buffer is made again only
 * now and then.
 */
function grow(canvas: { width: number; height: number }, width: number, height: number) {
  if (canvas.width >= width && canvas.height >= height) return;
  const room = (have: number, need: number) => (have >= need ? have : Math.min(maxCanvasSide, Math.max(have, Math.ceil(need * growthRoom))));
  const w = room(canvas.width, width);
  const h = room(canvas.height, height);
  canvas.width = w;
  canvas.height = h;
}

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

/**
 * A scene's picture in small steps: first its lines' ends and the box of
 * everything painted (yielding "prepared" now and then), then, once `size`
 * has made room for that box, the painting (yielding "painted" after each
 * piece). Answers where the picture lies, or null when there is nothing.
 */
function* sceneSteps(
  ctx: CanvasRenderingContext2D,
  scene: CanvasScene,
  lookNow: () => Look,
  size: (w: number, h: number) => { width: number; height: number; resolution: number },
): Generator<"prepared" | "painted", { x: number; y: number; width: number; height: number; resolution: number } | null, void> {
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
      grow(segments[i], segments[i + 1], 4, 4);
      if (i % (2 * itemsPerStep) === 0) yield "prepared";
    }
  }
  for (const d of discs ?? []) if (shown(d.at)) grow(points[2 * d.at], points[2 * d.at + 1], d.r + 12, d.r + 12);
  for (const p of pills ?? []) if (shown(p.at)) grow(points[2 * p.at], points[2 * p.at + 1], p.w / 2 + 2, p.h / 2 + 2);
  yield "prepared";
  if (names?.length) {
    ctx.font = look.name.font;
    for (let k = 0; k < names.length; k++) {
      const n = names[k];
      if (shown(n.at)) grow(points[2 * n.at], points[2 * n.at + 1] + n.dy, ctx.measureText(n.text).width / 2 + 4, 14);
      if (k % 200 === 199) yield "prepared";
    }
  }
  if (!(x0 <= x1 && y0 <= y1)) return null;
  const { width, height, resolution } = size(x1 - x0, y1 - y0);
  ctx.setTransform(resolution, 0, 0, resolution, -x0 * resolution, -y0 * resolution);
  for (const _ of paintSteps(ctx, { points, shown, mentions, relations, discs, pills, names, look })) yield "painted";
  return { x: x0, y: y0, width, height, resolution };
}

/**
 * The painting of a scene in small steps, in the drawing's order: dotted
 * lines, solid lines, then per node its rings and disc (pills before
 * discs), then the labels.
 */
function* paintSteps(
  ctx: CanvasRenderingContext2D,
  scene: {
    points: Float64Array;
    shown(i: number): boolean;
    mentions: number[];
    relations: number[];
    discs: readonly CanvasDisc[] | null;
    pills: readonly CanvasPill[] | null;
    names: readonly CanvasName[] | null;
    look: Look;
  },
): Generator<void, void, void> {
  const { points, shown, look } = scene;
  for (const [lines, stroke] of [
    [scene.mentions, look.mention],
    [scene.relations, look.relation],
  ] as const) {
    const perPath = stroke.hairline ? hairlinesPerPath : linesPerPath;
    for (let from = 0; from < lines.length; from += 4 * perPath) {
      applyStroke(ctx, stroke);
      // A few lines per path: one stroke of many is quicker than a stroke per line, and a path of
      // thousands, crossing each other, is slower again to fill.
      ctx.beginPath();
      const to = Math.min(lines.length, from + 4 * perPath);
      for (let i = from; i < to; i += 4) {
        ctx.moveTo(lines[i], lines[i + 1]);
        ctx.lineTo(lines[i + 2], lines[i + 3]);
      }
      ctx.stroke();
      yield;
    }
  }
  const pills = (scene.pills ?? []).filter((p) => shown(p.at));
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
  const discs = (scene.discs ?? []).filter((d) => shown(d.at));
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
  const names = (scene.names ?? []).filter((n) => shown(n.at));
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
