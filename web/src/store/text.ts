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
