// The chapters mode of the connection map: chapters as pills with their
// titles, entries as discs, a spring between an entry and each chapter that
// mentions it.

import type { ChapterGraph, ChapterLink, ChapterNode } from "../graph/graph";
import {
  chapterLink,
  mapCenter,
  mapWidth,
  runForces,
  type ForceSpec,
  type LaidOutNode,
  type RandomSource,
} from "./layout";

export const chapterLabelFont = '600 9.5px "Public Sans", "Segoe UI", system-ui, sans-serif';
export const pillMinWidth = 56;
export const pillMaxWidth = 168;
export const pillTextMargin = 18;
export const pillHeight = 22;
/** Width of one UTF-16 code unit when no text can be measured. */
export const unmeasuredCharWidth = 5.2;

export interface LaidOutChapter extends ChapterNode {
  label: string;
  w: number;
  h: number;
  r: number;
  x: number;
  y: number;
}

export interface ChapterLayout {
  entities: LaidOutNode[];
  chapters: LaidOutChapter[];
}

export type MeasureText = (text: string) => number;

// The one context every measurement uses; null once it is known that none can be had.
let measuring: CanvasRenderingContext2D | null | undefined;

function measuringContext(): CanvasRenderingContext2D | null {
  if (measuring === undefined) {
    try {
      const context = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
      if (context) context.font = chapterLabelFont;
      measuring = context;
    } catch {
      measuring = null;
    }
  }
  return measuring;
}

/** The width of a text in pixels in the pill font. */
export function measureLabelWidth(text: string): number {
  const context = measuringContext();
  return context ? context.measureText(text).width : text.length * unmeasuredCharWidth;
}

/** The label a chapter title shows in its pill, and the pill's width. */
export function fitChapterLabel(title: string, measure: MeasureText = measureLabelWidth): { label: string; w: number } {
  const width = measure(title);
  if (width + pillTextMargin <= pillMaxWidth)
    return { label: title, w: Math.max(pillMinWidth, width + pillTextMargin) };
  let head = title;
  while (head.length > 1 && measure(`${head}…`) + pillTextMargin > pillMaxWidth) head = head.slice(0, -1);
  return { label: `${head.trimEnd()}…`, w: pillMaxWidth };
}

/** A chapter graph's layout before its simulation: sized discs and pills, and the simulation's input. */
export interface PreparedChapterLayout {
  layout: ChapterLayout;
  spec: ForceSpec | null;
}

/**
 * Sizes the discs and fits the pills' labels, draws the discs' start
 * positions in the square of 300 around the centre and spreads the pills
 * across the width in reading order. Links naming an absent node are
 * dropped; with neither entries nor chapters there is nothing to simulate.
 */
export function prepareChapterLayout(
  graph: ChapterGraph,
  random: RandomSource = Math.random,
  measure?: MeasureText,
): PreparedChapterLayout {
  const entities = graph.entities.map((n) => ({
    ...n,
    r: 7 + Math.min(10, 2 * Math.sqrt(n.mentions)),
    x: mapCenter.x + (random() - 0.5) * 300,
    y: mapCenter.y + (random() - 0.5) * 300,
  }));
  const n = graph.chapters.length;
  const chapters = graph.chapters.map((c, i) => {
    const { label, w } = fitChapterLabel(c.title, measure);
    return {
      ...c,
      label,
      w,
      h: pillHeight,
      r: Math.sqrt(w * w + pillHeight * pillHeight) / 2,
      x: ((i + 1) / (n + 1)) * mapWidth,
      y: mapCenter.y + (random() - 0.5) * 120,
    };
  });
  if (entities.length === 0 && chapters.length === 0) return { layout: { entities, chapters }, spec: null };

  // Entry discs first, then the pills, in one simulation; the arrays filled in place, as a large
  // world's layout is prepared on the page's thread.
  const k = entities.length;
  const xy = new Float64Array(2 * (k + n));
  const r = new Float64Array(k + n);
  const entityAt = new Map<string, number>();
  entities.forEach((e, i) => {
    xy[2 * i] = e.x;
    xy[2 * i + 1] = e.y;
    r[i] = e.r;
    entityAt.set(e.entityId, i);
  });
  const chapterAt = new Map<string, number>();
  chapters.forEach((c, i) => {
    xy[2 * (k + i)] = c.x;
    xy[2 * (k + i) + 1] = c.y;
    r[k + i] = c.r;
    chapterAt.set(c.chapterId, k + i);
  });
  const ends = chapterLinkEnds(graph.links, entityAt, chapterAt);
  return {
    layout: { entities, chapters },
    spec: { xy, r, ends, kinds: new Uint8Array(ends.length / 2).fill(chapterLink), charge: -150 },
  };
}

/** The links as pairs of node places (an entry's, then its chapter's), in order; links naming an unplaced node are left out. */
export function chapterLinkEnds(
  links: readonly ChapterLink[],
  entityAt: ReadonlyMap<string, number>,
  chapterAt: ReadonlyMap<string, number>,
): Int32Array {
  const ends = new Int32Array(2 * links.length);
  let placed = 0;
  for (const l of links) {
    const a = entityAt.get(l.entityId);
    const b = chapterAt.get(l.chapterId);
    if (a === undefined || b === undefined) continue;
    ends[2 * placed] = a;
    ends[2 * placed + 1] = b;
    placed++;
  }
  return ends.slice(0, 2 * placed);
}

/** The prepared discs and pills at the simulation's end positions (new records). */
export function placeChapterLayout(prepared: PreparedChapterLayout, xy: Float64Array | null): ChapterLayout {
  const { entities, chapters } = prepared.layout;
  if (!xy) return prepared.layout;
  const k = entities.length;
  return {
    entities: entities.map((e, i) => ({ ...e, x: xy[2 * i], y: xy[2 * i + 1] })),
    chapters: chapters.map((c, i) => ({ ...c, x: xy[2 * (k + i)], y: xy[2 * (k + i) + 1] })),
  };
}

export function layoutChapterGraph(
  graph: ChapterGraph,
  random: RandomSource = Math.random,
  measure?: MeasureText,
): ChapterLayout {
  const prepared = prepareChapterLayout(graph, random, measure);
  return placeChapterLayout(prepared, prepared.spec && runForces(prepared.spec));
}
