// The word difference between two texts, as the version panel shows it. It
// runs in the diff worker as well as on the page, so it imports nothing of
// the page's but the text helpers (no messages, no store).

import { diffWords, type ChangeObject } from "diff";
import { graphemes } from "../../store/text";

export interface DiffSegment {
  text: string;
  added: boolean;
  removed: boolean;
}

/** Words of unchanged text kept on each side of the changes. */
export const diffContextWords = 10;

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
 * version, with a little context; none when nothing changed. Both are
 * compared composed (NFC), so the same letters typed another way are no
 * change.
 */
export function changedSegments(olderText: string, newerText: string): DiffSegment[] {
  const changes = wordChanges(olderText.trim().normalize("NFC"), newerText.trim().normalize("NFC"));
  const marked = (i: number) => changes[i].added || changes[i].removed;
  let first = -1;
  let last = -1;
  changes.forEach((_, i) => {
    if (!marked(i)) return;
    if (first < 0) first = i;
    last = i;
  });
  if (first < 0) return [];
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

/** Up to this many words on each side, two texts are diffed whole. */
export const wholeDiffWords = 2000;

/**
 * The most edits (words and spaces added or removed) one diff looks for:
 * the search's time and memory grow with the square of the edits, and a
 * stretch that needs more is shown removed whole and added whole.
 */
export const maxDiffEdits = 2000;

type Change = Pick<ChangeObject<string>, "value" | "added" | "removed">;

/**
 * The word changes from `older` to `newer`: the unchanged, removed and
 * added runs in order. The unchanged and added runs give back `newer`; the
 * unchanged and removed ones hold the words of `older` (white space as the
 * diff places it: a change of white space alone is none). Long texts
 * are first cut at the words each of them holds exactly once, in the same
 * order in both (the longest such sequence), and the stretches between
 * those words are diffed one by one: a diff's cost grows with the length
 * of the texts times their edits, which on a rewritten chapter of a novel
 * took tens of seconds. (`wholeUpTo` is for the tests.)
 */
export function wordChanges(older: string, newer: string, wholeUpTo = wholeDiffWords): Change[] {
  const olderWords = wordsOf(older);
  const newerWords = wordsOf(newer);
  if (olderWords.length <= wholeUpTo && newerWords.length <= wholeUpTo) return merged(diffOrWhole(older, newer));
  const out: Change[] = [];
  // Each stretch is diffed with the shared words on its two sides, which the
  // diff keeps, so that it places the white space around a change as it
  // does in a whole text; they are then taken off its ends.
  let lead = { older: 0, newer: 0, length: 0 };
  for (const [i, j] of [...sharedOnce(older, olderWords, newer, newerWords), [olderWords.length, newerWords.length]]) {
    const last = i === olderWords.length;
    const trail = last
      ? { older: older.length, newer: newer.length, length: 0 }
      : { older: olderWords[i][0], newer: newerWords[j][0], length: olderWords[i][1] - olderWords[i][0] };
    out.push(
      ...stretchChanges(
        older.slice(lead.older, trail.older + trail.length),
        newer.slice(lead.newer, trail.newer + trail.length),
        lead.length,
        trail.length,
      ),
    );
    if (!last) out.push({ value: older.slice(trail.older, trail.older + trail.length), added: false, removed: false });
    lead = trail;
  }
  return merged(out);
}

/**
 * The changes between two stretches that start with the same `lead`
 * characters and end with the same `trail` ones, those left out.
 */
function stretchChanges(older: string, newer: string, lead: number, trail: number): Change[] {
  const inner = (text: string) => text.slice(lead, text.length - trail);
  const changes =
    older === newer ? [{ value: older, added: false, removed: false }] : diffWords(older, newer, diffOptions());
  const first = changes?.[0];
  const final = changes?.[changes.length - 1];
  const kept = (c: Change | undefined, part: string, atEnd: boolean) =>
    part === "" || (!!c && !c.added && !c.removed && (atEnd ? c.value.endsWith(part) : c.value.startsWith(part)));
  if (!changes) return asWhole(inner(older), inner(newer));
  if (
    !kept(first, older.slice(0, lead), false) ||
    !kept(final, older.slice(older.length - trail), true) ||
    (changes.length === 1 && first!.value.length < lead + trail)
  ) {
    return diffOrWhole(inner(older), inner(newer));
  }
  const out = changes.map((c) => ({ value: c.value, added: c.added, removed: c.removed }));
  out[0].value = out[0].value.slice(lead);
  out[out.length - 1].value = out[out.length - 1].value.slice(0, out[out.length - 1].value.length - trail);
  return out.filter((c) => c.value !== "");
}

/** Where each run of characters other than white space starts and ends. */
function wordsOf(text: string): [number, number][] {
  const out: [number, number][] = [];
  for (const m of text.matchAll(/\S+/g)) out.push([m.index, m.index + m[0].length]);
  return out;
}

/**
 * The pairs (place in `older`'s words, place in `newer`'s) of the words that
 * each text holds exactly once, the longest sequence of them that keeps its
 * order in both. A word that starts with a combining mark is left out, so
 * that no cut separates it from the space it marks.
 */
function sharedOnce(
  older: string,
  olderWords: [number, number][],
  newer: string,
  newerWords: [number, number][],
): [number, number][] {
  const seen = new Map<string, { older: number; newer: number; i: number; j: number }>();
  const count = (text: string, words: [number, number][], side: "older" | "newer") =>
    words.forEach(([start, end], place) => {
      const word = text.slice(start, end);
      let entry = seen.get(word);
      if (!entry) seen.set(word, (entry = { older: 0, newer: 0, i: -1, j: -1 }));
      entry[side]++;
      if (side === "older") entry.i = place;
      else entry.j = place;
    });
  count(older, olderWords, "older");
  count(newer, newerWords, "newer");
  const pairs: [number, number][] = [];
  for (const [word, entry] of seen)
    if (entry.older === 1 && entry.newer === 1 && !/^\p{M}/u.test(word)) pairs.push([entry.i, entry.j]);
  pairs.sort((x, y) => x[0] - y[0]);
  return longestRising(pairs);
}

/** The longest run of pairs whose second members rise (their first members already do). */
function longestRising(pairs: [number, number][]): [number, number][] {
  const tails: number[] = []; // tails[k]: the place in `pairs` of the smallest end of a rising run of k + 1
  const before = new Int32Array(pairs.length).fill(-1);
  pairs.forEach(([, j], p) => {
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (pairs[tails[mid]][1] < j) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0) before[p] = tails[lo - 1];
    tails[lo] = p;
  });
  const out: [number, number][] = [];
  for (let p = tails.length ? tails[tails.length - 1] : -1; p >= 0; p = before[p]) out.push(pairs[p]);
  return out.reverse();
}

const diffOptions = () => {
  wordSegmenter ??= new Intl.Segmenter(undefined, { granularity: "word" });
  return { intlSegmenter: wordSegmenter, maxEditLength: maxDiffEdits };
};

/** The word diff of two texts; one removed and one added run when it would take more than `maxDiffEdits`. */
function diffOrWhole(older: string, newer: string): Change[] {
  if (older === newer) return older ? [{ value: older, added: false, removed: false }] : [];
  if (!older || !newer) return asWhole(older, newer);
  return diffWords(older, newer, diffOptions()) ?? asWhole(older, newer);
}

/** The older text removed whole and the newer one added whole. */
function asWhole(older: string, newer: string): Change[] {
  const out: Change[] = [];
  if (older) out.push({ value: older, added: false, removed: true });
  if (newer) out.push({ value: newer, added: true, removed: false });
  return out;
}

/** Neighbouring runs of one kind made one. */
function merged(changes: Change[]): Change[] {
  const out: Change[] = [];
  for (const c of changes) {
    const last = out[out.length - 1];
    if (last && last.added === c.added && last.removed === c.removed) last.value += c.value;
    else out.push({ value: c.value, added: c.added, removed: c.removed });
  }
  return out;
}
