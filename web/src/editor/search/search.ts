// The search index of one world (titles, texts and tags, each a Fuse.js
// collection) and the pieces a match is shown in.

import {
  boundaryAtOrAfter,
  boundaryAtOrBefore,
  cutText,
  docPlainText,
  entityNameResolver,
  type DocNode,
  type NameResolver,
  type World,
} from "../../store";
import { TextIndex, type MatchRange, type SearchAnswer, type SearchHit, type SearchTexts } from "./searchIndex";

export type { MatchRange, SearchAnswer, SearchTexts } from "./searchIndex";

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

/** The records of the three collections of one world. */
export interface SearchRecords {
  titles: SearchTitleItem[];
  contents: SearchContentItem[];
  tags: SearchTagItem[];
}

export interface SearchIndex {
  records: SearchRecords;
  texts: TextIndex;
}

/** One result: its record, the record's place in its collection and its match ranges. */
export interface SearchResult<T> {
  item: T;
  refIndex: number;
  ranges: readonly MatchRange[];
}

/** The three result lists of one query. */
export interface SearchResults {
  titles: SearchResult<SearchTitleItem>[];
  contents: SearchResult<SearchContentItem>[];
  tags: SearchResult<SearchTagItem>[];
}

export interface TextSegment {
  text: string;
  highlighted: boolean;
}

const nfc = (text: string) => text.normalize("NFC");

/**
 * The searchable text of each chapter's content, with the names its
 * mentions without a label read as: a content (never changed in place) keeps
 * its text while those names stay the same.
 */
const chapterTexts = new WeakMap<DocNode, { text: string; names: Map<string, string> }>();

function chapterText(content: DocNode, resolve: NameResolver): string {
  const known = chapterTexts.get(content);
  if (known && [...known.names].every(([id, name]) => resolve(id) === name)) return known.text;
  const names = new Map<string, string>();
  const text = nfc(
    docPlainText(content, (id) => {
      const name = resolve(id);
      names.set(id, name);
      return name;
    }).trim(),
  );
  chapterTexts.set(content, { text, names });
  return text;
}

/** The records of a world's three collections. */
export function buildSearchRecords(world: World): SearchRecords {
  const resolve = entityNameResolver(world);
  const titles: SearchTitleItem[] = [
    ...world.chapters.map((c) => ({ type: "chapter" as const, id: c.id, title: nfc(c.title), categoryId: null })),
    ...world.entities.map((e) => ({ type: "entity" as const, id: e.id, title: nfc(e.name), categoryId: e.categoryId })),
  ];
  const contents: SearchContentItem[] = [];
  for (const c of world.chapters) {
    const text = chapterText(c.content, resolve);
    if (text !== "") contents.push({ type: "chapter", id: c.id, sourceTitle: c.title, text, categoryId: null });
  }
  for (const e of world.entities) {
    if (e.summary.trim() !== "")
      contents.push({ type: "entity", id: e.id, sourceTitle: e.name, text: nfc(e.summary), categoryId: e.categoryId });
  }
  const tags = world.tags.map((t) => ({ id: t.id, name: nfc(t.name) }));
  return { titles, contents, tags };
}

/** The searched text of each record: all a search needs. */
export function searchTexts(records: SearchRecords): SearchTexts {
  return {
    titles: records.titles.map((r) => r.title),
    contents: records.contents.map((r) => r.text),
    tags: records.tags.map((r) => r.name),
  };
}

export function buildSearchIndex(world: World): SearchIndex {
  const records = buildSearchRecords(world);
  return { records, texts: new TextIndex(searchTexts(records)) };
}

const withItems = <T>(items: readonly T[], hits: readonly SearchHit[]): SearchResult<T>[] =>
  hits.map((h) => ({ item: items[h.refIndex], refIndex: h.refIndex, ranges: h.ranges }));

/** The results of an answer, with the records it was worked out from. */
export function answerResults(records: SearchRecords, answer: SearchAnswer): SearchResults {
  return {
    titles: withItems(records.titles, answer.titles),
    contents: withItems(records.contents, answer.contents),
    tags: withItems(records.tags, answer.tags),
  };
}

/**
 * Searches all three collections for the (trimmed) query at once: results
 * that hold it exactly (in folded form) before those that only come near
 * it, each group in Fuse's order.
 */
export function searchWorld(index: SearchIndex, query: string): SearchResults {
  return answerResults(index.records, index.texts.searchAll(query));
}

/** The ranges of a result: those of its first match, none without one. */
export function resultRanges(result: SearchResult<unknown>): readonly MatchRange[] {
  return result.ranges;
}

/** Keeps results of the selected categories; chapters, and everything while nothing is selected, pass. */
export function byCategory<T extends { categoryId: string | null }>(
  results: readonly SearchResult<T>[],
  selection: ReadonlySet<string>,
): SearchResult<T>[] {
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
  const kept = ranges.filter(([a, b]) => a >= w0 && b < w1).map(([a, b]) => [a + shift, b + shift] as const);
  return highlightSegments(prefix + text.slice(w0, w1) + suffix, kept);
}
