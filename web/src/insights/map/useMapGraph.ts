// The connection map's graphs, worked out without holding the page: the
// mention figures are read a few documents at a time between frames, and
// the co-mention pairs, the diagnostics and the subgraph each mode shows are
// worked out in the graph worker. Each value is null until it is known for
// the current input.

import { useEffect, useMemo, useRef, useState } from "react";
import type { World } from "../../store/records";
import { graphBaseSteps, type GraphNode, type GraphRelation, type WorldGraph } from "./graph/graph";
import type { GraphInput, IndexedDiagnostics, IndexedSubgraph } from "./graph/graphModel";
import { GraphRunner } from "./graph/graphRunner";
import { mentionFigureSteps, type MentionFigures } from "../stats/worldStats";

/** How long one slice of page work may take before it lets a frame be drawn. */
export const sliceMs = 8;

const nextTask = () => new Promise<void>((go) => setTimeout(go, 0));

/**
 * The value a generator returns, run in slices of at most about `sliceMs`
 * with a task boundary between them; null until it is done for the current
 * `make`. A new `make` drops the run in progress.
 */
export function useSliced<T>(make: (() => Generator<void, T, void>) | null): T | null {
  const [done, setDone] = useState<{ make: () => Generator<void, T, void>; value: T } | null>(null);
  useEffect(() => {
    if (!make) return;
    let current = true;
    const steps = make();
    (async () => {
      for (;;) {
        const until = performance.now() + sliceMs;
        let step = steps.next();
        while (!step.done && performance.now() < until) step = steps.next();
        if (step.done) {
          if (current) setDone({ make, value: step.value });
          return;
        }
        await nextTask();
        if (!current) return;
      }
    })().catch((error) => console.error("The map's figures failed.", error));
    return () => {
      current = false;
    };
  }, [make]);
  return make && done?.make === make ? done.value : null;
}

/** The answer of `ask`, null until it comes for the current `ask`. */
export function useAnswer<T>(ask: (() => Promise<T>) | null, what: string): T | null {
  const [done, setDone] = useState<{ ask: () => Promise<T>; value: T } | null>(null);
  useEffect(() => {
    if (!ask) return;
    let current = true;
    ask().then(
      (value) => {
        if (current) setDone({ ask, value });
      },
      (error) => console.error(`The map's ${what} failed.`, error),
    );
    return () => {
      current = false;
    };
  }, [ask, what]);
  return ask && done?.ask === ask ? done.value : null;
}

/** One graph worker per page, ended when the page closes. */
export function useGraphRunner(): GraphRunner {
  const runner = useRef<GraphRunner>(null);
  runner.current ??= new GraphRunner();
  useEffect(() => {
    const current = runner.current!;
    return () => current.dispose();
  }, []);
  return runner.current;
}

export interface MapGraph {
  figures: MentionFigures;
  /** The world graph without its co-mention records. */
  graph: WorldGraph;
  input: GraphInput;
  /** Each entry's place in the world (an id held twice counts as its first). */
  placeOf: ReadonlyMap<string, number>;
  /** The graph worker has the world; its number of co-mention pairs. */
  pairCount: number;
}

/** The open world's graph, once its figures are read and the graph worker has it. */
export function useMapGraph(runner: GraphRunner, world: World | null): MapGraph | null {
  const steps = useMemo(() => (world ? () => mentionFigureSteps(world) : null), [world]);
  const figures = useSliced(steps);
  const base = useSliced(
    useMemo(
      () =>
        world && figures
          ? function* () {
              const { graph, input } = yield* graphBaseSteps(world, figures);
              const placeOf = new Map<string, number>();
              graph.nodes.forEach((n, i) => {
                if (!placeOf.has(n.entityId)) placeOf.set(n.entityId, i);
              });
              return { figures, graph, input, placeOf };
            }
          : null,
      [world, figures],
    ),
  );
  const pairs = useAnswer(
    useMemo(() => (base ? () => runner.setWorld(base.input) : null), [runner, base]),
    "graph",
  );
  return useMemo(() => (base && pairs ? { ...base, pairCount: pairs.pairCount } : null), [base, pairs]);
}

/** The diagnostics of the whole world graph: loose ends (as ids), and the numbers of clusters and bridges. */
export interface MapDiagnostics {
  looseEnds: ReadonlySet<string>;
  clusters: number;
  bridges: number;
}

export function useMapDiagnostics(
  runner: GraphRunner,
  graph: MapGraph | null,
  withMentions: boolean,
): MapDiagnostics | null {
  const answer = useAnswer<IndexedDiagnostics>(
    useMemo(() => (graph ? () => runner.diagnose(withMentions) : null), [runner, graph, withMentions]),
    "diagnostics",
  );
  return useMemo(() => {
    if (!answer || !graph) return null;
    const nodes = graph.graph.nodes;
    return {
      looseEnds: new Set(Array.from(answer.looseEnds, (i) => nodes[i].entityId)),
      clusters: answer.clusters.length,
      bridges: answer.bridges.length,
    };
  }, [answer, graph]);
}

/** What the focus and world views show: entries, relations and the lines between them as places in `nodes`. */
export interface ShownGraph {
  nodes: GraphNode[];
  relations: GraphRelation[];
  relationEnds: Int32Array;
  mentionEnds: Int32Array;
}

export const noShown: ShownGraph = {
  nodes: [],
  relations: [],
  relationEnds: new Int32Array(0),
  mentionEnds: new Int32Array(0),
};

export function useShownGraph(
  runner: GraphRunner,
  graph: MapGraph | null,
  mode: "focus" | "world" | null,
  withMentions: boolean,
  hiddenCategoryIds: ReadonlySet<string>,
  focusId: string | null,
  depth: number,
): ShownGraph | null {
  const hidden = useMemo(() => {
    if (!graph) return null;
    const nodes = graph.graph.nodes;
    const mask = new Uint8Array(nodes.length);
    if (hiddenCategoryIds.size > 0) nodes.forEach((n, i) => (mask[i] = hiddenCategoryIds.has(n.categoryId) ? 1 : 0));
    return mask;
  }, [graph, hiddenCategoryIds]);
  const focus = focusId === null || !graph ? -1 : (graph.placeOf.get(focusId) ?? -1);
  const answer = useAnswer<IndexedSubgraph>(
    useMemo(
      () => (graph && hidden && mode ? () => runner.shown({ mode, withMentions, hidden, focus, depth }) : null),
      [runner, graph, hidden, mode, withMentions, focus, depth],
    ),
    "graph",
  );
  return useMemo(() => {
    if (!mode) return noShown;
    if (!answer || !graph) return null;
    const { nodes, relations } = graph.graph;
    return {
      nodes: Array.from(answer.nodes, (i) => nodes[i]),
      relations: Array.from(answer.relations, (k) => relations[k]),
      relationEnds: answer.relationEnds,
      mentionEnds: answer.mentionEnds,
    };
  }, [mode, answer, graph]);
}
