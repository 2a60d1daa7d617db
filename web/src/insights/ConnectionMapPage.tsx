// The open world drawn as a web: entries as discs in their category colour,
// typed relationships as solid lines, co-mentions as dotted ones; in focus
// mode the neighbourhood of one entry, in world mode every entry with the
// diagnostics, in chapters mode the entries around the chapters that
// mention them. The page only reads the world.

import { useMemo, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent } from "react";
import { useMessages } from "../i18n";
import { kestrelStore } from "../store/kestrelStore";
import { navigationStore } from "../store/navigationStore";
import type { Category } from "../store/records";
import { layoutChapterGraph, type ChapterLayout } from "./chapterLayout";
import { diagnoseGraph } from "./diagnostics";
import { buildChapterGraph, buildWorldGraph, emptyGraph, focusSubgraph, type ChapterGraph, type WorldGraph } from "./graph";
import { layoutWorldGraph, mapHeight, mapWidth, type LaidOutNode, type MapMode } from "./layout";
import "./insights.css";

export const minZoom = 0.4;
export const maxZoom = 2.5;
export const zoomStep = 0.2;

export const entityNodeKey = (id: string) => `e:${id}`;
export const chapterNodeKey = (id: string) => `c:${id}`;

type Point = { x: number; y: number };
type Positions = ReadonlyMap<string, Point>;

interface DragState {
  /** The node being dragged; null for a pan. */
  key: string | null;
  last: Point;
}

const modes: MapMode[] = ["focus", "world", "chapters"];

/** Zoom steps stay free of binary drift (1 + 0.2 + 0.2 is 1.4, not 1.4000000000000001). */
const clean = (z: number) => Math.round(z * 1e6) / 1e6;

/** The world graph without the entries of hidden categories and their edges. */
export function filterGraph(graph: WorldGraph, hidden: ReadonlySet<string>): WorldGraph {
  if (hidden.size === 0) return graph;
  const kept = new Set(graph.nodes.filter((n) => !hidden.has(n.categoryId)).map((n) => n.entityId));
  const inside = (e: { sourceId: string; targetId: string }) => kept.has(e.sourceId) && kept.has(e.targetId);
  return { nodes: graph.nodes.filter((n) => kept.has(n.entityId)), relations: graph.relations.filter(inside), mentions: graph.mentions.filter(inside) };
}

/** The chapter graph without the entries of hidden categories; every chapter stays, counting the links left. */
export function filterChapterGraph(graph: ChapterGraph, hidden: ReadonlySet<string>): ChapterGraph {
  if (hidden.size === 0) return graph;
  const entities = graph.entities.filter((n) => !hidden.has(n.categoryId));
  const kept = new Set(entities.map((n) => n.entityId));
  const links = graph.links.filter((l) => kept.has(l.entityId));
  const counts = new Map<string, number>();
  for (const l of links) counts.set(l.chapterId, (counts.get(l.chapterId) ?? 0) + 1);
  return { entities, chapters: graph.chapters.map((c) => ({ ...c, entityCount: counts.get(c.chapterId) ?? 0 })), links };
}

const categoryColour = (categories: readonly Category[], id: string) =>
  categories.find((c) => c.id === id)?.color ?? "var(--color-accent)";

const moved = <T extends Point>(item: T, key: string, dragged: Positions): T => {
  const at = dragged.get(key);
  return at ? { ...item, x: at.x, y: at.y } : item;
};

/** The chapter layout with dragged positions laid over it, and its nodes by id. */
function shownChapterLayout(layout: ChapterLayout, dragged: Positions) {
  const entities = layout.entities.map((e) => moved(e, entityNodeKey(e.entityId), dragged));
  const chapters = layout.chapters.map((c) => moved(c, chapterNodeKey(c.chapterId), dragged));
  return {
    entities,
    chapters,
    entityAt: new Map(entities.map((e) => [e.entityId, e])),
    chapterAt: new Map(chapters.map((c) => [c.chapterId, c])),
  };
}

/** The point `fraction` of the way from a to b. */
const along = (a: Point, b: Point, fraction: number): Point => ({ x: a.x + (b.x - a.x) * fraction, y: a.y + (b.y - a.y) * fraction });

export function ConnectionMapPage() {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);

  const [mode, setMode] = useState<MapMode>("focus");
  const [selectedEntityId, setSelectedEntityId] = useState<string | null>(null);
  const [depth, setDepth] = useState<1 | 2>(1);
  const [showCoMentions, setShowCoMentions] = useState(false);
  const [hiddenCategoryIds, setHiddenCategoryIds] = useState<ReadonlySet<string>>(() => new Set());
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState<Point>({ x: 0, y: 0 });
  const [draggedPositions, setDraggedPositions] = useState<Positions>(() => new Map());
  const dragState = useRef<DragState | null>(null);

  const worldGraph = useMemo(() => (world ? buildWorldGraph(world) : emptyGraph()), [world]);
  const diagnostics = useMemo(() => diagnoseGraph(worldGraph, showCoMentions), [worldGraph, showCoMentions]);
  const looseEnds = useMemo(() => new Set(diagnostics.looseEnds), [diagnostics]);
  const focusId = selectedEntityId ?? worldGraph.nodes[0]?.entityId ?? null;
  const filtered = useMemo(() => filterGraph(worldGraph, hiddenCategoryIds), [worldGraph, hiddenCategoryIds]);

  // Focus and depth matter only in focus mode: elsewhere they run no new layout.
  const layoutFocus = mode === "focus" ? focusId : null;
  const layoutDepth = mode === "focus" ? depth : 0;
  const visibleGraph = useMemo(() => {
    if (mode === "chapters") return emptyGraph();
    if (mode === "world") return showCoMentions ? filtered : { ...filtered, mentions: [] };
    return layoutFocus === null ? emptyGraph() : focusSubgraph(filtered, layoutFocus, layoutDepth, showCoMentions);
  }, [filtered, mode, showCoMentions, layoutFocus, layoutDepth]);
  const laidOut = useMemo(() => layoutWorldGraph(visibleGraph, mode, layoutFocus), [visibleGraph, mode, layoutFocus]);

  const chapterLayout = useMemo<{ graph: ChapterGraph; layout: ChapterLayout } | null>(() => {
    if (!world || mode !== "chapters") return null;
    const graph = filterChapterGraph(buildChapterGraph(world), hiddenCategoryIds);
    return { graph, layout: layoutChapterGraph(graph) };
  }, [world, mode, hiddenCategoryIds]);

  const layoutPositions = useMemo(() => {
    const positions = new Map<string, Point>();
    for (const n of laidOut) positions.set(entityNodeKey(n.entityId), { x: n.x, y: n.y });
    if (chapterLayout) {
      for (const e of chapterLayout.layout.entities) positions.set(entityNodeKey(e.entityId), { x: e.x, y: e.y });
      for (const c of chapterLayout.layout.chapters) positions.set(chapterNodeKey(c.chapterId), { x: c.x, y: c.y });
    }
    return positions;
  }, [laidOut, chapterLayout]);

  if (!world) return null;

  const shownNodes = laidOut.map((n) => moved(n, entityNodeKey(n.entityId), draggedPositions));
  const shownById = new Map<string, LaidOutNode>(shownNodes.map((n) => [n.entityId, n]));
  const shownChapters = chapterLayout && shownChapterLayout(chapterLayout.layout, draggedPositions);

  const resetPositionsThen = (change: () => void) => {
    setDraggedPositions(new Map());
    change();
  };
  const selectNode = (id: string) =>
    resetPositionsThen(() => {
      setSelectedEntityId(id);
      if (mode === "world") setMode("focus");
    });

  const startDrag = (event: PointerEvent<Element>, key: string | null) => {
    const target = event.currentTarget as Element & { setPointerCapture?(id: number): void };
    try {
      target.setPointerCapture?.(event.pointerId);
    } catch {
      /* an element that cannot take the capture is dragged all the same */
    }
    dragState.current = { key, last: { x: event.clientX, y: event.clientY } };
  };
  const moveDrag = (event: PointerEvent<Element>) => {
    const drag = dragState.current;
    if (!drag) return;
    const dx = (event.clientX - drag.last.x) / zoom;
    const dy = (event.clientY - drag.last.y) / zoom;
    drag.last = { x: event.clientX, y: event.clientY };
    if (drag.key === null) {
      setPan((p) => ({ x: p.x + dx * zoom, y: p.y + dy * zoom }));
      return;
    }
    const key = drag.key;
    setDraggedPositions((dragged) => {
      const base = dragged.get(key) ?? layoutPositions.get(key);
      if (!base) return dragged;
      return new Map(dragged).set(key, { x: base.x + dx, y: base.y + dy });
    });
  };
  const endDrag = () => {
    dragState.current = null;
  };
  const pressNode = (key: string) => (event: PointerEvent<Element>) => {
    event.stopPropagation();
    startDrag(event, key);
  };
  const nodeKeys = (id: string) => (event: KeyboardEvent<Element>) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    selectNode(id);
  };

  const hasEdges = worldGraph.relations.length > 0 || worldGraph.mentions.length > 0;
  const focusNode = mode === "focus" && focusId !== null ? shownById.get(focusId) : undefined;
  const focusCategory = focusNode && world.categories.find((c) => c.id === focusNode.categoryId);
  const drawnEntries = shownChapters ? shownChapters.entities.length : shownNodes.length;
  const shownCategories = world.categories.filter((c) => !hiddenCategoryIds.has(c.id)).length;
  const modeLabel: Record<MapMode, string> = { focus: t.map.focus, world: t.map.world, chapters: t.map.chapters };

  const edgeLine = (e: { sourceId: string; targetId: string }, i: number) => {
    const a = shownById.get(e.sourceId);
    const b = shownById.get(e.targetId);
    return a && b ? <line key={i} x1={a.x} y1={a.y} x2={b.x} y2={b.y} /> : null;
  };

  return (
    <div className="map-page">
      <header className="map-head">
        <div className="map-title">
          <h1>{t.map.title}</h1>
          <p className="map-counts">{t.map.counts(worldGraph.nodes.length, worldGraph.relations.length, worldGraph.mentions.length)}</p>
        </div>
        <div className="map-modes" role="tablist" aria-label={t.map.title}>
          {modes.map((m) => (
            <button
              key={m}
              type="button"
              role="tab"
              aria-selected={m === mode}
              className={m === mode ? "map-mode active" : "map-mode"}
              onClick={() => resetPositionsThen(() => setMode(m))}
            >
              {modeLabel[m]}
            </button>
          ))}
        </div>
      </header>

      <div className="map-body">
        <svg
          className="map-canvas"
          viewBox={`0 0 ${mapWidth} ${mapHeight}`}
          role="img"
          aria-label={t.map.canvasLabel(drawnEntries)}
          onPointerDown={(e) => startDrag(e, null)}
          onPointerMove={moveDrag}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
        >
          <g transform={`translate(${pan.x} ${pan.y}) scale(${zoom})`}>
            {shownChapters ? (
              <>
                <g className="map-mentions">
                  {chapterLayout!.graph.links.map((l, i) => {
                    const e = shownChapters.entityAt.get(l.entityId);
                    const c = shownChapters.chapterAt.get(l.chapterId);
                    return e && c ? <line key={i} x1={e.x} y1={e.y} x2={c.x} y2={c.y} /> : null;
                  })}
                </g>
                <g className="map-nodes">
                  {shownChapters.chapters.map((c) => (
                    <rect
                      key={c.chapterId}
                      className="map-chapter"
                      x={c.x - c.w / 2}
                      y={c.y - c.h / 2}
                      width={c.w}
                      height={c.h}
                      rx={5}
                      onPointerDown={pressNode(chapterNodeKey(c.chapterId))}
                    >
                      <title>{t.map.chapterLabel(c.title, c.entityCount)}</title>
                    </rect>
                  ))}
                  {shownChapters.entities.map((e) => (
                    <circle
                      key={e.entityId}
                      className="map-node"
                      cx={e.x}
                      cy={e.y}
                      r={e.r}
                      style={{ fill: categoryColour(world.categories, e.categoryId) }}
                      onPointerDown={pressNode(entityNodeKey(e.entityId))}
                      onClick={() => selectNode(e.entityId)}
                    >
                      <title>{t.map.nodeLabel(e.name, e.mentions)}</title>
                    </circle>
                  ))}
                </g>
                <g className="map-labels">
                  {shownChapters.chapters.map((c) => (
                    <text key={c.chapterId} className="map-chapter-label" x={c.x} y={c.y + 3} textAnchor="middle">
                      {c.label}
                    </text>
                  ))}
                  {shownChapters.entities.map((e) => (
                    <text key={e.entityId} className="map-node-label outside" x={e.x} y={e.y + e.r + 12} textAnchor="middle">
                      {e.name}
                    </text>
                  ))}
                </g>
              </>
            ) : null}

            <g className="map-mentions">{visibleGraph.mentions.map(edgeLine)}</g>
            <g className="map-relations">{visibleGraph.relations.map(edgeLine)}</g>
            <g className="map-nodes">
              {shownNodes.map((n) => (
                <g
                  key={n.entityId}
                  className="map-node"
                  transform={`translate(${n.x} ${n.y})`}
                  tabIndex={0}
                  role="button"
                  aria-label={t.map.nodeLabel(n.name, n.mentions)}
                  onPointerDown={pressNode(entityNodeKey(n.entityId))}
                  onClick={() => selectNode(n.entityId)}
                  onKeyDown={nodeKeys(n.entityId)}
                >
                  {looseEnds.has(n.entityId) && <circle className="map-loose" r={n.r + 10} />}
                  {mode === "focus" && n.entityId === focusId && <circle className="map-selected" r={n.r + 7} />}
                  <circle r={n.r} style={{ fill: categoryColour(world.categories, n.categoryId) }} />
                </g>
              ))}
            </g>
            {mode === "focus" && (
              <g className="map-labels">
                {visibleGraph.relations.map((r, i) => {
                  const a = shownById.get(r.sourceId);
                  const b = shownById.get(r.targetId);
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
                {shownNodes.map((n) => (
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
            )}
          </g>
        </svg>

        {!hasEdges && (
          <div className="map-empty">
            <div className="map-empty-title">{t.map.emptyTitle}</div>
            <p>{t.map.emptyBody}</p>
          </div>
        )}

        {mode === "world" && hasEdges && (
          <div className="map-diagnostic">
            <h2>{t.map.diagnostic}</h2>
            <dl>
              <div>
                <dt>{t.map.looseEnds}</dt>
                <dd>{diagnostics.looseEnds.length}</dd>
              </div>
              <div>
                <dt>{t.map.clusters}</dt>
                <dd>{diagnostics.clusters.length}</dd>
              </div>
              <div>
                <dt>{t.map.bridges}</dt>
                <dd>{diagnostics.bridges.length}</dd>
              </div>
            </dl>
          </div>
        )}

        {focusNode && (
          <div className="map-card">
            <div className="map-card-name">{focusNode.name}</div>
            <div className="map-card-meta">
              {focusCategory?.name ?? ""} · {t.map.mentionCount(focusNode.mentions)}
            </div>
            <button type="button" onClick={() => navigationStore.getState().requestEntity(focusNode.entityId)}>
              {t.map.openEntity}
            </button>
          </div>
        )}
      </div>

      <footer className="map-controls">
        {mode === "focus" && (
          <div className="map-control">
            <span className="map-control-label">{t.map.depth}</span>
            {([1, 2] as const).map((d) => (
              <button
                key={d}
                type="button"
                className={d === depth ? "map-chip active" : "map-chip"}
                aria-pressed={d === depth}
                onClick={() => resetPositionsThen(() => setDepth(d))}
              >
                {d}
              </button>
            ))}
          </div>
        )}
        {mode !== "chapters" && (
          <button
            type="button"
            className={showCoMentions ? "map-chip wide active" : "map-chip wide"}
            aria-pressed={showCoMentions}
            onClick={() => resetPositionsThen(() => setShowCoMentions((on) => !on))}
          >
            {t.map.mentionsLayer(worldGraph.mentions.length)}
          </button>
        )}
        <div className="map-control map-categories">
          <span className="map-control-label">{t.map.categories(shownCategories, world.categories.length)}</span>
          {world.categories.map((c) => {
            const off = hiddenCategoryIds.has(c.id);
            return (
              <button
                key={c.id}
                type="button"
                className={off ? "map-cat off" : "map-cat"}
                aria-pressed={!off}
                title={c.name}
                style={{ "--cat-color": c.color } as CSSProperties}
                onClick={() =>
                  resetPositionsThen(() =>
                    setHiddenCategoryIds((hidden) => {
                      const next = new Set(hidden);
                      if (!next.delete(c.id)) next.add(c.id);
                      return next;
                    }),
                  )
                }
              >
                <span className="map-cat-dot" />
                {c.name}
              </button>
            );
          })}
        </div>
        <div className="map-control map-zoom">
          <button type="button" className="map-chip" aria-label={t.map.zoomOut} title={t.map.zoomOut} onClick={() => setZoom((z) => clean(Math.max(minZoom, z - zoomStep)))}>
            {"\u2212"}
          </button>
          <button type="button" className="map-chip" aria-label={t.map.zoomIn} title={t.map.zoomIn} onClick={() => setZoom((z) => clean(Math.min(maxZoom, z + zoomStep)))}>
            +
          </button>
        </div>
      </footer>
    </div>
  );
}

export default ConnectionMapPage;
