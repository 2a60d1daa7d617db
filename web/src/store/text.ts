// How the page compares and cuts user text: one normal form for comparing,
// and cuts that never split a character the user sees (an accented letter
// written with a combining mark, an emoji with its modifiers or joiners, a
// flag, a surrogate pair).

/**
 * The form texts are compared in: NFC, lower case, final sigma as sigma.
 * A character whose lower case is longer (the dotted capital I) keeps only
 * the first character of it, so the result has the length of the NFC text
 * and an offset in one is the same offset in the other.
 */
export function foldText(text: string): string {
  const nfc = text.normalize("NFC");
  let lower = nfc.toLowerCase();
  if (lower.length !== nfc.length) {
    lower = "";
    for (const ch of nfc) {
      const l = ch.toLowerCase();
      const first = String.fromCodePoint(l.codePointAt(0) ?? 0);
      lower += l.length === ch.length ? l : first.length === ch.length ? first : ch;
    }
  }
  return lower.replace(/ς/g, "σ");
}

// Each character outside ASCII as its letter without accents, worked out once.
const baseLetters = new Map<string, string>();

function baseLetter(ch: string): string {
  let base = baseLetters.get(ch);
  if (base === undefined) {
    const stripped = ch.normalize("NFD").replace(/\p{M}+/gu, "");
    base = stripped !== "" && stripped.length === ch.length ? stripped : ch;
    baseLetters.set(ch, base);
  }
  return base;
}

/**
 * `foldText` without accents: "Árvore-Mãe" as "arvore-mae", "Conceição" as
 * "conceicao". A character whose letter without accents would not take its
 * place one for one (a Hangul syllable, a combining mark that no letter
 * takes in) stays as it is, so the result has `foldText`'s length and its
 * offsets are the NFC text's.
 */
export function foldAccents(text: string): string {
  return withoutAccents(foldText(text));
}

// eslint-disable-next-line no-control-regex -- the range is all of ASCII, which has no accents to take off
const withoutAccents = (folded: string) => folded.replace(/[^\u0000-\u007f]/gu, baseLetter);

/** A text in the two forms it is compared in: with its accents and without. */
export interface FoldedText {
  exact: string;
  loose: string;
}

export function foldedText(text: string): FoldedText {
  const exact = foldText(text);
  return { exact, loose: withoutAccents(exact) };
}

/**
 * The first `max` of the items one of whose texts holds the query: compared
 * without regard to case or accents, so "arvore" finds "Árvore-Mãe"; the
 * items where it stands with the accents as typed come first, each group in
 * the items' order. An empty query finds nothing.
 */
export function itemsHolding<T>(
  items: readonly T[],
  textsOf: (item: T, index: number) => readonly FoldedText[],
  query: string,
  max: number,
): T[] {
  const q = foldedText(query);
  if (q.loose === "" || max <= 0) return [];
  const same: T[] = [];
  const other: T[] = [];
  for (let i = 0; i < items.length && same.length < max; i++) {
    const texts = textsOf(items[i], i);
    if (texts.some((t) => t.exact.includes(q.exact))) same.push(items[i]);
    else if (other.length < max && texts.some((t) => t.loose.includes(q.loose))) other.push(items[i]);
  }
  return same.concat(other).slice(0, max);
}

let segmenter: Intl.Segmenter | undefined;
const graphemeSegmenter = () => (segmenter ??= new Intl.Segmenter(undefined, { granularity: "grapheme" }));

/** The characters the user sees (extended grapheme clusters), in order. */
export function graphemes(text: string): string[] {
  return Array.from(graphemeSegmenter().segment(text), (s) => s.segment);
}

/** The nearest character boundary at or before `index` (UTF-16 offset). */
export function boundaryAtOrBefore(text: string, index: number): number {
  if (index <= 0) return 0;
  if (index >= text.length) return text.length;
  return graphemeSegmenter().segment(text).containing(index)?.index ?? index;
}

/** The nearest character boundary at or after `index` (UTF-16 offset). */
export function boundaryAtOrAfter(text: string, index: number): number {
  if (index <= 0) return 0;
  if (index >= text.length) return text.length;
  const s = graphemeSegmenter().segment(text).containing(index);
  if (!s || s.index === index) return index;
  return s.index + s.segment.length;
}

/** The longest start of `text` of whole characters within `max` UTF-16 units. */
export function cutText(text: string, max: number): string {
  return text.length <= max ? text : text.slice(0, boundaryAtOrBefore(text, max));
}
