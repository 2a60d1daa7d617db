// Where the web of a world is thin: entries joined to nothing, groups of
// three or more, and the entries that alone hold a group together.

import { graphAdjacency, type Adjacency, type WorldGraph } from "./graph";

export interface GraphDiagnostics {
  looseEnds: string[];
  clusters: string[][];
  bridges: string[];
}

export function diagnoseGraph(graph: WorldGraph, withMentions: boolean): GraphDiagnostics {
  const adjacency = graphAdjacency(graph, withMentions);
  const looseEnds = graph.nodes.filter((n) => adjacency.get(n.entityId)?.size === 0).map((n) => n.entityId);

  const seen = new Set<string>();
  const clusters: string[][] = [];
  for (const node of graph.nodes) {
    if (seen.has(node.entityId)) continue;
    const group: string[] = [];
    const stack = [node.entityId];
    seen.add(node.entityId);
    while (stack.length > 0) {
      const id = stack.pop()!;
      group.push(id);
      for (const neighbour of adjacency.get(id) ?? []) {
        if (seen.has(neighbour)) continue;
        seen.add(neighbour);
        stack.push(neighbour);
      }
    }
    if (group.length >= 3) clusters.push(group);
  }
  clusters.sort((a, b) => b.length - a.length);

  return { looseEnds, clusters, bridges: findArticulationPoints(adjacency) };
}

/**
 * The cut vertices of the graph, by an iterative depth-first search in the
 * manner of Tarjan's algorithm (no recursion, so long chains need no deep
 * call stack). A vertex enters when the child that proves it is finished; a
 * root with more than one child enters when its tree is done.
 */
export function findArticulationPoints(adjacency: Adjacency): string[] {
  const discovery = new Map<string, number>();
  const low = new Map<string, number>();
  const parent = new Map<string, string | null>();
  const result = new Set<string>();
  let counter = 0;

  for (const root of adjacency.keys()) {
    if (discovery.has(root)) continue;
    discovery.set(root, counter);
    low.set(root, counter);
    counter++;
    parent.set(root, null);
    let rootChildren = 0;
    const stack: { vertex: string; next: Iterator<string> }[] = [
      { vertex: root, next: (adjacency.get(root) ?? new Set()).values() },
    ];
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      const u = top.vertex;
      const step = top.next.next();
      if (step.done) {
        stack.pop();
        const p = parent.get(u);
        if (p !== null && p !== undefined) {
          low.set(p, Math.min(low.get(p)!, low.get(u)!));
          if (parent.get(p) !== null && low.get(u)! >= discovery.get(p)!) result.add(p);
        }
        continue;
      }
      const w = step.value;
      if (discovery.has(w)) {
        if (w !== parent.get(u)) low.set(u, Math.min(low.get(u)!, discovery.get(w)!));
        continue;
      }
      if (u === root) rootChildren++;
      parent.set(w, u);
      discovery.set(w, counter);
      low.set(w, counter);
      counter++;
      stack.push({ vertex: w, next: (adjacency.get(w) ?? new Set()).values() });
    }
    if (rootChildren > 1) result.add(root);
  }
  return [...result];
}
