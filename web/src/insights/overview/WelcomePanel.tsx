// The overview of the open world: its name and progress, a featured
// milestone, what could be done today, further facts and the passages
// shared most, each of which can be shared as an image card.

import { useEffect, useMemo, useReducer, useRef, useState } from "react";
import { Share2, Sparkles } from "lucide-react";
import { useMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { navigationStore } from "../../store/navigationStore";
import { sortedSharedExcerpts } from "../../store/snapshots";
import { ItemButton } from "../../ui/interaction";
import {
  ShareCardModal,
  cardContentFromExcerpt,
  excerptDisplayText,
  milestoneCardContent,
  type ShareCardContent,
} from "../../share";
import { useFocusWhenLost } from "../../ui/focusTrap";
import { buildMilestones } from "./milestones";
import { activeDaysWindow, countActiveDays } from "../stats/writingStats";
import { buildSuggestions, worldStatSteps, type SuggestionTarget, type WorldStats } from "../stats/worldStats";
import type { World } from "../../store/records";
import "../insights.css";

/** How many shared passages the overview lists. */
const sharedShown = 3;

function openTarget(target: SuggestionTarget): void {
  const nav = navigationStore.getState();
  if (target.type === "entity") nav.requestEntity(target.id);
  else if (target.type === "chapter") nav.requestChapter(target.id);
  else nav.requestBook();
}

/** The share icon button of a milestone. */
function ShareButton({
  className,
  size,
  label,
  onClick,
}: {
  className: string;
  size: number;
  label: string;
  onClick(): void;
}) {
  return (
    <button type="button" className={className} title={label} aria-label={label} onClick={onClick}>
      <Share2 size={size} />
    </button>
  );
}

/** How long the figures may be worked out within one task of the page. */
const statsSliceMs = 24;

/** The figures of one world, worked out a slice of time at a time. */
class StatsJob {
  private readonly steps: Generator<void, WorldStats, void>;
  stats: WorldStats | null = null;
  constructor(world: World) {
    this.steps = worldStatSteps(world);
  }
  /** Works for one slice; true once the figures are there. */
  work(): boolean {
    const end = performance.now() + statsSliceMs;
    while (!this.stats) {
      const step = this.steps.next();
      if (step.done) this.stats = step.value;
      else if (performance.now() >= end) return false;
    }
    return true;
  }
}

/**
 * The world's figures: worked out within the render when that takes a
 * slice or less (a small world, or one whose documents were counted
 * before), else in the tasks that follow, the page drawing between them;
 * null until then. A large world's first count held the first frame of its
 * open some 150 ms.
 */
function useWorldStats(world: World | null): WorldStats | null {
  const job = useMemo(() => (world ? new StatsJob(world) : null), [world]);
  const [, counted] = useReducer((n: number) => n + 1, 0);
  const done = job !== null && (job.stats !== null || job.work());
  useEffect(() => {
    if (!job || done) return;
    let timer = setTimeout(function slice() {
      if (job.work()) counted();
      else timer = setTimeout(slice, 0);
    }, 0);
    return () => clearTimeout(timer);
  }, [job, done]);
  return job?.stats ?? null;
}

export interface WelcomePanelProps {
  /** A card was saved: the caller counts the share. */
  onCardShared(): void;
}

export function WelcomePanel({ onCardShared }: WelcomePanelProps) {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const [card, setCard] = useState<ShareCardContent | null>(null);
  // A new world opens here, from the start screen whose form had the focus.
  const heading = useRef<HTMLHeadingElement>(null);
  useFocusWhenLost(heading);

  const counted = useWorldStats(world);
  const derived = useMemo(() => {
    if (!world || !counted) return null;
    return {
      stats: counted,
      suggestions: buildSuggestions(world, t, counted),
      milestones: buildMilestones(world, t, counted),
    };
  }, [world, counted, t]);

  if (!world) return null;
  // Until the figures are there, the world's name alone.
  if (!derived)
    return (
      <div className="welcome-panel">
        <div className="welcome-panel-head">
          <h1 ref={heading} tabIndex={-1} data-focus-landing="">
            {world.name}
          </h1>
        </div>
      </div>
    );
  const { stats, suggestions, milestones } = derived;
  const shared = sortedSharedExcerpts(world).slice(0, sharedShown);
  const activeDays = countActiveDays(world.writingStats?.dailyWords ?? {}, new Date());
  const [featured, ...facts] = milestones;
  const shareMilestone = (shareText: string) => setCard(milestoneCardContent(shareText, world));

  return (
    <div className="welcome-panel">
      <div className="welcome-panel-head">
        <h1 ref={heading} tabIndex={-1} data-focus-landing="">
          {world.name}
        </h1>
        {stats.totalWords > 0 && (
          <p className="welcome-panel-progress">
            {activeDays > 0
              ? t.overview.progress(stats.totalWords, activeDays, activeDaysWindow)
              : t.overview.progressNoDays(stats.totalWords)}
          </p>
        )}
      </div>

      {featured && (
        <div className="welcome-milestone">
          <span className="welcome-milestone-icon">
            <Sparkles size={15} />
          </span>
          <p>{featured.text}</p>
          <ShareButton
            className="welcome-milestone-share"
            size={14}
            label={t.share.shareAsImage}
            onClick={() => shareMilestone(featured.shareText)}
          />
        </div>
      )}

      {suggestions.length > 0 && (
        <section className="welcome-suggestions">
          <span className="entity-sidebar-label">{t.overview.todo}</span>
          <ul>
            {suggestions.map((s) => {
              const target = s.target;
              if (!target) {
                return (
                  <li key={s.id} className="welcome-suggestion">
                    {s.text}
                  </li>
                );
              }
              const open = () => openTarget(target);
              return (
                <li key={s.id} className="welcome-suggestion actionable">
                  <ItemButton onClick={open}>{s.text}</ItemButton>
                </li>
              );
            })}
          </ul>
        </section>
      )}

      {facts.length > 0 && (
        <section className="welcome-facts">
          <span className="entity-sidebar-label">{t.overview.aboutWorld}</span>
          <ul>
            {facts.map((m) => (
              <li key={m.id}>
                <span className="welcome-fact-text">{m.text}</span>
                <ShareButton
                  className="welcome-fact-share"
                  size={13}
                  label={t.share.shareAsImage}
                  onClick={() => shareMilestone(m.shareText)}
                />
              </li>
            ))}
          </ul>
        </section>
      )}

      {shared.length > 0 && (
        <section className="welcome-shared">
          <span className="entity-sidebar-label">{t.overview.sharedExcerpts}</span>
          <ul>
            {shared.map((excerpt) => (
              <li key={excerpt.id}>
                <button
                  type="button"
                  className="welcome-shared-text"
                  title={t.overview.shareAgain}
                  onClick={() => setCard(cardContentFromExcerpt(excerpt, world))}
                >
                  {excerptDisplayText(excerpt)}
                </button>
                {excerpt.shareCount > 1 && <span className="welcome-shared-count">{excerpt.shareCount}×</span>}
              </li>
            ))}
          </ul>
        </section>
      )}

      {card && <ShareCardModal content={card} onClose={() => setCard(null)} onShared={onCardShared} />}
    </div>
  );
}

export default WelcomePanel;
