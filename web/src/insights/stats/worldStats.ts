// Figures of one world (chapter words, where and how often each entry is
// mentioned) and the to-do suggestions of the overview built from them.

import { getMessages, type MessageTable } from "../../i18n";
import { docWordCount, entityNameResolver, type DocNode } from "../../store/doc";
import { mentionBlocks } from "../../store/mentions";
import type { Chapter, World } from "../../store/records";

/** Chapters an undescribed entry must appear in before it is suggested. */
export const describeMinChapters = 3;
/** Chapters with words before a missing cover is suggested. */
export const coverMinChapters = 3;

export interface ChapterRow {
  id: string;
  title: string;
  words: number;
}

export interface WorldStats {
  /** Every chapter by `order` (equal orders keep their stored sequence). */
  chapters: ChapterRow[];
  /** Entry id to the chapters that mention it at least once. */
  chapterMentionsByEntity: Map<string, Set<string>>;
  /** Entry id to its number of mention records (chapter and description blocks). */
  mentionCountByEntity: Map<string, number>;
  totalWords: number;
}

export type SuggestionTarget = { type: "entity"; id: string } | { type: "chapter"; id: string } | { type: "book" };

export interface Suggestion {
  id: string;
  text: string;
  target?: SuggestionTarget;
}

/** The title shown for a chapter: the stored one, or the untitled text of the interface's language. */
export const chapterTitle = (chapter: Pick<Chapter, "title">): string =>
  chapter.title === "" ? getMessages().common.untitled : chapter.title;

/** The chapters in reading order: by `order`, ties in stored order. */
export function chaptersByOrder(world: World): Chapter[] {
  return [...world.chapters].sort((a, b) => a.order - b.order);
}

/** Where and how often each entry is mentioned, and the chapters in reading order: the figures without the word counts. */
export type MentionFigures = Pick<WorldStats, "chapterMentionsByEntity" | "mentionCountByEntity"> & {
  chapters: Omit<ChapterRow, "words">[];
};

/**
 * The mention figures, worked out a document at a time: the generator yields
 * after each chapter or description it reads and returns the figures.
 */
export function* mentionFigureSteps(world: World): Generator<void, MentionFigures, void> {
  const chapters = chaptersByOrder(world).map((c) => ({ id: c.id, title: chapterTitle(c) }));
  const chapterMentionsByEntity = new Map<string, Set<string>>();
  const mentionCountByEntity = new Map<string, number>();
  for (const entity of world.entities) {
    chapterMentionsByEntity.set(entity.id, new Set());
    mentionCountByEntity.set(entity.id, 0);
  }
  // As the mention index counts them (one per top-level block that mentions an entry, chapters
  // in list order, then descriptions), without the excerpts it also keeps. What each document
  // mentions is kept with it, so only documents edited since the last count are read again.
  const scan = (doc: DocNode, chapterId: string | null) => {
    for (const [id, blocks] of mentionBlocks(doc)) {
      const count = mentionCountByEntity.get(id);
      if (count === undefined) continue;
      mentionCountByEntity.set(id, count + blocks.length);
      if (chapterId !== null) chapterMentionsByEntity.get(id)!.add(chapterId);
    }
  };
  for (const chapter of world.chapters) {
    scan(chapter.content, chapter.id);
    yield;
  }
  for (const entity of world.entities) {
    if (!entity.content) continue;
    scan(entity.content, null);
    yield;
  }
  return { chapters, chapterMentionsByEntity, mentionCountByEntity };
}

/** What the steps return, once they are all taken. */
function finished<T>(steps: Generator<void, T, void>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

export function mentionFigures(world: World): MentionFigures {
  return finished(mentionFigureSteps(world));
}

/**
 * The world's figures, worked out a document at a time: the generator yields
 * after each chapter or description it reads and returns the figures.
 */
export function* worldStatSteps(world: World): Generator<void, WorldStats, void> {
  const figures = yield* mentionFigureSteps(world);
  const resolve = entityNameResolver(world);
  const words = new Map<Chapter, number>();
  for (const chapter of world.chapters) {
    words.set(chapter, docWordCount(chapter.content, resolve));
    yield;
  }
  const chapters = chaptersByOrder(world).map((c) => ({ id: c.id, title: chapterTitle(c), words: words.get(c)! }));
  const totalWords = chapters.reduce((sum, row) => sum + row.words, 0);
  return { ...figures, chapters, totalWords };
}

export function computeWorldStats(world: World): WorldStats {
  return finished(worldStatSteps(world));
}

/** Up to four to-do items, never none. */
export function buildSuggestions(
  world: World,
  messages: MessageTable,
  stats: WorldStats = computeWorldStats(world),
): Suggestion[] {
  const t = messages.suggestions;
  const out: Suggestion[] = [];
  const chapterCount = (id: string) => stats.chapterMentionsByEntity.get(id)?.size ?? 0;
  const mentionCount = (id: string) => stats.mentionCountByEntity.get(id) ?? 0;

  const undescribed = world.entities
    .filter((e) => chapterCount(e.id) >= describeMinChapters && e.content === undefined && e.summary.trim() === "")
    .sort((a, b) => chapterCount(b.id) - chapterCount(a.id));
  for (const e of undescribed.slice(0, 2)) {
    out.push({
      id: `describe-${e.id}`,
      text: t.describeEntity(e.name, chapterCount(e.id)),
      target: { type: "entity", id: e.id },
    });
  }

  const unmentioned = world.entities.filter((e) => mentionCount(e.id) === 0);
  if (unmentioned.length >= 3) {
    out.push({ id: "orphans", text: t.orphans(unmentioned.length), target: { type: "entity", id: unmentioned[0].id } });
  } else if (unmentioned.length > 0) {
    const e = unmentioned[0];
    out.push({ id: `orphan-${e.id}`, text: t.orphan(e.name), target: { type: "entity", id: e.id } });
  }

  const unrelated = world.entities.find((e) => e.relations.length === 0 && mentionCount(e.id) > 0);
  if (unrelated && world.entities.length > 1) {
    out.push({
      id: `relate-${unrelated.id}`,
      text: t.relate(unrelated.name),
      target: { type: "entity", id: unrelated.id },
    });
  }

  if (world.cover === undefined && stats.chapters.filter((row) => row.words > 0).length >= coverMinChapters) {
    out.push({ id: "cover", text: t.cover, target: { type: "book" } });
  }

  const empty = stats.chapters.find((row) => row.words === 0);
  if (empty)
    out.push({ id: `write-${empty.id}`, text: t.writeChapter(empty.title), target: { type: "chapter", id: empty.id } });

  if (out.length < 3) {
    let shortest: ChapterRow | undefined;
    for (const row of stats.chapters) if (row.words > 0 && (!shortest || row.words < shortest.words)) shortest = row;
    if (shortest) {
      out.push({
        id: `expand-${shortest.id}`,
        text: t.expandChapter(shortest.title),
        target: { type: "chapter", id: shortest.id },
      });
    }
    out.push({ id: "share", text: t.shareSomething });
  }
  return out.slice(0, 4);
}
