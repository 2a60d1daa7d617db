// What the publish workspace shows about a coming export, and the entities
// every glossary is made of: pure functions of the world and its settings.

import { docWordCount, entityNameResolver, type DocNode } from "../store/doc";
import type { Entity, World } from "../store/records";
import { getIncludedChapters, type PublishSettings } from "./settings";

export interface PublishSummary {
  includedChapters: number;
  totalChapters: number;
  words: number;
  glossaryEntries: number;
  frontMatterPages: number;
  printedPages: number;
  estimatedBytes: number;
}

export type PublishCheckKey = "title" | "author" | "language" | "identifier" | "isbn" | "chapters";
export type PublishCheckLevel = "ok" | "warning" | "error";

export interface PublishCheck {
  key: PublishCheckKey;
  level: PublishCheckLevel;
}

export type PublishSection = "metadata" | "cover" | "content" | "format";

export interface PublishSectionState {
  section: PublishSection;
  done: boolean;
  counter?: string;
}

export const wordsPerPrintedPage = 250;
export const bytesPerWord = 7;
export const baseEpubBytes = 320000;

/** Adds the entity id of every mention in the tree to the set. */
export function collectMentionedEntityIds(document: DocNode, ids: Set<string>): void {
  if (document.type === "entityMention") {
    const id = document.attrs?.entityId;
    if (typeof id === "string" && id !== "") ids.add(id);
  }
  for (const child of document.content ?? []) collectMentionedEntityIds(child, ids);
}

function mentionedInIncludedChapters(world: World, settings: PublishSettings): Set<string> {
  const ids = new Set<string>();
  for (const chapter of getIncludedChapters(world, settings)) collectMentionedEntityIds(chapter.content, ids);
  return ids;
}

const glossaryOrder = new Intl.Collator(undefined, { sensitivity: "base" });

/**
 * The entities mentioned in the included chapters, outside the excluded
 * categories, by name without regard to case or accents; equal names keep
 * the order of the world's list.
 */
export function getGlossaryEntities(world: World, settings: PublishSettings): Entity[] {
  const ids = mentionedInIncludedChapters(world, settings);
  const excluded = new Set(settings.glossary?.excludedCategoryIds ?? []);
  return world.entities
    .filter((e) => ids.has(e.id) && !excluded.has(e.categoryId))
    .sort((a, b) => glossaryOrder.compare(a.name, b.name));
}

/** Glossary entities per category id, as if no category were excluded. */
export function glossaryCountsByCategory(world: World, settings: PublishSettings): Record<string, number> {
  const ids = mentionedInIncludedChapters(world, settings);
  // Without a prototype: a category id is any text a file holds, "__proto__" included.
  const counts: Record<string, number> = Object.create(null);
  for (const e of world.entities) {
    if (ids.has(e.id)) counts[e.categoryId] = (counts[e.categoryId] ?? 0) + 1;
  }
  return counts;
}

/** How many of the four front-matter pages are switched on. */
export function frontMatterPageCount(settings: PublishSettings): number {
  const f = settings.frontMatter;
  return [f.titlePage, f.rightsPage, f.dedication, f.worldMap].filter(Boolean).length;
}

export function computePublishSummary(world: World, settings: PublishSettings): PublishSummary {
  const included = getIncludedChapters(world, settings);
  const resolve = entityNameResolver(world);
  const words = included.reduce((sum, c) => sum + docWordCount(c.content, resolve), 0);
  const frontMatterPages = frontMatterPageCount(settings);
  return {
    includedChapters: included.length,
    totalChapters: world.chapters.length,
    words,
    glossaryEntries: settings.backMatter.glossary ? getGlossaryEntities(world, settings).length : 0,
    frontMatterPages,
    printedPages: Math.max(1, Math.round(words / wordsPerPrintedPage)) + frontMatterPages,
    estimatedBytes: words * bytesPerWord + baseEpubBytes,
  };
}

/** "1,2 MB" from a million bytes up, else whole kilobytes (at least 1). */
export function formatFileSize(bytes: number, locale: string): string {
  const mb = bytes / 1_000_000;
  if (mb >= 1) return `${new Intl.NumberFormat(locale, { maximumFractionDigits: 1 }).format(mb)} MB`;
  return `${new Intl.NumberFormat(locale).format(Math.max(1, Math.round(bytes / 1000)))} kB`;
}

const filled = (text: string | undefined) => (text ?? "").trim() !== "";

export function validatePublication(world: World, settings: PublishSettings): PublishCheck[] {
  const md = world.metadata ?? {};
  const level = (ok: boolean, otherwise: PublishCheckLevel): PublishCheckLevel => (ok ? "ok" : otherwise);
  return [
    { key: "title", level: level(filled(world.name), "error") },
    { key: "author", level: level(filled(md.author), "warning") },
    { key: "language", level: level(filled(md.language), "error") },
    { key: "identifier", level: "ok" },
    { key: "isbn", level: level(filled(md.isbn), "warning") },
    { key: "chapters", level: level(getIncludedChapters(world, settings).length > 0, "error") },
  ];
}

export function getPublishSectionStates(world: World, settings: PublishSettings): PublishSectionState[] {
  const included = getIncludedChapters(world, settings).length;
  return [
    { section: "metadata", done: validatePublication(world, settings).every((c) => c.level !== "error") },
    { section: "cover", done: world.cover !== undefined },
    { section: "content", done: included > 0, counter: `${included}/${world.chapters.length}` },
    { section: "format", done: settings.format === "epub" },
  ];
}
