// The rows of a text's version history and the word difference between an
// earlier version and the current text.

import { getMessages, type MessageTable } from "../../i18n";
import { docPlainText, docWordCount, type DocNode, type NameResolver } from "../../store";
import type { ContentHistoryEntry } from "../../store";
import { changedSegments, diffContextWords, type DiffSegment } from "./wordDiff";

export interface VersionEntry {
  /** "current" for the current text, else the snapshot's time. */
  key: string;
  label: string;
  isCurrent: boolean;
  wordCount: number;
  deltaLabel: string;
  content: DocNode;
}

export { diffContextWords, type DiffSegment };

export const currentKey = "current";
/** The one segment of a comparison that finds no change, in the interface's language. */
export const noTextChange = (): string => getMessages().version.noTextChange;

const dayMs = 86_400_000;

/** Whole local calendar days from `earlier` to `later`. */
export function localDayDifference(earlier: Date, later: Date): number {
  const midnight = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  return Math.round((midnight(later) - midnight(earlier)) / dayMs);
}

export function formatCount(count: number, t: MessageTable): string {
  return new Intl.NumberFormat(t.intlLocale).format(count);
}

export function versionTimeLabel(timestamp: string, now: Date, t: MessageTable): string {
  const at = new Date(timestamp);
  const time = new Intl.DateTimeFormat(t.intlLocale, { hour: "2-digit", minute: "2-digit" }).format(at);
  const days = localDayDifference(at, now);
  if (days <= 0) return t.version.timeToday(time);
  if (days === 1) return t.version.timeYesterday(time);
  return t.version.timeDaysAgo(days);
}

export function wordDeltaLabel(delta: number, t: MessageTable): string {
  if (delta === 0) return t.version.noChange;
  return t.version.wordDelta(delta > 0 ? "+" : "\u2212", formatCount(Math.abs(delta), t));
}

/** The current text first, then the earlier versions newest first. */
export function buildVersionEntries(
  content: DocNode,
  history: readonly ContentHistoryEntry[],
  now: Date,
  t: MessageTable,
  resolveName: NameResolver,
): VersionEntry[] {
  const sorted = [...history].sort((a, b) => (a.timestamp < b.timestamp ? 1 : a.timestamp > b.timestamp ? -1 : 0));
  const words = sorted.map((h) => docWordCount(h.content, resolveName));
  const currentWords = docWordCount(content, resolveName);
  const entries: VersionEntry[] = [
    {
      key: currentKey,
      label: t.version.nowCurrent,
      isCurrent: true,
      wordCount: currentWords,
      deltaLabel: t.version.wordTotal(formatCount(currentWords, t)),
      content,
    },
  ];
  sorted.forEach((h, i) => {
    const last = i === sorted.length - 1;
    entries.push({
      key: h.timestamp,
      label: versionTimeLabel(h.timestamp, now, t),
      isCurrent: false,
      wordCount: words[i],
      deltaLabel: last ? t.version.initialDraft : wordDeltaLabel(words[i] - words[i + 1], t),
      content: h.content,
    });
  });
  return entries;
}

/**
 * What the current text (`newerText`) has and lacks against an earlier
 * version, with a little context. Both are compared composed (NFC), so
 * the same letters typed another way are no change. The version panel
 * works this out in the diff worker (`changedSegments` there, this wrapping
 * here), so that a long chapter does not hold up the page.
 */
export function buildDiffSegments(olderText: string, newerText: string): DiffSegment[] {
  return segmentsOrNoChange(changedSegments(olderText, newerText));
}

/** The changed segments, or the one segment saying there is no change. */
export function segmentsOrNoChange(segments: DiffSegment[]): DiffSegment[] {
  return segments.length > 0 ? segments : [{ text: noTextChange(), added: false, removed: false }];
}

/** The plain text of a version as the difference view compares it. */
export function versionText(content: DocNode, resolveName: NameResolver): string {
  return docPlainText(content, resolveName);
}
