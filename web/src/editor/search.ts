// The search index of one world (titles, texts and tags, each a Fuse.js
// collection) and the pieces a match is shown in.

import Fuse, { type FuseResult, type IFuseOptions, type RangeTuple } from "fuse.js";
import { boundaryAtOrAfter, boundaryAtOrBefore, cutText, docPlainText, entityNameResolver, foldText, type World } from "../store";

export interface SearchTitleItem {
  type: "chapter" | "entity";
  id: string;
  title: string;
  categoryId: string | null;
}

export interface SearchContentItem {
  type: "chapter" | "entity";
  id: string;
  sourceTitle: string;
  text: string;
  categoryId: string | null;
}

export interface SearchTagItem {
  id: string;
  name: string;
}

export interface SearchIndex {
  titleFuse: Fuse<SearchTitleItem>;
  contentFuse: Fuse<SearchContentItem>;
  tagFuse: Fuse<SearchTagItem>;
}

/** The three result lists of one query. */
export interface SearchResults {
  titles: FuseResult<SearchTitleItem>[];
  contents: FuseResult<SearchContentItem>[];
  tags: FuseResult<SearchTagItem>[];
}

export interface TextSegment {
  text: string;
  highlighted: boolean;
}

export type MatchRange = readonly [number, number];

// Each searched text is given to Fuse in its folded form (`foldText`), which
// has the length of the NFC text the records hold, so the match ranges fall
// on the text shown. Fuse's own lower-casing is off: the query is folded the
// same way. Where an occurrence stands does not count.
const foldedField: NonNullable<IFuseOptions<unknown>["getFn"]> = (item, path) => {
  const value = Fuse.config.getFn(item, path);
  return typeof value === "string" ? foldText(value) : Array.isArray(value) ? value.map(foldText) : value;
};

const searchOptions = {
  includeMatches: true,
  threshold: 0.35,
  minMatchCharLength: 2,
  ignoreLocation: true,
  isCaseSensitive: true,
  getFn: foldedField,
} satisfies IFuseOptions<unknown>;

const nfc = (text: string) => text.normalize("NFC");

export function buildSearchIndex(world: World): SearchIndex {
  const resolve = entityNameResolver(world);
  const titles: SearchTitleItem[] = [
    ...world.chapters.map((c) => ({ type: "chapter" as const, id: c.id, title: nfc(c.title), categoryId: null })),
    ...world.entities.map((e) => ({ type: "entity" as const, id: e.id, title: nfc(e.name), categoryId: e.categoryId })),
  ];
  const content: SearchContentItem[] = [];
  for (const c of world.chapters) {
    const text = nfc(docPlainText(c.content, resolve).trim());
    if (text !== "") content.push({ type: "chapter", id: c.id, sourceTitle: c.title, text, categoryId: null });
  }
  for (const e of world.entities) {
    if (e.summary.trim() !== "")
      content.push({ type: "entity", id: e.id, sourceTitle: e.name, text: nfc(e.summary), categoryId: e.categoryId });
  }
  const tags = world.tags.map((t) => ({ id: t.id, name: nfc(t.name) }));
  return {
    titleFuse: new Fuse(titles, { ...searchOptions, keys: ["title"] }),
    contentFuse: new Fuse(content, { ...searchOptions, keys: ["text"] }),
    tagFuse: new Fuse(tags, { ...searchOptions, minMatchCharLength: 1, keys: ["name"] }),
  };
}

/**
 * The results of a query, results that hold it exactly (in folded form)
 * before those that only come near it, each group in Fuse's order.
 */
function ranked<T extends object>(fuse: Fuse<T>, query: string, textOf: (item: T) => string): FuseResult<T>[] {
  const q = foldText(query);
  const exact: FuseResult<T>[] = [];
  const near: FuseResult<T>[] = [];
  for (const r of fuse.search(q)) (folded(r.item, textOf).includes(q) ? exact : near).push(r);
  return exact.concat(near);
}

// The folded text of each record, made once per index (records are made anew with it).
const foldedTexts = new WeakMap<object, string>();
function folded<T extends object>(item: T, textOf: (item: T) => string): string {
  let text = foldedTexts.get(item);
  if (text === undefined) foldedTexts.set(item, (text = foldText(textOf(item))));
  return text;
}

/** Searches all three collections for the (trimmed) query. */
export function searchWorld(index: SearchIndex, query: string): SearchResults {
  return {
    titles: ranked(index.titleFuse, query, (i) => i.title),
    contents: ranked(index.contentFuse, query, (i) => i.text),
    tags: ranked(index.tagFuse, query, (i) => i.name),
  };
}

/** The ranges of a result: those of its first match, none without one. */
export function resultRanges(result: FuseResult<unknown>): readonly MatchRange[] {
  return result.matches?.[0]?.indices ?? [];
}

/** Keeps results of the selected categories; chapters, and everything while nothing is selected, pass. */
export function byCategory<T extends { categoryId: string | null }>(
  results: readonly FuseResult<T>[],
  selection: ReadonlySet<string>,
): FuseResult<T>[] {
  return results.filter((r) => selection.size === 0 || r.item.categoryId === null || selection.has(r.item.categoryId));
}

/** The text cut into plain and highlighted pieces at the ranges (inclusive ends). */
export function highlightSegments(text: string, ranges: readonly MatchRange[]): TextSegment[] {
  if (ranges.length === 0) return [{ text, highlighted: false }];
  const sorted = [...ranges].sort((a, b) => a[0] - b[0]);
  const out: TextSegment[] = [];
  let cursor = 0;
  for (const [s, e] of sorted) {
    if (s > cursor) out.push({ text: text.slice(cursor, s), highlighted: false });
    // Any part already shown by an earlier, overlapping range is not shown twice.
    const from = Math.max(s, cursor);
    if (e + 1 > from) out.push({ text: text.slice(from, e + 1), highlighted: true });
    cursor = Math.max(cursor, e + 1);
  }
  if (cursor < text.length) out.push({ text: text.slice(cursor), highlighted: false });
  return out;
}

export const snippetLead = 60;
export const snippetPlainLength = 120;

/**
 * The passage of a content result around its first range, with the ranges
 * that lie wholly inside it. Its edges fall between characters: an edge that
 * would split one moves inwards.
 */
export function snippetSegments(text: string, ranges: readonly MatchRange[]): TextSegment[] {
  if (ranges.length === 0) return [{ text: cutText(text, snippetPlainLength), highlighted: false }];
  const [s, e] = ranges.reduce((a, b) => (b[0] < a[0] ? b : a));
  const w0 = Math.min(s, boundaryAtOrAfter(text, Math.max(0, s - snippetLead)));
  const w1 = Math.max(e + 1, boundaryAtOrBefore(text, Math.min(text.length, e + snippetLead)));
  const prefix = w0 > 0 ? "…" : "";
  const suffix = w1 < text.length ? "…" : "";
  const shift = prefix.length - w0;
  const kept = ranges.filter(([a, b]) => a >= w0 && b < w1).map(([a, b]) => [a + shift, b + shift] as RangeTuple);
  return highlightSegments(prefix + text.slice(w0, w1) + suffix, kept);
}
