// Past versions of one chapter or one entry description, read from the open
// world's version snapshots.

import type { DocNode } from "./doc";
import { kestrelStore } from "./kestrelStore";
import { decodeSnapshot, type SnapshotPayload } from "./snapshots";
import { isDocNode } from "./file/worldFormat";

export interface ContentHistoryEntry {
  timestamp: string;
  content: DocNode;
}

/**
 * Oldest first; empty when that world is not the open one. Rejects when a
 * snapshot cannot be decoded; a version whose content is not a document (a
 * damaged or crafted file) is left out, so that it can never be restored.
 */
export async function loadContentHistory(
  worldId: string,
  pick: (payload: SnapshotPayload) => DocNode | undefined,
): Promise<ContentHistoryEntry[]> {
  const world = kestrelStore.getState().kestrel;
  if (!world || world.id !== worldId) return [];
  const entries: ContentHistoryEntry[] = [];
  for (const snapshot of world.versionSnapshots ?? []) {
    const content = pick(decodeSnapshot(snapshot));
    if (content !== undefined && isDocNode(content)) entries.push({ timestamp: snapshot.timestamp, content });
  }
  return entries;
}

export function loadChapterHistory(worldId: string, chapterId: string): Promise<ContentHistoryEntry[]> {
  return loadContentHistory(worldId, (p) => itemsOf(p.chapters).find((c) => c.id === chapterId)?.content);
}

export function loadEntityHistory(worldId: string, entityId: string): Promise<ContentHistoryEntry[]> {
  return loadContentHistory(worldId, (p) => itemsOf(p.entities).find((e) => e.id === entityId)?.content);
}

/** The records of a payload's list; none when it is not a list, and only the objects of one that is. */
function itemsOf(list: unknown): { id: unknown; content: DocNode }[] {
  return Array.isArray(list) ? list.filter((item) => typeof item === "object" && item !== null) : [];
}
