// Daily writing figures: streaks, series, sums over days and months, words
// per chapter and progress against a monthly goal. Days are local calendar
// days, stepped by calendar day so daylight-saving changes skip no date.

import { docWordCount, entityNameResolver, localDateKey } from "../../store/doc";
import type { World } from "../../store/records";
import { chapterTitle, chaptersByOrder } from "./worldStats";

/** The most days, today included, that a streak looks at. */
export const streakMaxDays = 3650;

export type DailyWords = Readonly<Record<string, number>>;

export interface DailyWordsEntry {
  dateKey: string;
  /** The day of the week, 0 for Sunday. */
  weekday: number;
  words: number;
  isToday: boolean;
}

export interface GoalProgress {
  current: number;
  goal: number;
  pct: number;
}

export interface ChapterWords {
  chapterId: string;
  title: string;
  words: number;
}

/** Local midnight of the day `offset` calendar days from `now`'s day. */
export function localDay(now: Date, offset = 0): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
}

/** A day's recorded value; 0 when absent (or not a number, as a damaged file may hold). */
export function dayWords(dailyWords: DailyWords, key: string): number {
  const value = Object.prototype.hasOwnProperty.call(dailyWords, key) ? dailyWords[key] : 0;
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

export function writingStreak(dailyWords: DailyWords, now: Date): number {
  let count = 0;
  for (let i = 0; i < streakMaxDays; i++) {
    const words = dayWords(dailyWords, localDateKey(localDay(now, -i)));
    if (words > 0) count++;
    else if (i > 0) break;
  }
  return count;
}

export function dailySeries(dailyWords: DailyWords, now: Date, n: number): DailyWordsEntry[] {
  const out: DailyWordsEntry[] = [];
  for (let i = n - 1; i >= 0; i--) {
    const day = localDay(now, -i);
    const dateKey = localDateKey(day);
    out.push({ dateKey, weekday: day.getDay(), words: dayWords(dailyWords, dateKey), isToday: i === 0 });
  }
  return out;
}

export function sumRecentDays(dailyWords: DailyWords, now: Date, n: number): number {
  return dailySeries(dailyWords, now, n).reduce((sum, day) => sum + day.words, 0);
}

export function monthWordTotal(dailyWords: DailyWords, now: Date): number {
  const year = now.getFullYear();
  const month = now.getMonth() + 1;
  let total = 0;
  for (const key of Object.keys(dailyWords)) {
    const [y, m] = key.split("-");
    if (Number(y) === year && Number(m) === month) total += dayWords(dailyWords, key);
  }
  return total;
}

export function wordsPerChapter(world: World): ChapterWords[] {
  const resolve = entityNameResolver(world);
  return chaptersByOrder(world).map((c) => ({
    chapterId: c.id,
    title: chapterTitle(c),
    words: docWordCount(c.content, resolve),
  }));
}

export function activeChapterCount(world: World): { active: number; total: number } {
  const resolve = entityNameResolver(world);
  const active = world.chapters.filter((c) => docWordCount(c.content, resolve) > 0).length;
  return { active, total: world.chapters.length };
}

/** None without a goal above 0; the percentage is capped at 100 but may be negative. */
export function goalProgress(current: number, goal: number | null | undefined): GoalProgress | null {
  if (goal === null || goal === undefined || !(goal > 0)) return null;
  // Multiplying first keeps exact halves exact (145 of 1,000 is 14.5, not 14.4999…).
  return { current, goal, pct: Math.min(100, Math.round((current * 100) / goal)) };
}

/** Local calendar days, today included, over which the overview counts days with writing. */
export const activeDaysWindow = 30;

/** Days of the last thirty, today included, with a positive net of words. */
export function countActiveDays(dailyWords: DailyWords, now: Date): number {
  let count = 0;
  for (let i = 0; i < activeDaysWindow; i++) if (dayWords(dailyWords, localDateKey(localDay(now, -i))) > 0) count++;
  return count;
}
