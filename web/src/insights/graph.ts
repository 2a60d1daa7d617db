// The entity graphs of one world: typed relations and co-mentions (two
// entries mentioned in the same chapter) between entries, and the graph of
// entries and the chapters that mention them.

import type { World } from "../store/records";
import { mentionFigures, type MentionFigures } from "./worldStats";

export interface GraphNode {
  entityId: string;
  name: string;
  categoryId: string;
  mentions: number;
}

export interface GraphRelation {
  sourceId: string;
  targetId: string;
  sourceLabel: string;
  /** The label of the first relation met the other way; absent when there is none. */
  targetLabel?: string;
}

export interface CoMention {
  sourceId: string;
  targetId: string;
}

export interface WorldGraph {
  nodes: GraphNode[];
  relations: GraphRelation[];
  mentions: CoMention[];
}

export interface ChapterNode {
  chapterId: string;
  title: string;
  entityCount: number;
}

export interface ChapterLink {
  entityId: string;
  chapterId: string;
}

export interface ChapterGraph {
  entities: GraphNode[];
  chapters: ChapterNode[];
  links: ChapterLink[];
}

export type Adjacency = Map<string, Set<string>>;

export const emptyGraph = (): WorldGraph => ({ nodes: [], relations: [], mentions: [] });

const keySeparator = "\u0000";

/** The key of an unordered pair: the id that sorts first (by code units), U+0000, the other. */
export function pairKey(a: string, b: string): string {
  return a < b ? a + keySeparator + b : b + keySeparator + a;
}

/**
 * A world's co-mention pairs as they are found: pair k joins the entries at
 * `ends[2k]` and `ends[2k+1]` of the world's entry list; `list` makes (once)
 * the `CoMention` records, in the same order.
 */
export interface CoMentionPairs {
  count: number;
  ends: Int32Array;
  list(): CoMention[];
}

/**
 * Every unordered pair of entries mentioned in a common chapter, once, in
 * the order in which the pairs are first met going through the chapters'
 * groups (a chapter's group being its entries in world order, the groups in
 * the order their chapters are first met). Pairs are kept as numbers made of
 * the two entries' positions in the world (a bit per pair while the world
 * is small enough), never as texts.
 */
function coMentionPairs(world: World, chapterMentionsByEntity: Map<string, Set<string>>): CoMentionPairs {
  // An id held by two entries counts as the first of them.
  const first = new Map<string, number>();
  world.entities.forEach((e, i) => {
    if (!first.has(e.id)) first.set(e.id, i);
  });
  const groups = new Map<string, number[]>();
  for (const entity of world.entities) {
    const at = first.get(entity.id)!;
    for (const chapterId of chapterMentionsByEntity.get(entity.id) ?? []) {
      let group = groups.get(chapterId);
      if (!group) groups.set(chapterId, (group = []));
      group.push(at);
    }
  }
  // The groups one after the other, with where each starts.
  const starts = [0];
  const members: number[] = [];
  for (const group of groups.values()) {
    for (const m of group) members.push(m);
    starts.push(members.length);
  }
  const ends = pairsOf(Int32Array.from(members), starts, world.entities.length);
  const count = ends.length / 2;
  const ids = world.entities.map((e) => e.id);
  let listed: CoMention[] | undefined;
  const list = () =>
    (listed ??= Array.from({ length: count }, (_, k) => {
      const x = ids[ends[2 * k]];
      const y = ids[ends[2 * k + 1]];
      return x < y ? { sourceId: x, targetId: y } : { sourceId: y, targetId: x };
    }));
  return { count, ends, list };
}

/**
 * The distinct pairs within each group of `members` (group g from
 * starts[g] to starts[g + 1]), as index pairs in the order first met. A pair
 * a < b of n entries is known by the number a × n + b.
 */
function pairsOf(members: Int32Array, starts: number[], n: number): Int32Array {
  // At most every pair within every group.
  let most = 0;
  for (let g = 0; g + 1 < starts.length; g++) {
    const size = starts[g + 1] - starts[g];
    most += (size * (size - 1)) / 2;
  }
  const out = new Int32Array(2 * Math.min(most, (n * (n - 1)) / 2));
  let count = 0;
  const bits = n <= bitPairLimit ? new Uint32Array(Math.ceil((n * n) / 32)) : null;
  const seen = bits ? null : new Set<number>();
  for (let g = 0; g + 1 < starts.length; g++) {
    const end = starts[g + 1];
    for (let i = starts[g]; i < end; i++) {
      const a = members[i];
      for (let j = i + 1; j < end; j++) {
        const b = members[j];
        if (a === b) continue;
        const key = a < b ? a * n + b : b * n + a;
        if (bits) {
          const word = key >>> 5;
          const bit = 1 << (key & 31);
          if (bits[word] & bit) continue;
          bits[word] |= bit;
        } else {
          if (seen!.has(key)) continue;
          seen!.add(key);
        }
        out[2 * count] = a;
        out[2 * count + 1] = b;
        count++;
      }
    }
  }
  return out.slice(0, 2 * count);
}

/** Up to this many entries, the pairs already met are kept as one bit each (8 MB at the limit). */
const bitPairLimit = 8192;

function graphNodes(world: World, mentionCounts: Map<string, number>): GraphNode[] {
  return world.entities.map((e) => ({ entityId: e.id, name: e.name, categoryId: e.categoryId, mentions: mentionCounts.get(e.id) ?? 0 }));
}

/**
 * The world graph without its co-mention records, and its co-mention pairs
 * to list when they are wanted (a world of thousands of entries can have a
 * million pairs, which the map needs only while its co-mention layer is on).
 */
export function buildGraphParts(world: World, stats: MentionFigures = mentionFigures(world)): { graph: WorldGraph; pairs: CoMentionPairs } {
  const nodes = graphNodes(world, stats.mentionCountByEntity);
  const ids = new Set(world.entities.map((e) => e.id));

  const byPair = new Map<string, GraphRelation>();
  const relations: GraphRelation[] = [];
  for (const holder of world.entities) {
    for (const relation of holder.relations) {
      const target = relation.targetEntityId;
      if (!ids.has(target) || target === holder.id) continue;
      const key = pairKey(holder.id, target);
      const known = byPair.get(key);
      if (!known) {
        const record: GraphRelation = { sourceId: holder.id, targetId: target, sourceLabel: relation.label };
        byPair.set(key, record);
        relations.push(record);
      } else if (known.sourceId === target && known.targetLabel === undefined) {
        known.targetLabel = relation.label;
      }
    }
  }

  return { graph: { nodes, relations, mentions: [] }, pairs: coMentionPairs(world, stats.chapterMentionsByEntity) };
}

export function buildWorldGraph(world: World): WorldGraph {
  const { graph, pairs } = buildGraphParts(world);
  return { ...graph, mentions: pairs.list() };
}

/** Each node's neighbours, through relations and, when asked, co-mentions. */
export function graphAdjacency(graph: WorldGraph, withMentions: boolean): Adjacency {
  const adjacency: Adjacency = new Map(graph.nodes.map((n) => [n.entityId, new Set<string>()]));
  const join = (a: string, b: string) => {
    adjacency.get(a)?.add(b);
    adjacency.get(b)?.add(a);
  };
  for (const r of graph.relations) join(r.sourceId, r.targetId);
  if (withMentions) for (const m of graph.mentions) join(m.sourceId, m.targetId);
  return adjacency;
}

/** The entries at most `depth` steps from the focus, with every edge among them. */
export function focusSubgraph(graph: WorldGraph, focusId: string, depth: number, withMentions: boolean): WorldGraph {
  const adjacency = graphAdjacency(graph, withMentions);
  if (!adjacency.has(focusId)) return emptyGraph();
  const reached = new Set([focusId]);
  let frontier = [focusId];
  for (let step = 0; step < depth && frontier.length > 0; step++) {
    const next: string[] = [];
    for (const id of frontier) {
      for (const neighbour of adjacency.get(id) ?? []) {
        if (reached.has(neighbour)) continue;
        reached.add(neighbour);
        next.push(neighbour);
      }
    }
    frontier = next;
  }
  const inside = (e: { sourceId: string; targetId: string }) => reached.has(e.sourceId) && reached.has(e.targetId);
  return {
    nodes: graph.nodes.filter((n) => reached.has(n.entityId)),
    relations: graph.relations.filter(inside),
    mentions: withMentions ? graph.mentions.filter(inside) : [],
  };
}

/** `stats`: the world's mention figures, when the caller has them already. */
export function buildChapterGraph(world: World, stats: MentionFigures = mentionFigures(world)): ChapterGraph {
  const entities = graphNodes(world, stats.mentionCountByEntity);
  const links: ChapterLink[] = [];
  const counts = new Map<string, number>();
  for (const entity of world.entities) {
    for (const chapterId of stats.chapterMentionsByEntity.get(entity.id) ?? []) {
      links.push({ entityId: entity.id, chapterId });
      counts.set(chapterId, (counts.get(chapterId) ?? 0) + 1);
    }
  }
  const chapters = stats.chapters.map((row) => ({ chapterId: row.id, title: row.title, entityCount: counts.get(row.id) ?? 0 }));
  return { entities, chapters, links };
}
