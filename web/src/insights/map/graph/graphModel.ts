// The connection map's graph work on entry positions instead of ids: the
// co-mention pairs, the neighbours of every entry, the diagnostics and the
// subgraph each mode shows, over typed arrays. It runs in the map's graph
// worker (or, where there is none, on the page's thread) and gives the same
// answers as the id-based functions of graph.ts and diagnostics.ts.

/**
 * The world as the graph work needs it. Entry i is the i-th entry of the
 * world; relation k joins `relationEnds[2k]` (its source) and
 * `relationEnds[2k+1]`; the chapters' groups of entries (each in world order)
 * lie one after the other in `members`, group g from `starts[g]` to
 * `starts[g + 1]`. `rank[i]` is where entry i's id sorts among all the ids.
 */
export interface GraphInput {
  n: number;
  relationEnds: Int32Array;
  members: Int32Array;
  starts: Int32Array;
  rank: Int32Array;
}

/**
 * The distinct pairs within each group, in the order first met, each as
 * (the entry whose id sorts first, the other): the co-mentions of the world.
 */
export function coMentionEnds(members: Int32Array, starts: Int32Array, n: number, rank: Int32Array): Int32Array {
  let most = 0;
  for (let g = 0; g + 1 < starts.length; g++) {
    const size = starts[g + 1] - starts[g];
    most += (size * (size - 1)) / 2;
  }
  let out = new Int32Array(2 * Math.min(most, (n * (n - 1)) / 2, 1 << 16));
  let count = 0;
  // A pair a < b of n entries is known by the number a × n + b: one bit each while the world is
  // small enough (the quickest by far), else in a table that grows with the pairs met.
  const bits = n <= bitPairLimit ? new Uint32Array(Math.ceil((n * n) / 32)) : null;
  const seen = bits ? null : new PairSet(n);
  for (let g = 0; g + 1 < starts.length; g++) {
    const end = starts[g + 1];
    for (let i = starts[g]; i < end; i++) {
      const a = members[i];
      for (let j = i + 1; j < end; j++) {
        const b = members[j];
        if (a === b) continue;
        if (bits) {
          const key = a < b ? a * n + b : b * n + a;
          const word = key >>> 5;
          const bit = 1 << (key & 31);
          if (bits[word] & bit) continue;
          bits[word] |= bit;
        } else if (!seen!.add(a < b ? a : b, a < b ? b : a)) continue;
        if (2 * count === out.length) {
          const grown = new Int32Array(2 * Math.min(2 * out.length, most, (n * (n - 1)) / 2));
          grown.set(out);
          out = grown;
        }
        const aFirst = rank[a] < rank[b];
        out[2 * count] = aFirst ? a : b;
        out[2 * count + 1] = aFirst ? b : a;
        count++;
      }
    }
  }
  return out.slice(0, 2 * count);
}

/**
 * Up to this many entries, the pairs already met are kept as one bit each
 * (32 MB at the limit, 12.5 MB at 10,000 entries): at 10,000 entries and two
 * million pairs the bits took a fifth of the table's time, its probes missing
 * the processor's caches once the table outgrew them.
 */
const bitPairLimit = 16384;

/** A set of pairs (a, b) of entries a < b of n, each known by the number a × n + b, in an open-addressed table. */
class PairSet {
  private keys = new Float64Array(1 << 12).fill(-1);
  /** The table holds 2^(32 - shift) keys; a pair's first place is the top bits of its hash. */
  private shift = 20;
  private size = 0;
  constructor(private readonly n: number) {}

  private place(a: number, b: number): number {
    return Math.imul(Math.imul(a, 0x9e3779b1) ^ b, 0x85ebca77) >>> this.shift;
  }

  /** Adds the pair; whether it was new. */
  add(a: number, b: number): boolean {
    const key = a * this.n + b;
    let keys = this.keys;
    const mask = keys.length - 1;
    let at = this.place(a, b);
    for (;;) {
      const k = keys[at];
      if (k === key) return false;
      if (k === -1) break;
      at = (at + 1) & mask;
    }
    keys[at] = key;
    if (2 * ++this.size > keys.length) {
      // Half full: twice the room, every key placed again.
      const old = keys;
      keys = this.keys = new Float64Array(2 * old.length).fill(-1);
      const wider = keys.length - 1;
      this.shift--;
      for (const k of old) {
        if (k === -1) continue;
        const ka = Math.floor(k / this.n);
        let to = this.place(ka, k - ka * this.n);
        while (keys[to] !== -1) to = (to + 1) & wider;
        keys[to] = k;
      }
    }
    return true;
  }
}

/**
 * Each entry's neighbours, entry i's from `offsets[i]` to `offsets[i + 1]` of
 * `neighbours`, each once, in the order they were first joined to it: the
 * relations, then (when given) the co-mentions, as `graphAdjacency` adds them.
 */
export interface IndexedAdjacency {
  offsets: Int32Array;
  neighbours: Int32Array;
}

export function indexedAdjacency(n: number, edgeLists: readonly Int32Array[]): IndexedAdjacency {
  const degree = new Int32Array(n + 1);
  for (const ends of edgeLists) for (let i = 0; i < ends.length; i++) degree[ends[i]]++;
  const start = new Int32Array(n + 1);
  for (let i = 0; i < n; i++) start[i + 1] = start[i] + degree[i];
  const fill = start.slice(0, n);
  const all = new Int32Array(start[n]);
  for (const ends of edgeLists) {
    for (let k = 0; k < ends.length; k += 2) {
      const a = ends[k];
      const b = ends[k + 1];
      all[fill[a]++] = b;
      all[fill[b]++] = a;
    }
  }
  // Drop repeats, keeping each neighbour's first place.
  const stamp = new Int32Array(n).fill(-1);
  const offsets = new Int32Array(n + 1);
  let out = 0;
  for (let v = 0; v < n; v++) {
    offsets[v] = out;
    for (let k = start[v]; k < start[v + 1]; k++) {
      const w = all[k];
      if (stamp[w] === v) continue;
      stamp[w] = v;
      all[out++] = w;
    }
  }
  offsets[n] = out;
  return { offsets, neighbours: all.slice(0, out) };
}

export interface IndexedDiagnostics {
  looseEnds: Int32Array;
  clusters: Int32Array[];
  bridges: Int32Array;
}

/** `diagnoseGraph` on positions: the same loose ends, clusters and bridges, in the same order. */
export function diagnoseIndexed(adjacency: IndexedAdjacency): IndexedDiagnostics {
  const { offsets, neighbours } = adjacency;
  const n = offsets.length - 1;
  const loose: number[] = [];
  for (let v = 0; v < n; v++) if (offsets[v + 1] === offsets[v]) loose.push(v);

  const seen = new Uint8Array(n);
  const stack = new Int32Array(n);
  const clusters: Int32Array[] = [];
  const group = new Int32Array(n);
  for (let v = 0; v < n; v++) {
    if (seen[v]) continue;
    let size = 0;
    let top = 0;
    stack[top++] = v;
    seen[v] = 1;
    while (top > 0) {
      const u = stack[--top];
      group[size++] = u;
      for (let k = offsets[u]; k < offsets[u + 1]; k++) {
        const w = neighbours[k];
        if (seen[w]) continue;
        seen[w] = 1;
        stack[top++] = w;
      }
    }
    if (size >= 3) clusters.push(group.slice(0, size));
  }
  clusters.sort((a, b) => b.length - a.length);
  return { looseEnds: Int32Array.from(loose), clusters, bridges: articulationPoints(adjacency) };
}

/** `findArticulationPoints` on positions: the same iterative depth-first search, the same order. */
export function articulationPoints({ offsets, neighbours }: IndexedAdjacency): Int32Array {
  const n = offsets.length - 1;
  const discovery = new Int32Array(n).fill(-1);
  const low = new Int32Array(n);
  const parent = new Int32Array(n).fill(-1);
  const inResult = new Uint8Array(n);
  const result: number[] = [];
  const add = (v: number) => {
    if (inResult[v]) return;
    inResult[v] = 1;
    result.push(v);
  };
  // The stack holds vertices and, beside each, the place of its next neighbour to visit.
  const stackVertex = new Int32Array(n);
  const stackNext = new Int32Array(n);
  let counter = 0;
  for (let root = 0; root < n; root++) {
    if (discovery[root] !== -1) continue;
    discovery[root] = low[root] = counter++;
    let rootChildren = 0;
    let top = 0;
    stackVertex[top] = root;
    stackNext[top++] = offsets[root];
    while (top > 0) {
      const u = stackVertex[top - 1];
      const next = stackNext[top - 1];
      if (next >= offsets[u + 1]) {
        top--;
        const p = parent[u];
        if (p !== -1) {
          if (low[u] < low[p]) low[p] = low[u];
          if (parent[p] !== -1 && low[u] >= discovery[p]) add(p);
        }
        continue;
      }
      stackNext[top - 1] = next + 1;
      const w = neighbours[next];
      if (discovery[w] !== -1) {
        if (w !== parent[u] && discovery[w] < low[u]) low[u] = discovery[w];
        continue;
      }
      if (u === root) rootChildren++;
      parent[w] = u;
      discovery[w] = low[w] = counter++;
      stackVertex[top] = w;
      stackNext[top++] = offsets[w];
    }
    if (rootChildren > 1) add(root);
  }
  return Int32Array.from(result);
}

/**
 * What a mode shows, as positions: its entries (their places in the world,
 * in world order), its relations (their places in the world's list) and
 * the lines to draw and lay out, as pairs of places in `nodes`: the
 * relations', then the co-mentions'.
 */
export interface IndexedSubgraph {
  nodes: Int32Array;
  relations: Int32Array;
  relationEnds: Int32Array;
  mentionEnds: Int32Array;
}

/** The edges of `ends` with both ends inside (`local` giving an entry's place among the shown ones, or -1): their places, and their ends as shown places. */
function edgesInside(ends: Int32Array, local: Int32Array) {
  const places: number[] = [];
  const shown: number[] = [];
  for (let k = 0; k < ends.length; k += 2) {
    const a = local[ends[k]];
    const b = local[ends[k + 1]];
    if (a < 0 || b < 0) continue;
    places.push(k / 2);
    shown.push(a, b);
  }
  return { places: Int32Array.from(places), ends: Int32Array.from(shown) };
}

function subgraphOf(inside: Uint8Array, relationEnds: Int32Array, mentionEnds: Int32Array | null): IndexedSubgraph {
  const nodes: number[] = [];
  const local = new Int32Array(inside.length).fill(-1);
  for (let v = 0; v < inside.length; v++) {
    if (!inside[v]) continue;
    local[v] = nodes.length;
    nodes.push(v);
  }
  const relations = edgesInside(relationEnds, local);
  return {
    nodes: Int32Array.from(nodes),
    relations: relations.places,
    relationEnds: relations.ends,
    mentionEnds: mentionEnds ? edgesInside(mentionEnds, local).ends : new Int32Array(0),
  };
}

/** The world view: every entry not hidden, and the edges among them (the co-mentions when given). */
export function shownSubgraph(
  hidden: Uint8Array,
  relationEnds: Int32Array,
  mentionEnds: Int32Array | null,
): IndexedSubgraph {
  const inside = new Uint8Array(hidden.length);
  for (let v = 0; v < hidden.length; v++) inside[v] = hidden[v] ? 0 : 1;
  return subgraphOf(inside, relationEnds, mentionEnds);
}

/**
 * `focusSubgraph` of the world without its hidden entries, on positions: the
 * entries at most `depth` steps from the focus through entries not hidden,
 * with every edge among them. Empty when the focus is hidden or none.
 */
export function focusIndexed(
  adjacency: IndexedAdjacency,
  hidden: Uint8Array,
  focus: number,
  depth: number,
  relationEnds: Int32Array,
  mentionEnds: Int32Array | null,
): IndexedSubgraph {
  const n = hidden.length;
  const reached = new Uint8Array(n);
  if (focus < 0 || focus >= n || hidden[focus]) return subgraphOf(reached, relationEnds, null);
  const { offsets, neighbours } = adjacency;
  reached[focus] = 1;
  let frontier = [focus];
  for (let step = 0; step < depth && frontier.length > 0; step++) {
    const next: number[] = [];
    for (const v of frontier) {
      for (let k = offsets[v]; k < offsets[v + 1]; k++) {
        const w = neighbours[k];
        if (reached[w] || hidden[w]) continue;
        reached[w] = 1;
        next.push(w);
      }
    }
    frontier = next;
  }
  return subgraphOf(reached, relationEnds, mentionEnds);
}

/** A request to the graph work, and its answer. */
export type GraphRequest =
  | { type: "world"; input: GraphInput }
  | { type: "diagnose"; withMentions: boolean }
  | { type: "shown"; mode: "world" | "focus"; withMentions: boolean; hidden: Uint8Array; focus: number; depth: number };

export type GraphAnswer = { pairCount: number } | IndexedDiagnostics | IndexedSubgraph;

/** The graph work's state: the last world given, its co-mentions and, once asked for, its neighbour lists. */
export class GraphModel {
  private input: GraphInput | null = null;
  private mentions: Int32Array | null = null;
  private adjacency: [IndexedAdjacency | null, IndexedAdjacency | null] = [null, null];

  handle(request: GraphRequest): GraphAnswer {
    if (request.type === "world") {
      const { input } = request;
      this.input = input;
      this.mentions = coMentionEnds(input.members, input.starts, input.n, input.rank);
      this.adjacency = [null, null];
      return { pairCount: this.mentions.length / 2 };
    }
    const input = this.input;
    if (!input) throw new Error("no world");
    const adjacency = (withMentions: boolean) =>
      (this.adjacency[withMentions ? 1 : 0] ??= indexedAdjacency(
        input.n,
        withMentions ? [input.relationEnds, this.mentions!] : [input.relationEnds],
      ));
    if (request.type === "diagnose") return diagnoseIndexed(adjacency(request.withMentions));
    const mentions = request.withMentions ? this.mentions : null;
    if (request.mode === "world") return shownSubgraph(request.hidden, input.relationEnds, mentions);
    return focusIndexed(
      adjacency(request.withMentions),
      request.hidden,
      request.focus,
      request.depth,
      input.relationEnds,
      mentions,
    );
  }
}

/** The typed arrays of an answer, to be handed over instead of copied. */
export function transferablesOf(answer: GraphAnswer): Transferable[] {
  const out: Transferable[] = [];
  for (const value of Object.values(answer)) {
    if (ArrayBuffer.isView(value)) out.push(value.buffer as ArrayBuffer);
    else if (Array.isArray(value))
      for (const v of value) if (ArrayBuffer.isView(v)) out.push((v as Int32Array).buffer as ArrayBuffer);
  }
  return out;
}
