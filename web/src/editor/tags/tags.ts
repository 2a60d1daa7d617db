// Tag rules shared by the tag chooser and its hosts.

import { foldedText, itemsHolding, kestrelStore, type Tag } from "../../store";

export const maxTagSuggestions = 6;

/**
 * The world's tags whose name holds the trimmed query (without regard to case
 * or accents, those with the accents as typed first: `itemsHolding`), leaving
 * out the item's own; at most six.
 */
export function tagSuggestions(tags: readonly Tag[], query: string, selectedTagIds: readonly string[]): Tag[] {
  const selected = new Set(selectedTagIds);
  const offered = selected.size === 0 ? tags : tags.filter((tag) => !selected.has(tag.id));
  return itemsHolding(offered, (tag) => [foldedText(tag.name)], query.trim(), maxTagSuggestions);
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
