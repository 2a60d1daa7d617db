// The chapters mode of the connection map: chapters as pills with their
// titles, entries as discs, a spring between an entry and each chapter that
// mentions it.

import type { ChapterGraph, ChapterNode } from "./graph";
import { mapCenter, mapWidth, runForceLayout, type LaidOutNode, type MapLink, type RandomSource } from "./layout";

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
  if (width + pillTextMargin <= pillMaxWidth) return { label: title, w: Math.max(pillMinWidth, width + pillTextMargin) };
  let head = title;
  while (head.length > 1 && measure(`${head}…`) + pillTextMargin > pillMaxWidth) head = head.slice(0, -1);
  return { label: `${head.trimEnd()}…`, w: pillMaxWidth };
}

export function layoutChapterGraph(graph: ChapterGraph, random: RandomSource = Math.random, measure?: MeasureText): ChapterLayout {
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
  if (entities.length === 0 && chapters.length === 0) return { entities, chapters };

  const sims = [
    ...entities.map((e) => ({ id: e.entityId, r: e.r, x: e.x, y: e.y })),
    ...chapters.map((c) => ({ id: c.chapterId, r: c.r, x: c.x, y: c.y })),
  ];
  const entityIds = new Set(entities.map((e) => e.entityId));
  const chapterIds = new Set(chapters.map((c) => c.chapterId));
  const links: MapLink[] = graph.links
    .filter((l) => entityIds.has(l.entityId) && chapterIds.has(l.chapterId))
    .map((l) => ({ source: l.entityId, target: l.chapterId, forca: 0.6 }));
  runForceLayout(sims, links, -150, () => 80);

  const placed = sims.map((s) => ({ x: s.x, y: s.y }));
  return {
    entities: entities.map((e, i) => ({ ...e, x: placed[i].x, y: placed[i].y })),
    chapters: chapters.map((c, i) => ({ ...c, x: placed[entities.length + i].x, y: placed[entities.length + i].y })),
  };
}
