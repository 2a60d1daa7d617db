// The open world drawn as a web: entries as discs in their category colour,
// typed relationships as solid lines, co-mentions as dotted ones; in focus
// mode the neighbourhood of one entry, in world mode every entry with the
// diagnostics, in chapters mode the entries around the chapters that
// mention them. The page only reads the world. Its layouts run in a worker
// (useMapLayouts), its view and drags live in useMapDrag, and what it draws
// is in MapLayers.

import { useCallback, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent } from "react";
import { ArrowRight } from "lucide-react";
import { useMessages } from "../i18n";
import { kestrelStore } from "../store/kestrelStore";
import { navigationStore } from "../store/navigationStore";
import { diagnoseGraph } from "./diagnostics";
import { buildChapterGraph, buildGraphParts, emptyGraph, focusSubgraph, type ChapterGraph, type WorldGraph } from "./graph";
import { mapHeight, mapWidth, type LaidOutNode, type MapMode } from "./layout";
import {
  CanvasEdges,
  ChapterLayers,
  EdgeLines,
  EntityNodes,
  FocusLabels,
  canvasLineThreshold,
  chapterNodeKey,
  entityNodeKey,
  useBoxSize,
  useRevealed,
  type Edge,
  type NodeHandlers,
} from "./MapLayers";
import { useMapDrag, type Point, type Positions } from "./useMapDrag";
import { useChapterLayout, useLayoutRunner, useWorldLayout } from "./useMapLayouts";
import { mentionFigures } from "./worldStats";
import "./insights.css";

export { chapterNodeKey, entityNodeKey } from "./MapLayers";
export { maxZoom, minZoom, zoomStep } from "./useMapDrag";

const modes: MapMode[] = ["focus", "world", "chapters"];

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

const moved = <T extends Point>(item: T, key: string, dragged: Positions): T => {
  const at = dragged.get(key);
  return at ? { ...item, x: at.x, y: at.y } : item;
};

/** The same set while its members stay the same, so what depends on it is not redrawn. */
function useSameSet(members: Iterable<string>): ReadonlySet<string> {
  const last = useRef<ReadonlySet<string>>(new Set());
  const next = new Set(members);
  if (next.size !== last.current.size || [...next].some((m) => !last.current.has(m))) last.current = next;
  return last.current;
}

const noEdges: Edge[] = [];
const noNodes: LaidOutNode[] = [];

export function ConnectionMapPage() {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);

  const [mode, setMode] = useState<MapMode>("focus");
  const [selectedEntityId, setSelectedEntityId] = useState<string | null>(null);
  const [depth, setDepth] = useState<1 | 2>(1);
  const [showCoMentions, setShowCoMentions] = useState(false);
  const [hiddenCategoryIds, setHiddenCategoryIds] = useState<ReadonlySet<string>>(() => new Set());

  // The co-mention records are listed only while the layer shows them.
  const figures = useMemo(() => (world ? mentionFigures(world) : null), [world]);
  const parts = useMemo(() => (world && figures ? buildGraphParts(world, figures) : null), [world, figures]);
  const pairCount = parts?.pairs.count ?? 0;
  const worldGraph = useMemo(
    () => (!parts ? emptyGraph() : showCoMentions ? { ...parts.graph, mentions: parts.pairs.list() } : parts.graph),
    [parts, showCoMentions],
  );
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
  const chapterGraph = useMemo(
    () => (world && figures && mode === "chapters" ? filterChapterGraph(buildChapterGraph(world, figures), hiddenCategoryIds) : null),
    [world, figures, mode, hiddenCategoryIds],
  );

  const runner = useLayoutRunner();
  const worldLayout = useWorldLayout(runner, visibleGraph, mode, layoutFocus);
  const chapterLayout = useChapterLayout(runner, chapterGraph);
  const laidOut = worldLayout.result ?? noNodes;
  const chapters = chapterLayout.result;
  // A large layout goes on screen over a few frames; the map is busy until it is all there.
  const revealedNodes = useRevealed(laidOut);
  const revealedEntries = useRevealed(chapters?.entities ?? noNodes);
  const revealing = revealedNodes < laidOut.length || (chapters !== null && revealedEntries < chapters.entities.length);
  const pending = worldLayout.pending || chapterLayout.pending || revealing;

  const layoutPositions = useMemo(() => {
    const positions = new Map<string, Point>();
    for (const n of laidOut) positions.set(entityNodeKey(n.entityId), { x: n.x, y: n.y });
    if (chapters) {
      for (const e of chapters.entities) positions.set(entityNodeKey(e.entityId), { x: e.x, y: e.y });
      for (const c of chapters.chapters) positions.set(chapterNodeKey(c.chapterId), { x: c.x, y: c.y });
    }
    return positions;
  }, [laidOut, chapters]);
  const view = useMapDrag(layoutPositions);
  const { draggedPositions, clearDragged } = view;

  const shownNodes = useMemo(() => laidOut.map((n) => moved(n, entityNodeKey(n.entityId), draggedPositions)), [laidOut, draggedPositions]);
  const shownAt = useMemo(() => new Map<string, LaidOutNode>(shownNodes.map((n) => [n.entityId, n])), [shownNodes]);
  const laidAt = useMemo(() => new Map<string, Point>(laidOut.map((n) => [n.entityId, n])), [laidOut]);
  const shownChapters = useMemo(
    () =>
      chapters && {
        entities: chapters.entities.map((e) => moved(e, entityNodeKey(e.entityId), draggedPositions)),
        chapters: chapters.chapters.map((c) => moved(c, chapterNodeKey(c.chapterId), draggedPositions)),
      },
    [chapters, draggedPositions],
  );

  // Chapters mode's links join node keys; the layout's own places, and the shown ones.
  const chapterEdges = useMemo(
    () => (chapterGraph ? chapterGraph.links.map((l) => ({ sourceId: entityNodeKey(l.entityId), targetId: chapterNodeKey(l.chapterId) })) : noEdges),
    [chapterGraph],
  );
  const shownKeyAt = useMemo(() => {
    if (!shownChapters) return layoutPositions;
    const at = new Map<string, Point>();
    for (const e of shownChapters.entities) at.set(entityNodeKey(e.entityId), e);
    for (const c of shownChapters.chapters) at.set(chapterNodeKey(c.chapterId), c);
    return at;
  }, [shownChapters, layoutPositions]);

  // Many lines go on the canvas; those of dragged nodes stay SVG while they move.
  const lineCount = mode === "chapters" ? chapterEdges.length : visibleGraph.mentions.length + visibleGraph.relations.length;
  const onCanvas = lineCount > canvasLineThreshold;
  const draggedKeys = useSameSet(draggedPositions.keys());
  const draggedIds = useSameSet([...draggedKeys].filter((k) => k.startsWith("e:")).map((k) => k.slice(2)));
  const touching = useCallback((edges: readonly Edge[], skip: ReadonlySet<string>) => (skip.size === 0 ? noEdges : edges.filter((e) => skip.has(e.sourceId) || skip.has(e.targetId))), []);
  const liveMentions = useMemo(() => (onCanvas ? touching(mode === "chapters" ? chapterEdges : visibleGraph.mentions, mode === "chapters" ? draggedKeys : draggedIds) : noEdges), [onCanvas, touching, mode, chapterEdges, visibleGraph, draggedKeys, draggedIds]);
  const liveRelations = useMemo(() => (onCanvas && mode !== "chapters" ? touching(visibleGraph.relations, draggedIds) : noEdges), [onCanvas, touching, mode, visibleGraph, draggedIds]);

  const body = useRef<HTMLDivElement>(null);
  const box = useBoxSize(body);

  const resetPositionsThen = (change: () => void) => {
    clearDragged();
    change();
  };
  const modeRef = useRef(mode);
  modeRef.current = mode;
  const selectNode = useCallback(
    (id: string) => {
      clearDragged();
      setSelectedEntityId(id);
      if (modeRef.current === "world") setMode("focus");
    },
    [clearDragged],
  );
  const { startDrag, moveDrag, endDrag, isClick } = view;
  const handlers = useMemo<NodeHandlers>(
    () => ({
      press: (event: PointerEvent<Element>, key: string) => {
        event.stopPropagation();
        startDrag(event, key);
      },
      click: (id: string, key: string) => {
        // A press that moved away before its release was a drag, not a click.
        if (isClick(key)) selectNode(id);
      },
      keys: (event: KeyboardEvent<Element>, id: string) => {
        if (event.key !== "Enter" && event.key !== " ") return;
        event.preventDefault();
        selectNode(id);
      },
    }),
    [startDrag, isClick, selectNode],
  );

  const categories = world?.categories;
  const colourOf = useCallback((id: string) => categories?.find((c) => c.id === id)?.color ?? "var(--color-accent)", [categories]);
  const nodeLabel = useCallback((n: LaidOutNode) => t.map.nodeLabel(n.name, n.mentions), [t]);

  if (!world) return null;

  const hasEdges = worldGraph.relations.length > 0 || pairCount > 0;
  const focusNode = mode === "focus" && focusId !== null ? shownAt.get(focusId) : undefined;
  const focusCategory = focusNode && world.categories.find((c) => c.id === focusNode.categoryId);
  const drawnEntries = shownChapters ? shownChapters.entities.length : shownNodes.length;
  const shownCategories = world.categories.filter((c) => !hiddenCategoryIds.has(c.id)).length;
  const modeLabel: Record<MapMode, string> = { focus: t.map.focus, world: t.map.world, chapters: t.map.chapters };
  const { zoom, pan } = view;
  const chapterMode = mode === "chapters";

  return (
    <div className="map-page">
      <header className="map-head">
        <div className="map-title">
          <h1>{t.map.title}</h1>
          <p className="map-counts">{t.map.counts(worldGraph.nodes.length, worldGraph.relations.length, pairCount)}</p>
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

      <div className="map-body" ref={body}>
        {onCanvas && (
          <CanvasEdges
            mentions={chapterMode ? chapterEdges : visibleGraph.mentions}
            relations={chapterMode ? noEdges : visibleGraph.relations}
            at={chapterMode ? layoutPositions : laidAt}
            skip={chapterMode ? draggedKeys : draggedIds}
            box={box}
            pan={pan}
            zoom={zoom}
          />
        )}
        <svg
          className="map-canvas"
          viewBox={`0 0 ${mapWidth} ${mapHeight}`}
          role="img"
          aria-label={t.map.canvasLabel(drawnEntries)}
          aria-busy={pending}
          onPointerDown={(e) => startDrag(e, null)}
          onPointerMove={moveDrag}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
        >
          <g transform={`translate(${pan.x} ${pan.y}) scale(${zoom})`}>
            {shownChapters && (
              <>
                <EdgeLines className="map-mentions" edges={onCanvas ? liveMentions : chapterEdges} at={shownKeyAt} />
                <ChapterLayers layout={shownChapters} limit={revealedEntries} chapterTitle={t.map.chapterLabel} nodeLabel={nodeLabel} colourOf={colourOf} on={handlers} />
              </>
            )}
            <EdgeLines className="map-mentions" edges={chapterMode ? noEdges : onCanvas ? liveMentions : visibleGraph.mentions} at={shownAt} />
            <EdgeLines className="map-relations" edges={chapterMode ? noEdges : onCanvas ? liveRelations : visibleGraph.relations} at={shownAt} />
            <EntityNodes
              nodes={shownNodes}
              limit={revealedNodes}
              labelOf={nodeLabel}
              colourOf={colourOf}
              looseEnds={looseEnds}
              selectedId={mode === "focus" ? focusId : null}
              on={handlers}
            />
            {mode === "focus" && <FocusLabels relations={visibleGraph.relations} nodes={shownNodes} at={shownAt} />}
          </g>
        </svg>
        {pending && <div className="map-progress" aria-hidden="true" />}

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
              <ArrowRight size={12} aria-hidden />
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
            {t.map.mentionsLayer(pairCount)}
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
          <button type="button" className="map-chip" aria-label={t.map.zoomOut} title={t.map.zoomOut} onClick={view.zoomOut}>
            {"\u2212"}
          </button>
          <button type="button" className="map-chip" aria-label={t.map.zoomIn} title={t.map.zoomIn} onClick={view.zoomIn}>
            +
          </button>
        </div>
      </footer>
    </div>
  );
}

export default ConnectionMapPage;
