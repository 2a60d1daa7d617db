// The connection map's layouts, run in a worker: each change of a layout's
// input prepares a new run (new random start positions) and cancels the one
// still going; until its answer comes the layout is pending and the page
// shows its frame without it.

import { useEffect, useMemo, useRef, useState } from "react";
import { placeChapterLayout, type ChapterLayout, type PreparedChapterLayout } from "./layout/chapterLayout";
import { placeWorldLayout, prepareShownLayout, type ForceSpec, type LaidOutNode, type MapMode } from "./layout/layout";
import type { ShownGraph } from "./useMapGraph";
import { LayoutRunner } from "./layout/layoutRunner";

/** A span of the map's work, from `start` to now, in the page's performance timeline (the benchmarks read it). */
export function measureSince(name: string, start: number): void {
  performance.measure?.(`kestrelon:${name}`, { start });
}

export interface Laid<T> {
  /** The finished layout of the current input; null while it is being computed. */
  result: T | null;
  pending: boolean;
}

/** One runner per page, its worker ended when the page closes. */
function useRunner(): LayoutRunner {
  const runner = useRef<LayoutRunner>(null);
  runner.current ??= new LayoutRunner();
  useEffect(() => {
    const current = runner.current!;
    current.warm();
    return () => current.dispose();
  }, []);
  return runner.current;
}

function useLaid<P extends { spec: ForceSpec | null }, T>(
  runner: LayoutRunner,
  prepared: P | null,
  place: (prepared: P, xy: Float64Array | null) => T,
): Laid<T> {
  const [done, setDone] = useState<{ input: P; result: T } | null>(null);
  // Nothing to simulate (no nodes): placed at once.
  const immediate = useMemo(() => (prepared && !prepared.spec ? place(prepared, null) : null), [prepared, place]);
  useEffect(() => {
    if (!prepared?.spec) return;
    let current = true;
    const started = performance.now();
    runner.run(prepared.spec).then(
      (xy) => {
        if (xy) measureSince("map-layout", started);
        if (current && xy) setDone({ input: prepared, result: place(prepared, xy) });
      },
      (error) => console.error("The map's layout failed.", error),
    );
    return () => {
      current = false;
    };
  }, [runner, prepared, place]);
  if (!prepared) return { result: null, pending: false };
  if (immediate) return { result: immediate, pending: false };
  return done?.input === prepared ? { result: done.result, pending: false } : { result: null, pending: true };
}

/** The force layout of the focus and world views, or nothing while what they show is not known. */
export function useWorldLayout(
  runner: LayoutRunner,
  graph: ShownGraph | null,
  mode: MapMode,
  focusId: string | null,
): Laid<LaidOutNode[]> {
  const prepared = useMemo(
    () => (graph ? prepareShownLayout(graph.nodes, graph.relationEnds, graph.mentionEnds, mode, focusId) : null),
    [graph, mode, focusId],
  );
  return useLaid(runner, prepared, placeWorldLayout);
}

/** The chapters mode's layout of a prepared chapter graph (made off the render), or nothing without one. */
export function useChapterLayout(runner: LayoutRunner, prepared: PreparedChapterLayout | null): Laid<ChapterLayout> {
  return useLaid(runner, prepared, placeChapterLayout);
}

export { useRunner as useLayoutRunner };
