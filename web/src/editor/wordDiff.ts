// The word difference between two texts, as the version panel shows it. It
// runs in the diff worker as well as on the page, so it imports nothing of
// the page's but the text helpers (no messages, no store).

import { diffWords } from "diff";
import { graphemes } from "../store/text";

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

