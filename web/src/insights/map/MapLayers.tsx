// The drawn layers of the connection map, each redrawn only when what it
// shows changes: panning and zooming move the one group that holds them.
// Lines are SVG while they are few; many lines go on a canvas beneath the
// drawing, painted once per layout (by draw/painter.ts) and moved with the
// same transform.

import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { ChapterLayout } from "./layout/chapterLayout";
import type { GraphRelation } from "./graph/graph";
import { mapHeight, mapWidth, type LaidOutNode } from "./layout/layout";
import type { Point } from "./useMapDrag";
import {
  fitted,
  lookOf,
  pictureResolution,
  sceneSteps,
  tileSide,
  type CanvasScene,
  type Painted,
  type ViewBox,
} from "./draw/painter";
import { chapterNodeKey, entityNodeKey, type Edge } from "./draw/scene";
import { measureSince } from "./useMapLayouts";

/** The point `fraction` of the way from a to b. */
const along = (a: Point, b: Point, fraction: number): Point => ({
  x: a.x + (b.x - a.x) * fraction,
  y: a.y + (b.y - a.y) * fraction,
});

const Line = memo(function Line({ a, b }: { a: Point; b: Point }) {
  return <line x1={a.x} y1={a.y} x2={b.x} y2={b.y} />;
});

/** One SVG line per edge whose two ends are placed. */
export const EdgeLines = memo(function EdgeLines({
  className,
  edges,
  at,
}: {
  className: string;
  edges: readonly Edge[];
  at: ReadonlyMap<string, Point>;
}) {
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

/**
 * How long one frame's share of painting may take: longer for a picture of
 * more than `largePicture` entries and pills, whose map may miss a frame a
 * little longer (and would otherwise take many more frames to show).
 */
const paintSliceMs = (scene: CanvasScene) =>
  (scene.discs?.length ?? 0) + (scene.pills?.length ?? 0) > largePicture ? 48 : 8;
const largePicture = 1500;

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
    const steps = sceneSteps(
      scene,
      () => lookOf(probes.current),
      take,
      (w, h) => pictureResolution(wanted, w, h),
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
      if (next + tilesPerFrame < painting.length)
        frame = requestAnimationFrame(() => show(picture, next + tilesPerFrame));
      else {
        measureSince("map-paint", paintStart);
        onPainting(false);
      }
    };
    // A share a frame; until the picture is whole the screen keeps the last one.
    const slice = paintSliceMs(scene);
    const paint = () => {
      const until = performance.now() + slice;
      while (performance.now() < until) {
        const step = steps.next();
        if (step.done) return show(step.value, 0);
        if (step.value !== "prepared") step.value.getImageData(0, 0, 1, 1);
      }
      frame = requestAnimationFrame(paint);
    };
    // The first share in the next frame too: this one already has the page's new elements to lay out.
    onPainting(true);
    const paintStart = performance.now();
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
/** Stand-ins of entries painted on the canvas (a bare circle each) put on screen per frame. */
export const hollowPerFrame = 600;

/**
 * How many items of `list` to draw: all of a short list, and for a long one
 * a first part that grows by `perFrame` each frame, so that no frame waits
 * for thousands of new elements. Starts again for each new list, and grows
 * until it reaches `upTo` (the whole list unless fewer of it are drawn).
 */
export function useRevealed(list: readonly unknown[], upTo = list.length, perFrame = nodesPerFrame): number {
  const [revealed, setRevealed] = useState<{ list: readonly unknown[]; count: number }>({ list, count: perFrame });
  const count = revealed.list === list ? revealed.count : perFrame;
  const end = Math.min(upTo, list.length);
  useEffect(() => {
    if (count >= end) return;
    const frame = requestAnimationFrame(() => setRevealed({ list, count: count + perFrame }));
    return () => cancelAnimationFrame(frame);
  }, [list, count, end, perFrame]);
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
