// The rows of a text's version history and the word difference between an
// earlier version and the current text.

import { diffWords } from "diff";
import { getMessages, type MessageTable } from "../i18n";
import { docPlainText, docWordCount, graphemes, type DocNode, type NameResolver } from "../store";
import type { ContentHistoryEntry } from "../store";

export interface VersionEntry {
  /** "current" for the current text, else the snapshot's time. */
  key: string;
  label: string;
  isCurrent: boolean;
  wordCount: number;
  deltaLabel: string;
  content: DocNode;
}

export interface DiffSegment {
  text: string;
  added: boolean;
  removed: boolean;
}

export const currentKey = "current";
/** Words of unchanged text kept on each side of the changes. */
export const diffContextWords = 10;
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
 * Text and white-space runs in turn, text pieces at both ends (empty ones
 * where the text starts or ends with space). A run ends only between
 * characters: a space that carries a combining mark is text.
 */
function pieces(text: string): string[] {
  const out = [""];
  let inSpace = false;
  for (const ch of graphemes(text)) {
    const space = /^\s+$/.test(ch);
    if (space !== inSpace) {
      out.push("");
      inSpace = space;
    }
    out[out.length - 1] += ch;
  }
  if (inSpace) out.push("");
  return out;
}

const limit = 2 * diffContextWords;

// Words as Intl.Segmenter finds them: a letter with its accents, an emoji
// with its modifiers and joiners, stays one piece, so no change strikes out
// half of a character.
let wordSegmenter: Intl.Segmenter | undefined;

/**
 * What the current text (`newerText`) has and lacks against an earlier
 * version, with a little context. Both are compared composed (NFC), so
 * the same letters typed another way are no change.
 */
export function buildDiffSegments(olderText: string, newerText: string): DiffSegment[] {
  wordSegmenter ??= new Intl.Segmenter(undefined, { granularity: "word" });
  const changes = diffWords(olderText.trim().normalize("NFC"), newerText.trim().normalize("NFC"), { intlSegmenter: wordSegmenter });
  const marked = (i: number) => changes[i].added || changes[i].removed;
  let first = -1;
  let last = -1;
  changes.forEach((_, i) => {
    if (!marked(i)) return;
    if (first < 0) first = i;
    last = i;
  });
  if (first < 0) return [{ text: noTextChange(), added: false, removed: false }];
  const segments: DiffSegment[] = [];
  const plain = (text: string) => segments.push({ text, added: false, removed: false });
  if (first > 0) {
    const p = pieces(changes[first - 1].value);
    plain(p.length > limit ? "…" + p.slice(-limit).join("") : p.join(""));
  }
  for (let i = first; i <= last; i++) {
    const c = changes[i];
    segments.push({ text: c.value, added: c.added, removed: c.removed });
  }
  if (last < changes.length - 1) {
    const p = pieces(changes[last + 1].value);
    plain(p.length > limit ? p.slice(0, limit).join("") + "…" : p.join(""));
  }
  return segments;
}

/** The plain text of a version as the difference view compares it. */
export function versionText(content: DocNode, resolveName: NameResolver): string {
  return docPlainText(content, resolveName);
}
