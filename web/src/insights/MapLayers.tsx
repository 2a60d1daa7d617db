// The drawn layers of the connection map, each redrawn only when what it
// shows changes: panning and zooming move the one group that holds them.
// Lines are SVG while they are few; many lines go on a canvas beneath the
// drawing, painted once per layout and moved with the same transform.

import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { ChapterLayout } from "./chapterLayout";
import type { CoMention, GraphRelation } from "./graph";
import { mapHeight, mapWidth, type LaidOutNode } from "./layout";
import type { Point } from "./useMapDrag";

export type Edge = Pick<CoMention, "sourceId" | "targetId">;

/** Above this many lines in all, both line layers go on the canvas. */
export const canvasLineThreshold = 600;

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
}

/** The stroke the stylesheet gives a line of the layer `className`, read from a probe line. */
function strokeOf(probe: SVGLineElement | null): Stroke {
  const css = probe ? getComputedStyle(probe) : null;
  const width = parseFloat(css?.strokeWidth ?? "") || 1;
  const dash = (css?.strokeDasharray ?? "none") === "none" ? [] : css!.strokeDasharray.split(/[\s,]+/).map((v) => parseFloat(v)).filter((v) => v >= 0);
  return { style: css?.stroke && css.stroke !== "none" ? css.stroke : "#888", width, dash, cap: (css?.strokeLinecap as CanvasLineCap) || "butt" };
}

export interface ViewBox {
  /** The drawing's box in screen pixels. */
  width: number;
  height: number;
}

/** Where map point (0, 0) lands and how many screen pixels a map unit takes, for the SVG's fitted, centred view box. */
function fitted(box: ViewBox) {
  const scale = Math.min(box.width / mapWidth, box.height / mapHeight) || 1;
  return { scale, x: (box.width - mapWidth * scale) / 2, y: (box.height - mapHeight * scale) / 2 };
}

/** Largest canvas painted, in pixels. */
const canvasPixelBudget = 12_000_000;

interface Painted {
  /** Map point at the canvas's top-left corner, and canvas pixels per map unit. */
  x: number;
  y: number;
  resolution: number;
}

/**
 * The co-mention and relation lines on one canvas under the drawing. Edges
 * with an end in `skip` are left out (the page draws those as SVG while
 * their nodes are dragged). The canvas is painted when its lines or the
 * drawing's size change; pan and zoom only move it.
 */
export const CanvasEdges = memo(function CanvasEdges({
  mentions,
  relations,
  at,
  skip,
  box,
  pan,
  zoom,
}: {
  mentions: readonly Edge[];
  relations: readonly Edge[];
  at: ReadonlyMap<string, Point>;
  skip: ReadonlySet<string>;
  box: ViewBox;
  pan: Point;
  zoom: number;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const mentionProbe = useRef<SVGLineElement>(null);
  const relationProbe = useRef<SVGLineElement>(null);
  const [painted, setPainted] = useState<Painted | null>(null);
  const fit = fitted(box);

  useLayoutEffect(() => {
    const element = canvas.current;
    const ctx = element?.getContext("2d");
    if (!element || !ctx) return;
    const segments = (edges: readonly Edge[]) => {
      const out: number[] = [];
      for (const e of edges) {
        if (skip.has(e.sourceId) || skip.has(e.targetId)) continue;
        const a = at.get(e.sourceId);
        const b = at.get(e.targetId);
        if (a && b) out.push(a.x, a.y, b.x, b.y);
      }
      return out;
    };
    const layers = [
      { lines: segments(mentions), stroke: strokeOf(mentionProbe.current) },
      { lines: segments(relations), stroke: strokeOf(relationProbe.current) },
    ];
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    for (const { lines } of layers) {
      for (let i = 0; i < lines.length; i += 2) {
        x0 = Math.min(x0, lines[i]);
        x1 = Math.max(x1, lines[i]);
        y0 = Math.min(y0, lines[i + 1]);
        y1 = Math.max(y1, lines[i + 1]);
      }
    }
    if (x0 > x1) {
      element.width = element.height = 0;
      setPainted(null);
      return;
    }
    const margin = 4;
    x0 -= margin;
    y0 -= margin;
    const w = x1 + margin - x0;
    const h = y1 + margin - y0;
    // Sharp at the fitted size and somewhat beyond, within the budget.
    const wanted = fit.scale * (window.devicePixelRatio || 1) * 1.5;
    const resolution = Math.min(wanted, Math.sqrt(canvasPixelBudget / (w * h)), 16384 / w, 16384 / h);
    element.width = Math.max(1, Math.ceil(w * resolution));
    element.height = Math.max(1, Math.ceil(h * resolution));
    ctx.setTransform(resolution, 0, 0, resolution, -x0 * resolution, -y0 * resolution);
    for (const { lines, stroke } of layers) {
      if (lines.length === 0) continue;
      ctx.strokeStyle = stroke.style;
      ctx.lineWidth = stroke.width;
      ctx.lineCap = stroke.cap;
      ctx.setLineDash(stroke.dash);
      // One path per layer: one stroke is far quicker, in Chromium and in WebKit, than a stroke per
      // line or per batch of lines; the dashes start anew with each line's own subpath.
      ctx.beginPath();
      for (let i = 0; i < lines.length; i += 4) {
        ctx.moveTo(lines[i], lines[i + 1]);
        ctx.lineTo(lines[i + 2], lines[i + 3]);
      }
      ctx.stroke();
    }
    setPainted({ x: x0, y: y0, resolution });
    // The fitted scale matters only through the resolution; a resize repaints.
  }, [mentions, relations, at, skip, fit.scale]);

  const placed = painted && {
    transform: `translate(${fit.x + fit.scale * (pan.x + zoom * painted.x)}px, ${fit.y + fit.scale * (pan.y + zoom * painted.y)}px) scale(${(fit.scale * zoom) / painted.resolution})`,
  };
  return (
    <>
      <canvas ref={canvas} className="map-lines" aria-hidden="true" data-lines={mentions.length + relations.length} style={placed ?? { visibility: "hidden" }} />
      <svg className="map-probes" aria-hidden="true">
        <g className="map-mentions">
          <line ref={mentionProbe} />
        </g>
        <g className="map-relations">
          <line ref={relationProbe} />
        </g>
      </svg>
    </>
  );
});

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
export const nodesPerFrame = 600;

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
  on,
}: {
  node: LaidOutNode;
  label: string;
  colour: string;
  loose: boolean;
  selected: boolean;
  on: NodeHandlers;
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
    >
      {loose && <circle className="map-loose" r={node.r + 10} />}
      {selected && <circle className="map-selected" r={node.r + 7} />}
      <circle r={node.r} style={{ fill: colour }} />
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
}: {
  nodes: readonly LaidOutNode[];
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
          on={on}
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
