// The publish settings of a world: the record, its defaults, the getters
// every builder reads, the publish order of chapters, the body fonts and the
// scene-break glyphs. Nothing here writes to the store.

import type { Chapter, PublishSettings, World } from "../store/records";

export type { PublishSettings };

/** The formats a book is exported in, in the order the workspace offers them. */
export const exportFormats = ["epub", "pdf", "docx", "markdown"] as const;
export type ExportFormat = (typeof exportFormats)[number];
export type MentionsMode = "hybrid" | "summaryOnly" | "none";
export type ChapterOpening = "dropCap" | "smallCaps" | "none";
export type SceneSeparator = "asterisks" | "fleuron" | "dash";
export type PdfPageSize = "a5" | "trade" | "a4";
export type PublishFont = (typeof publishFonts)[number];

export interface FrontMatterSettings {
  titlePage: boolean;
  rightsPage: boolean;
  dedication: boolean;
  worldMap: boolean;
  /** The user's rights-page text, a template; absent or blank: the default text. */
  rightsPageText?: string;
  dedicationText?: string;
}

export interface BackMatterSettings {
  glossary: boolean;
  aboutAuthor: boolean;
  aboutAuthorText?: string;
}

export interface GlossarySettings {
  excludedCategoryIds: string[];
  hidePrivateFields: boolean;
}

export interface TypographySettings {
  font: string;
  sizePt: number;
  lineHeight: number;
  chapterOpening: ChapterOpening;
  sceneSeparator: SceneSeparator;
}

export interface EpubSettings {
  embedFonts: boolean;
  allowReaderFontChange: boolean;
  includeConnectionMap: boolean;
  /** A beta reader's name printed after every chapter; absent in records of earlier versions. */
  watermark?: string;
}

export interface PdfSettings {
  pageSize: PdfPageSize;
  pageNumbers: boolean;
  runningHead: boolean;
}

export interface PublishPreset {
  id: string;
  name: string;
  settings: PublishSettings;
}

declare module "../store/records" {
  interface PublishSettings {
    format: ExportFormat;
    excludedChapterIds: string[];
    chapterOrder: string[];
    frontMatter: FrontMatterSettings;
    backMatter: BackMatterSettings;
    glossary: GlossarySettings;
    mentions: MentionsMode;
    mentionsLinkToGlossary: boolean;
    /** Depth of the contents list; absent: the contents list is off. */
    tocDepth?: 1 | 2;
    tocFrontMatter: boolean;
    tocBackMatter: boolean;
    chapterStartsOnNewPage: boolean;
    typography: TypographySettings;
    epub: EpubSettings;
    /** Absent in some stored records: read it through `getPdfSettings`. */
    pdf?: PdfSettings;
    fileNameTemplate: string;
    presets?: PublishPreset[];
    activePresetId?: string;
  }
}

/** The body fonts offered; the first is the fallback. */
export const publishFonts = ["Lora", "Georgia", "Public Sans"] as const;

export const fontStacks: Readonly<Record<PublishFont, string>> = {
  Lora: '"Lora", Georgia, "Times New Roman", serif',
  Georgia: 'Georgia, "Times New Roman", serif',
  "Public Sans": '"Public Sans", "Helvetica Neue", Arial, sans-serif',
};

export const sceneSeparators: Readonly<Record<SceneSeparator, string>> = {
  asterisks: "* * *",
  fleuron: "\u2767",
  dash: "\u2014",
};

/**
 * The glyph of the settings' scene separator; the empty text for a stored
 * value that names no glyph.
 */
export function sceneSeparatorText(settings: PublishSettings): string {
  const key = settings.typography?.sceneSeparator;
  return typeof key === "string" && Object.hasOwn(sceneSeparators, key) ? sceneSeparators[key] : "";
}

export const defaultPdfSettings: Readonly<PdfSettings> = Object.freeze({
  pageSize: "trade",
  pageNumbers: true,
  runningHead: true,
});

export function defaultPublishSettings(): PublishSettings {
  return {
    format: "epub",
    excludedChapterIds: [],
    chapterOrder: [],
    frontMatter: { titlePage: true, rightsPage: true, dedication: false, worldMap: false },
    backMatter: { glossary: true, aboutAuthor: false },
    glossary: { excludedCategoryIds: [], hidePrivateFields: true },
    mentions: "hybrid",
    mentionsLinkToGlossary: true,
    tocDepth: 2,
    tocFrontMatter: false,
    tocBackMatter: true,
    chapterStartsOnNewPage: true,
    typography: { font: "Lora", sizePt: 11, lineHeight: 1.6, chapterOpening: "dropCap", sceneSeparator: "fleuron" },
    epub: { embedFonts: false, allowReaderFontChange: true, includeConnectionMap: false, watermark: "" },
    pdf: { ...defaultPdfSettings },
    fileNameTemplate: "{titulo}",
  };
}

/**
 * The world's stored settings, or a fresh default record. A complete record
 * is answered as it is; one that lacks a group or field the builders read, or
 * holds one of another kind (a hand-edited file), is answered as a copy with
 * those taken from the defaults. The members that may be absent stay absent
 * (`tocDepth`: the contents list is off; `pdf` and `epub.watermark`, missing
 * in records of earlier versions).
 */
export function getPublishSettings(world: World): PublishSettings {
  const stored = world.publish;
  if (typeof stored !== "object" || stored === null) return defaultPublishSettings();
  // The same stored record gives the same answer, so that the workspace sees no change where there is none.
  let read = filledSettings.get(stored);
  if (!read) {
    read = withDefaultsFilled(
      stored as unknown as Record<string, unknown>,
      defaultPublishSettings() as unknown as Record<string, unknown>,
      "",
    ) as unknown as PublishSettings;
    const presets: unknown = read.presets;
    if (presets !== undefined && !(Array.isArray(presets) && presets.every(isPreset))) {
      read = { ...read };
      if (Array.isArray(presets)) read.presets = presets.filter(isPreset);
      else delete read.presets;
    }
    filledSettings.set(stored, read);
  }
  return read;
}

const filledSettings = new WeakMap<object, PublishSettings>();

/** A saved preset the workspace can list and apply; its settings are read as any stored record is. */
function isPreset(value: unknown): value is PublishPreset {
  if (typeof value !== "object" || value === null) return false;
  const preset = value as Record<string, unknown>;
  return (
    typeof preset.id === "string" &&
    typeof preset.name === "string" &&
    typeof preset.settings === "object" &&
    preset.settings !== null &&
    !Array.isArray(preset.settings)
  );
}

/** The members of the settings, by path, that a stored record may leave out. */
const mayBeAbsent = new Set(["tocDepth", "pdf", "epub.watermark"]);

const kindOf = (v: unknown) => (Array.isArray(v) ? "list" : v === null ? "null" : typeof v);

/** `stored`, or a copy of it with every member of `defaults` that it lacks or holds of another kind taken from `defaults`. */
function withDefaultsFilled(
  stored: Record<string, unknown>,
  defaults: Record<string, unknown>,
  path: string,
): Record<string, unknown> {
  if (kindOf(stored) !== "object") return defaults;
  let out = stored;
  for (const key of Object.keys(defaults)) {
    const has = Object.hasOwn(stored, key) ? stored[key] : undefined;
    if (has === undefined && mayBeAbsent.has(path + key)) continue;
    const wanted = defaults[key];
    const value =
      kindOf(has) !== kindOf(wanted)
        ? wanted
        : kindOf(wanted) === "object"
          ? withDefaultsFilled(has as Record<string, unknown>, wanted as Record<string, unknown>, `${path}${key}.`)
          : has;
    if (value !== has) {
      if (out === stored) out = { ...stored };
      out[key] = value;
    }
  }
  return out;
}

/** The stored `pdf` group unchanged, or the defaults. */
export function getPdfSettings(settings: PublishSettings): PdfSettings {
  return settings.pdf ?? { ...defaultPdfSettings };
}

/** A shallow copy without the presets and the active preset. */
export function presetSettings(settings: PublishSettings): PublishSettings {
  const copy = { ...settings };
  delete copy.presets;
  delete copy.activePresetId;
  return copy;
}

/**
 * Every chapter once, in publish order: those the user ordered first, in the
 * user's order (an id listed twice takes its last place), then the others by
 * `order`, equal orders keeping their place in the world's list.
 */
export function chaptersInPublishOrder(world: World, settings: PublishSettings): Chapter[] {
  const byOrder = world.chapters.map((chapter, i) => ({ chapter, i }));
  byOrder.sort((a, b) => a.chapter.order - b.chapter.order || a.i - b.i);
  const userRank = new Map<string, number>();
  (settings.chapterOrder ?? []).forEach((id, i) => userRank.set(id, i));
  const ranked = byOrder.map(({ chapter }, fallback) => {
    const user = userRank.get(chapter.id);
    return { chapter, listed: user !== undefined, rank: user ?? fallback };
  });
  ranked.sort((a, b) => (a.listed === b.listed ? a.rank - b.rank : a.listed ? -1 : 1));
  return ranked.map((r) => r.chapter);
}

export function isChapterReviewed(chapter: Chapter): boolean {
  return chapter.reviewed === true;
}

/**
 * Null when no chapter is reviewed; else the ids of the chapters that are
 * not, in the world's order.
 */
export function unreviewedChapterIds(world: World): string[] | null {
  if (!world.chapters.some(isChapterReviewed)) return null;
  return world.chapters.filter((c) => !isChapterReviewed(c)).map((c) => c.id);
}

export function isChapterIncluded(settings: PublishSettings, chapterId: string): boolean {
  return !(settings.excludedChapterIds ?? []).includes(chapterId);
}

/** The chapters of the export, in publish order. */
export function getIncludedChapters(world: World, settings: PublishSettings): Chapter[] {
  const excluded = new Set(settings.excludedChapterIds ?? []);
  return chaptersInPublishOrder(world, settings).filter((c) => !excluded.has(c.id));
}

/**
 * All chapter ids in publish order with one chapter swapped with its
 * neighbour `delta` places away; unchanged when either place is missing.
 */
export function moveChapterInOrder(
  world: World,
  settings: PublishSettings,
  chapterId: string,
  delta: number,
): string[] {
  const ids = chaptersInPublishOrder(world, settings).map((c) => c.id);
  const i = ids.indexOf(chapterId);
  const j = i + delta;
  if (i < 0 || j < 0 || j >= ids.length) return ids;
  [ids[i], ids[j]] = [ids[j], ids[i]];
  return ids;
}

export function normalizePublishFont(font: string | undefined | null): PublishFont {
  return (publishFonts as readonly unknown[]).includes(font) ? (font as PublishFont) : "Lora";
}

/** The CSS font stack of a font name. */
export function getFontStack(font: string): string {
  return Object.hasOwn(fontStacks, font) ? fontStacks[font as PublishFont] : `"${font}", Georgia, serif`;
}
