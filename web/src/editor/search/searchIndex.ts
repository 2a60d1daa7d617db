// The searchable texts of a world as Fuse.js collections, and the search of
// one query over them. It holds strings only, so that the search worker
// (searchWorker.ts) runs it on texts sent to it, and the page runs the same
// code where no worker can.

import Fuse, { type IFuseOptions } from "fuse.js";
import { foldAccents, foldText } from "../../store/text";

/** The searched text of each record of the three collections, in record order. */
export interface SearchTexts {
  titles: string[];
  contents: string[];
  tags: string[];
}

export type MatchRange = readonly [number, number];

/** One result: the index of its record in its collection and its match ranges. */
export interface SearchHit {
  refIndex: number;
  ranges: MatchRange[];
}

/** The three result lists of one query, best first. */
export interface SearchAnswer {
  titles: SearchHit[];
  contents: SearchHit[];
  tags: SearchHit[];
}

// Each text is given to Fuse in its folded form without accents
// (`foldAccents`), which has the length of the NFC text the records hold, so
// the match ranges fall on the text shown. Fuse's own lower-casing is off: the
// query is folded the same way. Where an occurrence stands does not count. The score is asked for so
// that the results of the collection's parts can be put back in Fuse's order.
const searchOptions = {
  includeMatches: true,
  includeScore: true,
  threshold: 0.35,
  minMatchCharLength: 2,
  ignoreLocation: true,
  isCaseSensitive: true,
  keys: ["text"],
} satisfies IFuseOptions<unknown>;

const tagOptions = { ...searchOptions, minMatchCharLength: 1 };

/** Fuse's own order of results: ascending score, then the order of the collection. */
const fuseOrder = (a: Scored, b: Scored) =>
  a.score === b.score ? a.refIndex - b.refIndex : a.score < b.score ? -1 : 1;

interface Scored extends SearchHit {
  score: number;
}

/**
 * The texts of a collection cut into parts of about this many characters,
 * each its own Fuse collection: a search over a book's chapters then stops
 * between parts, where a newer query can take its place. A record's score
 * depends on its text alone, so the parts' results in Fuse's order are the
 * whole collection's.
 */
export const partLength = 64 * 1024;

interface Part {
  offset: number;
  /** The NFC texts, which say whether an occurrence has the accents typed. */
  texts: readonly string[];
  folded: string[];
  fuse: Fuse<{ text: string }>;
}

class Collection {
  private readonly parts: Part[] = [];

  constructor(texts: readonly string[], options: IFuseOptions<{ text: string }>, partLength: number) {
    for (let start = 0; start < texts.length;) {
      let end = start;
      let length = 0;
      while (end < texts.length && (end === start || length + texts[end].length <= partLength))
        length += texts[end++].length;
      const own = texts.slice(start, end);
      const folded = own.map(foldAccents);
      this.parts.push({
        offset: start,
        texts: own,
        folded,
        fuse: new Fuse(
          folded.map((text) => ({ text })),
          options,
        ),
      });
      start = end;
    }
  }

  /**
   * Results that hold the query with the accents typed, then those that hold
   * it with others, then those that only come near it, each group in Fuse's
   * order. `loose` is the query as `foldAccents` gives it, `exact` as
   * `foldText` does. Yields after each part.
   */
  *search(loose: string, exact: string): Generator<void, SearchHit[]> {
    const found: Scored[] = [];
    for (const part of this.parts) {
      for (const r of part.fuse.search(loose))
        found.push({
          refIndex: part.offset + r.refIndex,
          score: r.score ?? 0,
          ranges: (r.matches?.[0]?.indices ?? []).map(([s, e]) => [s, e] as const),
        });
      yield;
    }
    found.sort(fuseOrder);
    const same: SearchHit[] = [];
    const other: SearchHit[] = [];
    const near: SearchHit[] = [];
    for (const { refIndex, ranges } of found) {
      const { part, at } = this.record(refIndex);
      const tier = holds(part.texts[at], part.folded[at], loose, exact);
      (tier === "same" ? same : tier === "other" ? other : near).push({ refIndex, ranges });
    }
    return same.concat(other, near);
  }

  private record(refIndex: number): { part: Part; at: number } {
    let lo = 0;
    let hi = this.parts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.parts[mid].offset <= refIndex) lo = mid;
      else hi = mid - 1;
    }
    const part = this.parts[lo];
    return { part, at: refIndex - part.offset };
  }
}

/**
 * Whether a text (NFC, and as `foldAccents` gives it) holds the query with
 * the accents typed, with other accents, or not at all. The two forms have
 * the same offsets, so each occurrence without accents is looked at again in
 * the text itself.
 */
function holds(text: string, loose: string, looseQuery: string, exactQuery: string): "same" | "other" | "none" {
  let at = loose.indexOf(looseQuery);
  if (at < 0) return "none";
  for (; at >= 0; at = loose.indexOf(looseQuery, at + 1))
    if (foldText(text.slice(at, at + looseQuery.length)) === exactQuery) return "same";
  return "other";
}

/** The three collections of one version of a world. */
export class TextIndex {
  private readonly titles: Collection;
  private readonly contents: Collection;
  private readonly tags: Collection;

  /** `parts`: the length of a collection's parts (the smallest part is one record). */
  constructor(texts: SearchTexts, parts = partLength) {
    this.titles = new Collection(texts.titles, searchOptions, parts);
    this.contents = new Collection(texts.contents, searchOptions, parts);
    this.tags = new Collection(texts.tags, tagOptions, parts);
  }

  /** The search of one (trimmed) query, in steps: it yields between parts of a collection. */
  *search(query: string): Generator<void, SearchAnswer> {
    const exact = foldText(query);
    const loose = foldAccents(query);
    const titles = yield* this.titles.search(loose, exact);
    const contents = yield* this.contents.search(loose, exact);
    const tags = yield* this.tags.search(loose, exact);
    return { titles, contents, tags };
  }

  /** The search of one query at once. */
  searchAll(query: string): SearchAnswer {
    const steps = this.search(query);
    for (;;) {
      const step = steps.next();
      if (step.done) return step.value;
    }
  }
}
