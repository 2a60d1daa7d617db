// Tag rules shared by the tag chooser and its hosts.

import { foldText, kestrelStore, type Tag } from "../store";

export const maxTagSuggestions = 6;

/** The world's tags whose name holds the trimmed query (compared as `foldText` does), leaving out the item's own; at most six. */
export function tagSuggestions(tags: readonly Tag[], query: string, selectedTagIds: readonly string[]): Tag[] {
  const q = foldText(query.trim());
  if (q === "") return [];
  const selected = new Set(selectedTagIds);
  const out: Tag[] = [];
  for (const tag of tags) {
    if (out.length === maxTagSuggestions) break;
    if (!selected.has(tag.id) && foldText(tag.name).includes(q)) out.push(tag);
  }
  return out;
}

/**
 * The tag of that name (matched without regard to case, made when there is
 * none) added to an entry's tags unless it is there already.
 */
export function addEntityTag(entityId: string, name: string): void {
  const store = kestrelStore.getState();
  const tag = store.ensureTag(name);
  const entity = kestrelStore.getState().kestrel?.entities.find((e) => e.id === entityId);
  if (entity && !entity.tags.includes(tag.id)) store.updateEntity(entityId, { tags: [...entity.tags, tag.id] });
}

/** The entry without that tag; the tag stays in the world. */
export function removeEntityTag(entityId: string, tagId: string): void {
  const entity = kestrelStore.getState().kestrel?.entities.find((e) => e.id === entityId);
  if (entity) kestrelStore.getState().updateEntity(entityId, { tags: entity.tags.filter((id) => id !== tagId) });
}
