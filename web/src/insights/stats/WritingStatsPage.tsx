// The writing statistics of the open world: words in the chosen period,
// today, the streak, active chapters, the last seven days, the words of each
// chapter and the month against the monthly goal, which is set here.

import { useEffect, useState, type KeyboardEvent } from "react";
import { Check, Pencil } from "lucide-react";
import { useMessages } from "../../i18n";
import { localDateKey, worldWordCount } from "../../store/doc";
import { kestrelStore } from "../../store/kestrelStore";
import type { World } from "../../store/records";
import {
  activeChapterCount,
  dailySeries,
  dayWords,
  goalProgress,
  monthWordTotal,
  sumRecentDays,
  wordsPerChapter,
  writingStreak,
} from "./writingStats";
import "../insights.css";

export type StatsPeriod = "week" | "month" | "total";
const periods: StatsPeriod[] = ["week", "month", "total"];

/** The stored goal as the field shows it: plain digits, empty for none or 0. */
function goalText(world: World | null): string {
  const goal = world?.writingStats?.monthlyGoal;
  return goal ? String(goal) : "";
}

/** The typed goal as stored: rounded when above 0, else none. */
export function parseGoal(text: string): number | null {
  const value = Number(text);
  return Number.isFinite(value) && value > 0 ? Math.round(value) : null;
}

export function WritingStatsPage() {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const [period, setPeriod] = useState<StatsPeriod>("month");
  const [editingGoal, setEditingGoal] = useState(false);
  const [goalInput, setGoalInput] = useState(() => goalText(world));
  const [goalInputWorldId, setGoalInputWorldId] = useState(world?.id ?? null);

  useEffect(() => kestrelStore.getState().recordWritingProgress(), []);

  if (!world) return null;
  if (world.id !== goalInputWorldId) {
    setGoalInputWorldId(world.id);
    setGoalInput(goalText(world));
  }

  const now = new Date();
  const daily = world.writingStats?.dailyWords ?? {};
  const goal = world.writingStats?.monthlyGoal;
  const today = dayWords(daily, localDateKey(now));
  const streak = writingStreak(daily, now);
  const chapters = activeChapterCount(world);
  const month = monthWordTotal(daily, now);
  const periodValue =
    period === "week" ? sumRecentDays(daily, now, 7) : period === "month" ? month : worldWordCount(world);
  const series = dailySeries(daily, now, 7);
  const dayScale = Math.max(1, ...series.map((d) => d.words));
  const rows = wordsPerChapter(world);
  const rowScale = Math.max(1, ...rows.map((r) => r.words));
  const progress = goalProgress(month, goal);
  const localNumber = new Intl.NumberFormat(t.intlLocale);
  const label: Record<StatsPeriod, string> = { week: t.stats.week, month: t.stats.month, total: t.stats.total };

  const confirmGoal = () => {
    kestrelStore.getState().setMonthlyGoal(parseGoal(goalInput));
    setEditingGoal(false);
  };
  const onGoalKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      confirmGoal();
    } else if (event.key === "Escape") {
      setGoalInput(goalText(kestrelStore.getState().kestrel));
      setEditingGoal(false);
    }
  };

  return (
    <div className="stats-page">
      <header className="stats-header">
        <h1>{t.stats.title}</h1>
        <div className="stats-period-tabs">
          {periods.map((p) => (
            <button
              key={p}
              type="button"
              className={p === period ? "stats-period-tab active" : "stats-period-tab"}
              onClick={() => setPeriod(p)}
            >
              {label[p]}
            </button>
          ))}
        </div>
      </header>

      <div className="stats-cards">
        <div className="stat-card">
          <div className="stat-card-value">{localNumber.format(periodValue)}</div>
          <div className="stat-card-label">{t.stats.wordsIn(label[period])}</div>
        </div>
        <div className="stat-card">
          <div className="stat-card-value">{localNumber.format(today)}</div>
          <div className="stat-card-label">{t.stats.wordsToday}</div>
        </div>
        <div className="stat-card">
          <div className="stat-card-value">{t.stats.streak(streak)}</div>
          <div className="stat-card-label">{t.stats.streakLabel}</div>
        </div>
        <div className="stat-card">
          <div className="stat-card-value">
            {chapters.active} / {chapters.total}
          </div>
          <div className="stat-card-label">{t.stats.activeChapters}</div>
        </div>
      </div>

      <div className="stats-columns">
        <div className="stats-main-column">
          <div className="stats-section-label">{t.stats.wordsPerDay}</div>
          <div className="daily-bar-chart">
            {series.map((d) => (
              <div
                key={d.dateKey}
                className={d.isToday ? "daily-bar today" : "daily-bar"}
                style={{ height: `${Math.max(2, (d.words / dayScale) * 100)}%` }}
                title={t.common.words(d.words)}
              />
            ))}
          </div>
          <div className="daily-bar-labels">
            {series.map((d) => (
              <span key={d.dateKey} className={d.isToday ? "today" : undefined}>
                {t.stats.weekdayLetters[d.weekday]}
              </span>
            ))}
          </div>

          <div className="stats-section-label stats-section-label-spaced">{t.stats.wordsPerChapter}</div>
          <div className="chapter-bar-list">
            {rows.length === 0 ? (
              <p className="placeholder-note">{t.stats.noChapters}</p>
            ) : (
              rows.map((row) => (
                <div key={row.chapterId} className="chapter-bar-row">
                  <span className="chapter-bar-title">{row.title}</span>
                  <div className="chapter-bar-track">
                    <div className="chapter-bar-fill" style={{ width: `${(row.words / rowScale) * 100}%` }} />
                  </div>
                  <span className="chapter-bar-count">{localNumber.format(row.words)}</span>
                </div>
              ))
            )}
          </div>
        </div>

        <div className="stats-goal-column">
          <div className="stats-section-label">{t.stats.monthlyGoal}</div>
          {progress ? (
            <div
              className="goal-donut"
              style={{
                background: `conic-gradient(var(--color-accent) 0 ${progress.pct}%, var(--color-ink-06) ${progress.pct}% 100%)`,
              }}
            >
              <div className="goal-donut-inner">
                <span className="goal-donut-pct">{progress.pct}%</span>
                <span className="goal-donut-detail">
                  {localNumber.format(progress.current)} / {localNumber.format(progress.goal)}
                </span>
              </div>
            </div>
          ) : (
            <p className="placeholder-note">{t.stats.noGoal}</p>
          )}
          <div className="form-field">
            <label className="form-label" htmlFor="stats-goal-input">
              {t.stats.monthlyGoalWords}
            </label>
            <div className="stats-goal-row">
              {editingGoal ? (
                <>
                  <input
                    id="stats-goal-input"
                    type="number"
                    min={0}
                    autoFocus
                    value={goalInput}
                    placeholder={t.stats.noGoalPlaceholder}
                    onChange={(e) => setGoalInput(e.target.value)}
                    onKeyDown={onGoalKey}
                  />
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={t.stats.confirmGoal}
                    title={t.stats.confirmGoal}
                    onClick={confirmGoal}
                  >
                    <Check size={15} />
                  </button>
                </>
              ) : (
                <>
                  <span className="stats-goal-value">
                    {goal ? localNumber.format(goal) : t.stats.noGoalPlaceholder}
                  </span>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={t.stats.editGoal}
                    title={t.stats.editGoal}
                    onClick={() => setEditingGoal(true)}
                  >
                    <Pencil size={14} />
                  </button>
                </>
              )}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}

export default WritingStatsPage;
