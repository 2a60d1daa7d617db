// What the sidebar lists, in which order, and its two deletions that ask first.

import { getMessages } from "../../../i18n";
import { kestrelStore } from "../../../store/kestrelStore";
import type { Category, Chapter, Entity, World } from "../../../store/records";
import { confirmDialog } from "../../../ui/dialogs";

/** Chapters by `order`, a stable sort: equal orders keep their stored order. */
export function chaptersInOrder(chapters: readonly Chapter[]): Chapter[] {
  return chapters
    .map((chapter, index) => ({ chapter, index }))
    .sort((a, b) => a.chapter.order - b.chapter.order || a.index - b.index)
    .map((x) => x.chapter);
}

/** Each category in stored order with its entries in stored order; entries of a missing category are in no group. */
export function categoryGroups(categories: readonly Category[], entities: readonly Entity[]): { category: Category; entities: Entity[] }[] {
  return categories.map((category) => ({
    category,
    entities: entities.filter((e) => e.categoryId === category.id),
  }));
}

/** How many chapters and entries carry the tag. */
export function tagUseCount(world: World, tagId: string): number {
  const carries = (r: { tags: readonly string[] }) => r.tags.includes(tagId);
  return world.chapters.filter(carries).length + world.entities.filter(carries).length;
}

/** The title a rename commits: the trimmed text, or the untitled text when nothing is left. */
export function renamedTitle(text: string, untitled: string): string {
  const trimmed = text.trim();
  return trimmed === "" ? untitled : trimmed;
}

/** Asks before deleting a chapter, then deletes it. */
export async function deleteChapterAsking(chapter: Chapter): Promise<void> {
  const t = getMessages();
  const yes = await confirmDialog(t.dialogs.deleteChapterBody(chapter.title), {
    title: t.dialogs.deleteChapterTitle,
    kind: "warning",
  });
  if (yes) kestrelStore.getState().deleteChapter(chapter.id);
}

/** Asks before deleting a category and its entries; true when it was deleted. */
export async function deleteCategoryAsking(category: Category): Promise<boolean> {
  const t = getMessages();
  const world = kestrelStore.getState().kestrel;
  const count = world ? world.entities.filter((e) => e.categoryId === category.id).length : 0;
  const body =
    count > 0 ? t.dialogs.deleteCategoryWithEntities(category.name, count) : t.dialogs.deleteCategoryBody(category.name);
  const yes = await confirmDialog(body, { title: t.dialogs.deleteCategoryTitle, kind: "warning" });
  if (yes) kestrelStore.getState().deleteCategory(category.id);
  return yes;
}
