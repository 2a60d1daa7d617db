import { describe, expect, it } from "vitest";
import { localDateKey } from "../../store/doc";
import { buildWorld } from "../../testing/world";
import {
  activeChapterCount,
  countActiveDays,
  dailySeries,
  goalProgress,
  localDay,
  monthWordTotal,
  streakMaxDays,
  sumRecentDays,
  wordsPerChapter,
  writingStreak,
} from "./writingStats";

// A Wednesday, in the afternoon, local time.
const now = new Date(2026, 2, 11, 15, 30);
/** dailyWords from values given today first, one per day going back. */
const back = (...values: number[]) => Object.fromEntries(values.map((v, i) => [localDateKey(localDay(now, -i)), v]));

describe("writing streak", () => {
  it.each<[string, Record<string, number>, number]>([
    ["nothing recorded", {}, 0],
    ["today 0, yesterday 10, before 5", back(0, 10, 5), 2],
    ["today 10, yesterday 0", back(10, 0, 7), 1],
    ["today −20, yesterday 5", back(-20, 5), 1],
    ["yesterday −3 ends it", back(4, -3, 8), 1],
    ["a gap ends it", { ...back(1, 1), [localDateKey(localDay(now, -3))]: 9 }, 2],
  ])("%s", (_name, daily, expected) => {
    expect(writingStreak(daily, now)).toBe(expected);
  });

  it("looks at 3650 days at most, today included", () => {
    const all = back(...Array.from({ length: streakMaxDays + 5 }, () => 1));
    expect(writingStreak(all, now)).toBe(3650);
    expect(writingStreak({ ...all, [localDateKey(now)]: 0 }, now)).toBe(3649);
  });
});

describe("daily series and sums", () => {
  it("labels a week taken on a Wednesday and marks today last", () => {
    const series = dailySeries(back(3, 0, -2), now, 7);
    expect(series.map((d) => d.weekday)).toEqual([4, 5, 6, 0, 1, 2, 3]);
    expect(series.map((d) => d.words)).toEqual([0, 0, 0, 0, -2, 0, 3]);
    expect(series.map((d) => d.isToday)).toEqual([false, false, false, false, false, false, true]);
    expect(series[0].dateKey).toBe("2026-03-05");
    expect(sumRecentDays(back(3, 0, -2, 0, 0, 0, 10, 99), now, 7)).toBe(11);
    expect(sumRecentDays({}, now, 7)).toBe(0);
  });

  it("steps by calendar day across a daylight-saving change", () => {
    // Lisbon moves its clocks forward on 2026-03-29: stepping by 24 hours
    // from half past midnight would land on the 28th twice.
    const zone = process.env.TZ;
    process.env.TZ = "Europe/Lisbon";
    try {
      const spring = new Date(2026, 2, 31, 0, 30);
      const keys = dailySeries({ "2026-03-28": 5, "2026-03-29": 1, "2026-03-30": 2, "2026-03-31": 3 }, spring, 5).map(
        (d) => `${d.dateKey}=${d.words}`,
      );
      expect(keys).toEqual(["2026-03-27=0", "2026-03-28=5", "2026-03-29=1", "2026-03-30=2", "2026-03-31=3"]);
      expect(writingStreak({ "2026-03-28": 5, "2026-03-29": 1, "2026-03-30": 2, "2026-03-31": 3 }, spring)).toBe(4);
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });

  it("sums the calendar month of now, later days included, ignoring unreadable keys", () => {
    const daily = {
      "2026-03-01": 5,
      "2026-03-31": 7,
      "2026-02-28": 100,
      "2025-03-11": 1000,
      "notes-x": 50,
      "2026-xx-11": 3,
    };
    expect(monthWordTotal(daily, now)).toBe(12);
    expect(monthWordTotal(back(9, 4), new Date(2026, 3, 1, 8))).toBe(0);
    expect(monthWordTotal({ "2026-04-01": 9, "2026-03-31": 4 }, new Date(2026, 3, 1, 8))).toBe(9);
  });

  it("reads a value that is not a number as 0", () => {
    const damaged = { [localDateKey(now)]: "12" as unknown as number, [localDateKey(localDay(now, -1))]: 4 };
    expect(dailySeries(damaged, now, 2).map((d) => d.words)).toEqual([4, 0]);
    expect(monthWordTotal(damaged, now)).toBe(4);
  });
});

describe("active days", () => {
  it.each<[string, Record<string, number>, number]>([
    ["nothing recorded", {}, 0],
    ["only 30 days ago", { [localDateKey(localDay(now, -30))]: 50 }, 0],
    ["29 days ago counts", { [localDateKey(localDay(now, -29))]: 1 }, 1],
    ["negative and zero days do not count", back(5, -4, 0, 3), 2],
    ["every day of the window", back(...Array.from({ length: 40 }, () => 2)), 30],
  ])("%s", (_name, daily, expected) => {
    expect(countActiveDays(daily, now)).toBe(expected);
  });
});

describe("chapters and goal", () => {
  it("lists chapters by order with stable ties and counts the active ones", () => {
    const world = buildWorld({
      chapters: [
        { title: "b", order: 1, paragraphs: ["um dois"] },
        { title: "", order: 1 },
        { title: "a", order: 0, paragraphs: ["x"] },
      ],
    });
    expect(wordsPerChapter(world)).toEqual([
      { chapterId: "c-a", title: "a", words: 1 },
      { chapterId: "c-b", title: "b", words: 2 },
      { chapterId: "c-", title: "(sem título)", words: 0 },
    ]);
    expect(activeChapterCount(world)).toEqual({ active: 2, total: 3 });
    expect(wordsPerChapter(buildWorld())).toEqual([]);
    expect(activeChapterCount(buildWorld())).toEqual({ active: 0, total: 0 });
  });

  it.each<[number, number | null | undefined, number | null]>([
    [1500, 1000, 100],
    [333, 1000, 33],
    [5, 1000, 1],
    [145, 1000, 15],
    [-50, 1000, -5],
    [12000, 10000, 100],
    [10, 0, null],
    [10, -3, null],
    [10, undefined, null],
    [10, null, null],
  ])("goal progress of %d against %s", (current, goal, pct) => {
    const progress = goalProgress(current, goal);
    expect(progress?.pct ?? null).toBe(pct);
    if (progress) expect([progress.current, progress.goal]).toEqual([current, goal]);
  });
});
