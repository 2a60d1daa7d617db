// Backlinks and chapter timelines, derived from the mentions in documents.

import { entityNameResolver, type DocNode, type NameResolver } from "./doc";
import type { Chapter, World } from "./records";

export interface MentionBacklink {
  sourceType: "chapter" | "entity";
  sourceId: string;
  sourceTitle: string;
  /** The whole text of the top-level block holding the mention, trimmed. */
  excerpt: string;
}

export interface TimelineEntry {
  chapterId: string;
  title: string;
  mentioned: boolean;
}

/** The text of a block for an excerpt: children joined with nothing between, mentions as current names. */
export function blockExcerptText(node: DocNode, resolve: NameResolver): string {
  if (node.type === "text") return node.text ?? "";
  if (node.type === "entityMention") {
    const id = node.attrs?.entityId;
    return resolve(id === undefined || id === null ? "" : String(id));
  }
  if (!node.content) return "";
  let text = "";
  for (const child of node.content) text += blockExcerptText(child, resolve);
  return text;
}

/** Adds to `ids` every entity the node mentions, at any depth. */
export function collectMentionIds(node: DocNode, ids: Set<string>): void {
  if (node.type === "entityMention") {
    const id = node.attrs?.entityId;
    if (id !== undefined && id !== null && id !== "") ids.add(String(id));
    return;
  }
  if (node.content) for (const child of node.content) collectMentionIds(child, ids);
}

/** Entity id to the places that mention it: chapters in list order, then descriptions. */
export function buildMentionIndex(world: World): Map<string, MentionBacklink[]> {
  const resolve = entityNameResolver(world);
  const index = new Map<string, MentionBacklink[]>();
  const scan = (doc: DocNode, sourceType: MentionBacklink["sourceType"], sourceId: string, sourceTitle: string) => {
    for (const block of doc.content ?? []) {
      const ids = new Set<string>();
      collectMentionIds(block, ids);
      if (ids.size === 0) continue;
      const excerpt = blockExcerptText(block, resolve).trim();
      for (const id of ids) {
        let list = index.get(id);
        if (!list) index.set(id, (list = []));
        list.push({ sourceType, sourceId, sourceTitle, excerpt });
      }
    }
  };
  for (const chapter of world.chapters) scan(chapter.content, "chapter", chapter.id, chapter.title);
  for (const entity of world.entities) if (entity.content) scan(entity.content, "entity", entity.id, entity.name);
  return index;
}

// Documents are never changed in place, and the editor keeps the objects of
// the blocks an edit did not touch: the entities each top-level block
// mentions are kept with the block, and where each entity is mentioned is
// kept with the document. Finding one entity's backlinks after an edit then
// rescans only the edited blocks, and works out only that entity's excerpts.
const blockMentionIds = new WeakMap<DocNode, readonly string[]>();
const docMentionBlocks = new WeakMap<DocNode, ReadonlyMap<string, readonly number[]>>();

function mentionIdsOfBlock(block: DocNode): readonly string[] {
  let ids = blockMentionIds.get(block);
  if (ids === undefined) {
    const found = new Set<string>();
    collectMentionIds(block, found);
    ids = [...found];
    if (typeof block === "object" && block !== null) blockMentionIds.set(block, ids);
  }
  return ids;
}

/**
 * Entity id to the indices of the document's top-level blocks that mention
 * it, in order; the entities in the order they are first mentioned.
 */
export function mentionBlocks(doc: DocNode): ReadonlyMap<string, readonly number[]> {
  let blocks = docMentionBlocks.get(doc);
  if (blocks === undefined) {
    const found = new Map<string, number[]>();
    (doc.content ?? []).forEach((block, i) => {
      for (const id of mentionIdsOfBlock(block)) {
        let list = found.get(id);
        if (!list) found.set(id, (list = []));
        list.push(i);
      }
    });
    blocks = found;
    if (typeof doc === "object" && doc !== null) docMentionBlocks.set(doc, blocks);
  }
  return blocks;
}

/** The backlinks of one entity: `buildMentionIndex(world).get(entityId)`, or an empty list. */
export function entityBacklinks(world: World, entityId: string): MentionBacklink[] {
  let resolve: NameResolver | undefined;
  const links: MentionBacklink[] = [];
  const scan = (doc: DocNode, sourceType: MentionBacklink["sourceType"], sourceId: string, sourceTitle: string) => {
    const blocks = mentionBlocks(doc).get(entityId);
    if (!blocks) return;
    resolve ??= entityNameResolver(world);
    for (const i of blocks)
      links.push({ sourceType, sourceId, sourceTitle, excerpt: blockExcerptText(doc.content![i], resolve).trim() });
  };
  for (const chapter of world.chapters) scan(chapter.content, "chapter", chapter.id, chapter.title);
  for (const entity of world.entities) if (entity.content) scan(entity.content, "entity", entity.id, entity.name);
  return links;
}

/** Every chapter by `order` (ties in list order) with its title as stored, marked when one of the backlinks is in it. */
export function chapterTimeline(
  chapters: readonly Chapter[],
  backlinks: readonly Pick<MentionBacklink, "sourceType" | "sourceId">[],
): TimelineEntry[] {
  const mentioned = new Set(backlinks.filter((b) => b.sourceType === "chapter").map((b) => b.sourceId));
  return [...chapters]
    .sort((a, b) => a.order - b.order)
    .map((c) => ({ chapterId: c.id, title: c.title, mentioned: mentioned.has(c.id) }));
}
