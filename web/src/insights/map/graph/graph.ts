// The entity graphs of one world: typed relations and co-mentions (two
// entries mentioned in the same chapter) between entries, and the graph of
// entries and the chapters that mention them.

import type { World } from "../../../store/records";
import { coMentionEnds, type GraphInput } from "./graphModel";
import { mentionFigures, type MentionFigures } from "../../stats/worldStats";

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

/** Every entry's place in the world's list, an id held by two entries counting as the first of them. */
function entryPlaces(world: World): Map<string, number> {
  const first = new Map<string, number>();
  world.entities.forEach((e, i) => {
    if (!first.has(e.id)) first.set(e.id, i);
  });
  return first;
}

/** Where each entry's id sorts among the world's ids (by code units; equal ids in world order). */
function idRanks(ids: readonly string[]): Int32Array {
  // The default sort compares strings by code units, as `<` does, without a call back per comparison.
  const sorted = ids.slice().sort();
  const next = new Map<string, number>();
  sorted.forEach((id, place) => {
    if (!next.has(id)) next.set(id, place);
  });
  const rank = new Int32Array(ids.length);
  ids.forEach((id, entry) => {
    const place = next.get(id)!;
    rank[entry] = place;
    next.set(id, place + 1);
  });
  return rank;
}

/**
 * The chapters' groups of entries, one after the other: a chapter's group
 * being its entries in world order, the groups in the order their chapters
 * are first met going through the entries.
 */
function chapterGroups(world: World, places: Map<string, number>, chapterMentionsByEntity: Map<string, Set<string>>) {
  const groups = new Map<string, number[]>();
  for (const entity of world.entities) {
    const at = places.get(entity.id)!;
    for (const chapterId of chapterMentionsByEntity.get(entity.id) ?? []) {
      let group = groups.get(chapterId);
      if (!group) groups.set(chapterId, (group = []));
      group.push(at);
    }
  }
  const starts = [0];
  const members: number[] = [];
  for (const group of groups.values()) {
    for (const m of group) members.push(m);
    starts.push(members.length);
  }
  return { members: Int32Array.from(members), starts: Int32Array.from(starts) };
}

/** The co-mention records of pairs of entry places (each pair's first end being the id that sorts first). */
export function coMentionRecords(world: World, ends: Int32Array): CoMention[] {
  const ids = world.entities.map((e) => e.id);
  // Filled in a plain loop: `Array.from` with a function took twice as long for two million pairs.
  const records = new Array<CoMention>(ends.length / 2);
  for (let k = 0; k < records.length; k++) records[k] = { sourceId: ids[ends[2 * k]], targetId: ids[ends[2 * k + 1]] };
  return records;
}

function graphNodes(world: World, mentionCounts: Map<string, number>): GraphNode[] {
  return world.entities.map((e) => ({
    entityId: e.id,
    name: e.name,
    categoryId: e.categoryId,
    mentions: mentionCounts.get(e.id) ?? 0,
  }));
}

/**
 * The world graph without its co-mention records, and the world as the
 * graph work takes it (entry places instead of ids), from which the
 * co-mentions are found: a world of thousands of entries can have a million
 * pairs, which the map needs only while its co-mention layer is on.
 */
export function buildGraphBase(
  world: World,
  stats: MentionFigures = mentionFigures(world),
): { graph: WorldGraph; input: GraphInput } {
  const steps = graphBaseSteps(world, stats);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/** Entries handled between two yields of `graphBaseSteps`. */
const entriesPerStep = 250;

/** `buildGraphBase` in steps: the generator yields every few hundred entries and returns the same graph and input. */
export function* graphBaseSteps(
  world: World,
  stats: MentionFigures,
): Generator<void, { graph: WorldGraph; input: GraphInput }, void> {
  const nodes = graphNodes(world, stats.mentionCountByEntity);
  const places = entryPlaces(world);
  yield;

  const byPair = new Map<string, GraphRelation>();
  const relations: GraphRelation[] = [];
  const relationEnds: number[] = [];
  let count = 0;
  for (const holder of world.entities) {
    for (const relation of holder.relations) {
      const target = relation.targetEntityId;
      if (!places.has(target) || target === holder.id) continue;
      const key = pairKey(holder.id, target);
      const known = byPair.get(key);
      if (!known) {
        const record: GraphRelation = { sourceId: holder.id, targetId: target, sourceLabel: relation.label };
        byPair.set(key, record);
        relations.push(record);
        relationEnds.push(places.get(holder.id)!, places.get(target)!);
      } else if (known.sourceId === target && known.targetLabel === undefined) {
        known.targetLabel = relation.label;
      }
    }
    if (++count % entriesPerStep === 0) yield;
  }
  yield;

  const { members, starts } = chapterGroups(world, places, stats.chapterMentionsByEntity);
  yield;
  const rank = idRanks(world.entities.map((e) => e.id));
  const input: GraphInput = {
    n: world.entities.length,
    relationEnds: Int32Array.from(relationEnds),
    members,
    starts,
    rank,
  };
  return { graph: { nodes, relations, mentions: [] }, input };
}

export function buildWorldGraph(world: World): WorldGraph {
  const { graph, input } = buildGraphBase(world);
  return {
    ...graph,
    mentions: coMentionRecords(world, coMentionEnds(input.members, input.starts, input.n, input.rank)),
  };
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
  const steps = chapterGraphSteps(world, stats);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/**
 * `buildChapterGraph` in steps: the generator yields every few hundred
 * entries and returns the same graph. `entities` are the world's graph
 * nodes when the caller has them already (they are only read).
 */
export function* chapterGraphSteps(
  world: World,
  stats: MentionFigures,
  entities: GraphNode[] = graphNodes(world, stats.mentionCountByEntity),
): Generator<void, ChapterGraph, void> {
  yield;
  const links: ChapterLink[] = [];
  const counts = new Map<string, number>();
  let count = 0;
  for (const entity of world.entities) {
    for (const chapterId of stats.chapterMentionsByEntity.get(entity.id) ?? []) {
      links.push({ entityId: entity.id, chapterId });
      counts.set(chapterId, (counts.get(chapterId) ?? 0) + 1);
    }
    if (++count % entriesPerStep === 0) yield;
  }
  const chapters = stats.chapters.map((row) => ({
    chapterId: row.id,
    title: row.title,
    entityCount: counts.get(row.id) ?? 0,
  }));
  return { entities, chapters, links };
}
