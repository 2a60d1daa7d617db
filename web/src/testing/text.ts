// Hostile text for tests of cuts and comparisons.

/**
 * Characters the user sees as one that take more than one UTF-16 unit: a
 * surrogate pair, a family joined by ZWJs, a letter with a combining accent,
 * a flag and a thumb with a skin-tone modifier.
 */
export const wideCharacters: readonly string[] = ["🙂", "👩‍👩‍👧", "e\u0301", "🇧🇷", "👍🏽"];

/** The characters of `piece` that are not whole characters of `source`: empty when no cut split one. */
export function splitCharacters(piece: string, source: string): string[] {
  const segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });
  const whole = new Set(Array.from(segmenter.segment(source), (s) => s.segment));
  return Array.from(segmenter.segment(piece), (s) => s.segment).filter((g) => !whole.has(g));
}
