// What the sidebar lists, in which order, and its two deletions that ask first.

import { getMessages } from "../../../i18n";
import { kestrelStore } from "../../../store/kestrelStore";
import type { Category, Chapter, Entity } from "../../../store/records";
import { confirmDialog } from "../../../ui/dialogs";

/** Chapters by `order`, a stable sort: equal orders keep their stored order. */
export function chaptersInOrder(chapters: readonly Chapter[]): Chapter[] {
  return chapters
    .map((chapter, index) => ({ chapter, index }))
    .sort((a, b) => a.chapter.order - b.chapter.order || a.index - b.index)
    .map((x) => x.chapter);
}

/**
 * The entries of each category in runs of at most `runLength`, for the
 * sidebar to draw run by run. A run (and a category's list of runs) is the
 * previous call's array when it holds the same entries, so that a change to
 * one entry leaves every other run the same object.
 */
export function categoryRuns(
  categories: readonly Category[],
  entities: readonly Entity[],
  runLength: number,
  previous: ReadonlyMap<string, readonly Entity[][]> = new Map(),
): Map<string, Entity[][]> {
  const members = new Map<string, Entity[]>(categories.map((c) => [c.id, []]));
  for (const e of entities) members.get(e.categoryId)?.push(e);
  const out = new Map<string, Entity[][]>();
  for (const [id, list] of members) {
    const before = previous.get(id) ?? [];
    const runs: Entity[][] = [];
    for (let at = 0; at < list.length; at += runLength) {
      const run = list.slice(at, at + runLength);
      const old = before[runs.length];
      runs.push(old && old.length === run.length && old.every((e, i) => e === run[i]) ? old : run);
    }
    const same = before.length === runs.length && runs.every((r, i) => r === before[i]);
    out.set(id, same ? (before as Entity[][]) : runs);
  }
  return out;
}

/** How many records carry each tag (a record counts once per tag). */
export function tagUseCounts(records: readonly { tags: readonly string[] }[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const r of records)
    for (let i = 0; i < r.tags.length; i++) {
      const id = r.tags[i];
      if (r.tags.indexOf(id) === i) counts.set(id, (counts.get(id) ?? 0) + 1);
    }
  return counts;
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
    count > 0
      ? t.dialogs.deleteCategoryWithEntities(category.name, count)
      : t.dialogs.deleteCategoryBody(category.name);
  const yes = await confirmDialog(body, { title: t.dialogs.deleteCategoryTitle, kind: "warning" });
  if (yes) kestrelStore.getState().deleteCategory(category.id);
  return yes;
}
