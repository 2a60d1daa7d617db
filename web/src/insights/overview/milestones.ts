// Short, true facts about a world that the overview features and that can be
// shared as image cards: each with a page wording and a card wording.

import type { MessageTable } from "../../i18n";
import type { World } from "../../store/records";
import { computeWorldStats, type WorldStats } from "../stats/worldStats";

export type MilestoneId = "most-present" | "never-together" | "longest-chapter" | "world-size" | "top-category";

export interface Milestone {
  id: MilestoneId;
  text: string;
  shareText: string;
}

/** The first chapter must have at least this many times the words of the second. */
const longestChapterFactor = 2.5;

export function buildMilestones(
  world: World,
  messages: MessageTable,
  stats: WorldStats = computeWorldStats(world),
): Milestone[] {
  const t = messages.milestones;
  const out: Milestone[] = [];
  const chaptersOf = (id: string) => stats.chapterMentionsByEntity.get(id) ?? new Set<string>();

  const ranking = world.entities
    .map((entity) => ({ entity, count: chaptersOf(entity.id).size }))
    .filter((r) => r.count > 0)
    .sort((a, b) => b.count - a.count);

  const first = ranking[0];
  if (first && first.count >= 3) {
    const category = world.categories.find((c) => c.id === first.entity.categoryId);
    const subject = category ? t.subjectPrefix(category.name.toLowerCase()) : t.theEntity;
    out.push({
      id: "most-present",
      text: t.mostPresent(first.entity.name, subject, first.count),
      shareText: t.mostPresentShare(first.entity.name, first.count),
    });
  }

  if (ranking.length >= 2) {
    const [a, b] = ranking;
    const bChapters = chaptersOf(b.entity.id);
    const met = [...chaptersOf(a.entity.id)].some((id) => bChapters.has(id));
    if (!met && a.count >= 2 && b.count >= 2) {
      out.push({
        id: "never-together",
        text: t.neverTogether(a.entity.name, b.entity.name),
        shareText: t.neverTogetherShare(a.entity.name, b.entity.name),
      });
    }
  }

  const written = stats.chapters.filter((row) => row.words > 0);
  if (written.length >= 3) {
    const [longest, second] = [...written].sort((a, b) => b.words - a.words);
    if (longest.words >= longestChapterFactor * second.words) {
      out.push({
        id: "longest-chapter",
        text: t.longestChapter(longest.title),
        shareText: t.longestChapterShare(longest.title, longest.words),
      });
    }
  }

  if (stats.totalWords > 0 && written.length >= 2) {
    const average = Math.round(stats.totalWords / written.length);
    out.push({
      id: "world-size",
      text: t.worldSize(stats.totalWords, written.length, average),
      shareText: t.worldSizeShare(stats.totalWords, written.length),
    });
  }

  const populated = world.categories
    .map((category) => ({ category, count: world.entities.filter((e) => e.categoryId === category.id).length }))
    .filter((r) => r.count > 0)
    .sort((a, b) => b.count - a.count);
  if (populated.length >= 2 && populated[0].count >= 3) {
    const { category, count } = populated[0];
    out.push({
      id: "top-category",
      text: t.topCategory(category.name, count),
      shareText: t.topCategoryShare(category.name, count),
    });
  }
  return out;
}
