// The open world drawn as a web: entries as discs in their category colour,
// typed relationships as solid lines, co-mentions as dotted ones; in focus
// mode the neighbourhood of one entry, in world mode every entry with the
// diagnostics, in chapters mode the entries around the chapters that
// mention them. The page only reads the world. Its layouts run in a worker
// (useMapLayouts), its view and drags live in useMapDrag, what it draws is
// worked out in draw/scene.ts and drawn by MapLayers.

import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
} from "react";
import { ArrowRight } from "lucide-react";
import { useMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { navigationStore } from "../../store/navigationStore";
import { chapterGraphSteps, type ChapterGraph, type WorldGraph } from "./graph/graph";
import { prepareChapterLayout } from "./layout/chapterLayout";
import { mapHeight, mapWidth, type LaidOutNode, type MapMode } from "./layout/layout";
import { MapControls } from "./MapControls";
import {
  CanvasLayer,
  ChapterLayers,
  EdgeLines,
  EntityNodes,
  FocusLabels,
  hollowPerFrame,
  nodesPerFrame,
  useBoxSize,
  useRevealed,
  type NodeHandlers,
} from "./MapLayers";
import type { CanvasScene } from "./draw/painter";
import {
  canvasLineThreshold,
  canvasNodeThreshold,
  chapterNodeKey,
  chapterEdgesOf,
  chapterScene,
  draggedMask,
  draggedOnly,
  entityNodeKey,
  filterChapterGraph,
  mapPointAt,
  moved,
  nodeAt,
  nodePositions,
  nodesInView,
  standInsInViewAbove,
  svgChapterEdges,
  svgEdges,
  worldScene,
  type Edge,
} from "./draw/scene";
import { holdBackgroundWork } from "../../workers/backgroundWork";
import { useMapDrag } from "./useMapDrag";
import { useGraphRunner, useMapDiagnostics, useMapGraph, useShownGraph, useSliced } from "./useMapGraph";
import { useChapterLayout, useLayoutRunner, useWorldLayout } from "./useMapLayouts";
import "../insights.css";

export { chapterNodeKey, entityNodeKey, filterChapterGraph, standInsInViewAbove } from "./draw/scene";
export { maxZoom, minZoom, zoomStep } from "./useMapDrag";

const modes: MapMode[] = ["focus", "world", "chapters"];

const noIds: ReadonlySet<string> = new Set();

/** The same list while its items stay the same, so what depends on it is not redrawn. */
function useSameList<T>(items: readonly T[] | null): readonly T[] | null {
  const last = useRef<readonly T[] | null>(null);
  const previous = last.current;
  if (
    items === null ||
    previous === null ||
    items.length !== previous.length ||
    items.some((item, i) => item !== previous[i])
  )
    last.current = items;
  return last.current;
}

/** The same set while its members stay the same, so what depends on it is not redrawn. */
function useSameSet(members: Iterable<string>): ReadonlySet<string> {
  const last = useRef<ReadonlySet<string>>(new Set());
  const next = new Set(members);
  if (next.size !== last.current.size || [...next].some((m) => !last.current.has(m))) last.current = next;
  return last.current;
}

const noEdges: readonly Edge[] = [];
const noNodes: LaidOutNode[] = [];

/** What a press or a pointer over the canvas's entries finds: the node key, and the entry's id for a disc. */
type Hit = { key: string; entityId: string | null; tooltip: string };

export function ConnectionMapPage() {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);

  const [mode, setMode] = useState<MapMode>("focus");
  const [selectedEntityId, setSelectedEntityId] = useState<string | null>(null);
  const [depth, setDepth] = useState<1 | 2>(1);
  const [showCoMentions, setShowCoMentions] = useState(false);
  const [hiddenCategoryIds, setHiddenCategoryIds] = useState<ReadonlySet<string>>(() => new Set());

  // The figures are read between frames and the graph work is done in a worker: each is null until known.
  const graphs = useGraphRunner();
  const mapGraph = useMapGraph(graphs, world);
  const worldGraph: WorldGraph | null = mapGraph?.graph ?? null;
  const pairCount = mapGraph?.pairCount ?? 0;
  const diagnostics = useMapDiagnostics(graphs, mapGraph, showCoMentions);
  const looseEnds = diagnostics?.looseEnds ?? noIds;
  const focusId = selectedEntityId ?? world?.entities[0]?.id ?? null;

  // Focus and depth matter only in focus mode: elsewhere they run no new layout.
  const layoutFocus = mode === "focus" ? focusId : null;
  const layoutDepth = mode === "focus" ? depth : 0;
  const shown = useShownGraph(
    graphs,
    mapGraph,
    mode === "chapters" ? null : mode,
    showCoMentions,
    hiddenCategoryIds,
    layoutFocus,
    layoutDepth,
  );
  // The graph and its layout's input are made between frames, a step at a time: at thousands of entries
  // each takes a while. The graph is kept for a later return to chapters mode with the same world and
  // categories; each layout has new start positions.
  const keptChapterGraph = useRef<{ from: readonly unknown[]; graph: ChapterGraph } | null>(null);
  const chapterWork = useSliced(
    useMemo(
      () =>
        world && mapGraph && mode === "chapters"
          ? function* () {
              const from = [world, mapGraph, hiddenCategoryIds];
              const kept = keptChapterGraph.current;
              const graph =
                kept && kept.from.every((input, i) => input === from[i])
                  ? kept.graph
                  : filterChapterGraph(
                      yield* chapterGraphSteps(world, mapGraph.figures, mapGraph.graph.nodes),
                      hiddenCategoryIds,
                    );
              keptChapterGraph.current = { from, graph };
              yield;
              return { graph, prepared: prepareChapterLayout(graph) };
            }
          : null,
      [world, mapGraph, mode, hiddenCategoryIds],
    ),
  );
  const chapterGraph = chapterWork?.graph ?? null;

  const runner = useLayoutRunner();
  const worldLayout = useWorldLayout(runner, shown, mode, layoutFocus);
  const chapterLayout = useChapterLayout(runner, chapterWork?.prepared ?? null);
  const laidOut = worldLayout.result ?? noNodes;
  const chapters = chapterLayout.result;
  // Past `standInsInViewAbove` entries only the stand-ins in view are drawn (below).
  const standInsInView = mode !== "chapters" && laidOut.length > standInsInViewAbove;
  const layoutPositions = useMemo(() => nodePositions(laidOut, chapters), [laidOut, chapters]);
  const view = useMapDrag(layoutPositions);
  const { draggedPositions, clearDragged } = view;

  // While nothing is dragged, the layout's own lists.
  const shownNodes = useMemo(
    () =>
      draggedPositions.size === 0 ? laidOut : laidOut.map((n) => moved(n, entityNodeKey(n.entityId), draggedPositions)),
    [laidOut, draggedPositions],
  );
  const shownAt = useMemo(() => new Map<string, LaidOutNode>(shownNodes.map((n) => [n.entityId, n])), [shownNodes]);
  const shownChapters = useMemo(
    () =>
      chapters &&
      (draggedPositions.size === 0
        ? chapters
        : {
            entities: chapters.entities.map((e) => moved(e, entityNodeKey(e.entityId), draggedPositions)),
            chapters: chapters.chapters.map((c) => moved(c, chapterNodeKey(c.chapterId), draggedPositions)),
          }),
    [chapters, draggedPositions],
  );

  // Chapters mode's links join node keys; the layout's own places, and the shown ones.
  const chapterEdges = useMemo(() => (chapterGraph ? chapterEdgesOf(chapterGraph) : noEdges), [chapterGraph]);
  const shownKeyAt = useMemo(
    () => (!shownChapters || shownChapters === chapters ? layoutPositions : nodePositions(noNodes, shownChapters)),
    [shownChapters, chapters, layoutPositions],
  );

  // Many lines go on the canvas, and many entries with them; those of dragged nodes stay SVG while they move.
  const chapterMode = mode === "chapters";
  const shownGraph = chapterMode ? null : shown;
  const nodeCount = chapterMode ? (chapters?.entities.length ?? 0) + (chapters?.chapters.length ?? 0) : laidOut.length;
  const lineCount = chapterMode
    ? chapterEdges.length
    : shownGraph
      ? (shownGraph.mentionEnds.length + shownGraph.relationEnds.length) / 2
      : 0;
  const nodesOnCanvas = nodeCount > canvasNodeThreshold;
  const onCanvas = nodesOnCanvas || lineCount > canvasLineThreshold;
  const draggedKeys = useSameSet(draggedPositions.keys());
  const draggedIds = useSameSet([...draggedKeys].filter((k) => k.startsWith("e:")).map((k) => k.slice(2)));

  // The focus and world views' nodes by place: the lines' ends are places in the shown graph, which the layout keeps.
  const draggedPlaces = useMemo(
    () => (chapterMode ? null : draggedMask(laidOut, draggedIds)),
    [draggedIds, chapterMode, laidOut],
  );
  const mentionEdges = useMemo(
    () => (shownGraph ? svgEdges(shownGraph.mentionEnds, laidOut, onCanvas, draggedPlaces) : noEdges),
    [shownGraph, laidOut, onCanvas, draggedPlaces],
  );
  const relationEdges = useMemo(
    () =>
      shownGraph ? svgEdges(shownGraph.relationEnds, laidOut, onCanvas, draggedPlaces, shownGraph.relations) : noEdges,
    [shownGraph, laidOut, onCanvas, draggedPlaces],
  );
  const liveChapterEdges = useMemo(
    () => svgChapterEdges(chapterEdges, onCanvas, draggedKeys),
    [onCanvas, chapterEdges, draggedKeys],
  );

  const categories = world?.categories;
  const colourOf = useCallback(
    (id: string) => categories?.find((c) => c.id === id)?.color ?? "var(--color-accent)",
    [categories],
  );
  const nodeLabel = useCallback((n: LaidOutNode) => t.map.nodeLabel(n.name, n.mentions), [t]);
  const selectedId = mode === "focus" ? focusId : null;

  // The canvas's scene: its points are the layout's places (dragged nodes are left out and drawn as SVG).
  const scene = useMemo<CanvasScene | null>(() => {
    if (!onCanvas) return null;
    if (chapterMode)
      return chapters && chapterGraph
        ? chapterScene(chapters, chapterGraph, draggedKeys, nodesOnCanvas ? { colourOf } : null)
        : null;
    return shownGraph
      ? worldScene(laidOut, shownGraph, draggedPlaces, nodesOnCanvas ? { colourOf, looseEnds, selectedId } : null)
      : null;
  }, [
    onCanvas,
    chapterMode,
    chapters,
    chapterGraph,
    draggedKeys,
    nodesOnCanvas,
    colourOf,
    shownGraph,
    laidOut,
    draggedPlaces,
    looseEnds,
    selectedId,
  ]);

  const body = useRef<HTMLDivElement>(null);
  const box = useBoxSize(body);
  const svg = useRef<SVGSVGElement>(null);
  const tooltip = useRef<HTMLTitleElement>(null);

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
  /** The entry last chosen from the keyboard, until its node in the new layout has the focus. */
  const keyboardPick = useRef<string | null>(null);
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
        keyboardPick.current = id;
        selectNode(id);
      },
    }),
    [startDrag, isClick, selectNode],
  );

  // Entries painted on the canvas are found under the pointer here: the topmost disc, then pill, at the pointer's map point.
  const { zoom, pan } = view;
  const hitAt = (event: PointerEvent<Element> | MouseEvent<Element>): Hit | null => {
    if (!nodesOnCanvas || !svg.current) return null;
    const rect = svg.current.getBoundingClientRect();
    const point = mapPointAt(event.clientX - rect.left, event.clientY - rect.top, rect, pan, zoom);
    const hit = nodeAt(point, shownChapters ? shownChapters.entities : shownNodes, shownChapters?.chapters ?? []);
    if (hit?.disc)
      return { key: entityNodeKey(hit.disc.entityId), entityId: hit.disc.entityId, tooltip: nodeLabel(hit.disc) };
    if (hit?.pill)
      return {
        key: chapterNodeKey(hit.pill.chapterId),
        entityId: null,
        tooltip: t.map.chapterLabel(hit.pill.title, hit.pill.entityCount),
      };
    return null;
  };
  const pressed = useRef<Hit | null>(null);

  // Of many entries on the canvas, the stand-ins of those whose disc is in view, the focused one and those dragged.
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const inView = useSameList(
    useMemo(
      () =>
        standInsInView ? nodesInView(shownNodes, box, pan, zoom, (id) => id === focusedId || draggedIds.has(id)) : null,
      [standInsInView, box, pan, zoom, shownNodes, focusedId, draggedIds],
    ),
  );
  const standIns = inView ?? shownNodes;

  // A large layout goes on screen over a few frames; the map is busy until it is all there: of a new
  // layout, the first `nodesPerFrame` entries (`hollowPerFrame` stand-ins of entries painted on the
  // canvas), and as many more each frame until those drawn are all there (a pan meanwhile does not start
  // them again); chapters mode's entries painted on the canvas have no stand-ins.
  const revealedNodes = useRevealed(laidOut, standIns.length, nodesOnCanvas ? hollowPerFrame : nodesPerFrame);
  const chapterNodesOnCanvas = !!chapters && chapters.entities.length + chapters.chapters.length > canvasNodeThreshold;
  const revealedEntries = useRevealed(chapters && !chapterNodesOnCanvas ? chapters.entities : noNodes);
  const revealing =
    revealedNodes < standIns.length ||
    (chapters !== null && !chapterNodesOnCanvas && revealedEntries < chapters.entities.length);
  const [painting, setPainting] = useState(false);
  const known = !!mapGraph && !!diagnostics && (mode === "chapters" || !!shown);
  const pending =
    (!!world && !known) ||
    (mode === "chapters" && !!mapGraph && !chapterGraph) ||
    worldLayout.pending ||
    chapterLayout.pending ||
    revealing ||
    painting;
  // Until the map is drawn, the page's background work (what is made ahead for the next save) waits.
  useEffect(() => (pending ? holdBackgroundWork() : undefined), [pending]);

  // An entry chosen from the keyboard keeps the keyboard: its node in the new
  // layout takes the focus, which went with the node of the layout before.
  useEffect(() => {
    const id = keyboardPick.current;
    if (id === null || !svg.current) return;
    const active = document.activeElement;
    if (active && active !== document.body && !svg.current.contains(active)) {
      keyboardPick.current = null; // the user has gone on elsewhere
      return;
    }
    const node = [...svg.current.querySelectorAll<SVGGElement>("g.map-node")].find((g) => g.dataset.entityId === id);
    if (node && node !== active) node.focus();
    if (node && !pending) keyboardPick.current = null;
  });

  if (!world) return null;

  // Until the graph is known, nothing is said to be missing.
  const hasEdges = !worldGraph || worldGraph.relations.length > 0 || pairCount > 0;
  const focusNode = mode === "focus" && focusId !== null ? shownAt.get(focusId) : undefined;
  const focusCategory = focusNode && world.categories.find((c) => c.id === focusNode.categoryId);
  const drawnEntries = shownChapters ? shownChapters.entities.length : shownNodes.length;
  const modeLabel: Record<MapMode, string> = { focus: t.map.focus, world: t.map.world, chapters: t.map.chapters };

  return (
    <div className="map-page">
      <header className="map-head">
        <div className="map-title">
          <h1>{t.map.title}</h1>
          <p className="map-counts">
            {worldGraph && t.map.counts(worldGraph.nodes.length, worldGraph.relations.length, pairCount)}
          </p>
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
        <CanvasLayer scene={scene} box={box} pan={pan} zoom={zoom} onPainting={setPainting} />
        <svg
          ref={svg}
          className="map-canvas"
          viewBox={`0 0 ${mapWidth} ${mapHeight}`}
          role="group"
          aria-label={t.map.canvasLabel(drawnEntries)}
          aria-busy={pending}
          onPointerDown={(e) => {
            const hit = hitAt(e);
            pressed.current = hit;
            if (hit) handlers.press(e, hit.key);
            else startDrag(e, null);
          }}
          onPointerMove={(e) => {
            moveDrag(e);
            if (chapterMode && nodesOnCanvas && tooltip.current && e.buttons === 0)
              tooltip.current.textContent = hitAt(e)?.tooltip ?? "";
          }}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
          onPointerLeave={() => {
            if (tooltip.current) tooltip.current.textContent = "";
          }}
          onClick={() => {
            const hit = pressed.current;
            pressed.current = null;
            if (hit?.entityId) handlers.click(hit.entityId, hit.key);
          }}
        >
          {chapterMode && nodesOnCanvas && <title ref={tooltip} />}
          <g transform={`translate(${pan.x} ${pan.y}) scale(${zoom})`}>
            {shownChapters && (
              <>
                <EdgeLines className="map-mentions" edges={liveChapterEdges} at={shownKeyAt} />
                <ChapterLayers
                  layout={nodesOnCanvas ? draggedOnly(shownChapters, draggedKeys) : shownChapters}
                  limit={nodesOnCanvas ? Infinity : revealedEntries}
                  chapterTitle={t.map.chapterLabel}
                  nodeLabel={nodeLabel}
                  colourOf={colourOf}
                  on={handlers}
                />
              </>
            )}
            <EdgeLines className="map-mentions" edges={mentionEdges} at={shownAt} />
            <EdgeLines className="map-relations" edges={relationEdges} at={shownAt} />
            <EntityNodes
              nodes={standIns}
              limit={revealedNodes}
              onFocusChange={standInsInView ? setFocusedId : undefined}
              labelOf={nodeLabel}
              colourOf={colourOf}
              looseEnds={looseEnds}
              selectedId={selectedId}
              drawnHere={nodesOnCanvas ? draggedIds : null}
              on={handlers}
            />
            {mode === "focus" && shownGraph && (
              <FocusLabels relations={shownGraph.relations} nodes={shownNodes} at={shownAt} />
            )}
          </g>
        </svg>
        {pending && <div className="map-progress" aria-hidden="true" />}

        {!hasEdges && (
          <div className="map-empty">
            <div className="map-empty-title">{t.map.emptyTitle}</div>
            <p>{t.map.emptyBody}</p>
          </div>
        )}

        {mode === "world" && hasEdges && diagnostics && (
          <div className="map-diagnostic">
            <h2>{t.map.diagnostic}</h2>
            <dl>
              <div>
                <dt>{t.map.looseEnds}</dt>
                <dd>{diagnostics.looseEnds.size}</dd>
              </div>
              <div>
                <dt>{t.map.clusters}</dt>
                <dd>{diagnostics.clusters}</dd>
              </div>
              <div>
                <dt>{t.map.bridges}</dt>
                <dd>{diagnostics.bridges}</dd>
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

      <MapControls
        mode={mode}
        depth={depth}
        onDepth={(d) => resetPositionsThen(() => setDepth(d))}
        showCoMentions={showCoMentions}
        onToggleCoMentions={() => resetPositionsThen(() => setShowCoMentions((on) => !on))}
        pairCount={pairCount}
        categories={world.categories}
        hiddenCategoryIds={hiddenCategoryIds}
        onToggleCategory={(id) =>
          resetPositionsThen(() =>
            setHiddenCategoryIds((hidden) => {
              const next = new Set(hidden);
              if (!next.delete(id)) next.add(id);
              return next;
            }),
          )
        }
        onZoomIn={view.zoomIn}
        onZoomOut={view.zoomOut}
      />
    </div>
  );
}

export default ConnectionMapPage;
