// The export actions: each asks for the target path, builds the book, lets
// the host pack it where the format needs packing and writes the bytes to
// the chosen path. They catch nothing: every failure reaches the caller.
// `formatExports` holds what differs between the formats, one row each; the
// book, its glossary alone and its reviewed chapters all go through it.

import { fileDialogTexts, getMessages, isLanguage, messageTables, type MessageTable } from "../i18n";
import { newId } from "../store/doc";
import { kestrelStore } from "../store/kestrelStore";
import type { RightsId, World } from "../store/records";
import { appPackage } from "../store/version";
import { bytesFromJson, getHost, type DialogFilter } from "../host";
import { renderConnectionMapPng } from "./connectionMap";
import { renderCoverPng } from "./cover/coverRenderer";
import { buildDocxEntries } from "./docx/docx";
import { connectionMapResourceName, worldMapResourceName } from "./epub/epubMatter";
import { buildEpubSections, buildGlossaryOnlySections } from "./epub/epubSections";
import type { EpubLabels, EpubMetadata, EpubResource } from "./epub/epubTypes";
import { getFontFiles, isEmbeddableFont, loadFontResources } from "./exportFonts";
import { buildGlossaryMarkdown, buildMarkdown } from "./markdown/markdown";
import { buildPdfSpec } from "./pdf/pdfSpec";
import {
  getPublishSettings,
  normalizePublishFont,
  unreviewedChapterIds,
  type ExportFormat,
  type PublishSettings,
} from "./settings";
import { buildEpubStylesheet } from "./epub/stylesheet";
import { buildExportFileName } from "./templates";

export interface ExportContext {
  world: World;
  settings: PublishSettings;
}

export interface ExportOptions {
  onlyGlossary?: boolean;
  /** Added to the file's default name. */
  suffix?: string;
}

/** One format's export: its file filter, and how a book in it is built and written. */
export interface FormatExport {
  filter: DialogFilter;
  /** Asks for the target path, builds the book (or its glossary alone) and writes it; false when cancelled. */
  write(world: World, settings: PublishSettings, options: ExportOptions): Promise<boolean>;
}

/** The builders' options for the glossary alone, or none. */
const glossaryOnly = ({ onlyGlossary }: ExportOptions) => (onlyGlossary ? { onlyGlossary } : undefined);

export const formatExports: Record<ExportFormat, FormatExport> = {
  // The EPUB reads the open world again: it first gives the world an identifier when it has none.
  epub: {
    filter: { name: "EPUB", extensions: ["epub"] },
    write: (_world, settings, options) => exportEpub(settings, options),
  },
  pdf: {
    filter: { name: "PDF", extensions: ["pdf"] },
    write: (world, settings, options) => exportPdf(world, settings, options.suffix, glossaryOnly(options)),
  },
  docx: {
    filter: { name: "DOCX", extensions: ["docx"] },
    write: (world, settings, options) => exportDocx(world, settings, options.suffix, glossaryOnly(options)),
  },
  markdown: {
    filter: { name: "Markdown", extensions: ["md"] },
    write: (world, settings, { onlyGlossary, suffix }) =>
      saveMarkdownFile(
        world,
        settings,
        onlyGlossary ? buildGlossaryMarkdown(world, settings) : buildMarkdown(world, settings, appPackage.version),
        suffix,
      ),
  },
};

/** The row of a format; a format the table does not know is written as EPUB. */
const formatExport = (format: ExportFormat): FormatExport =>
  Object.hasOwn(formatExports, format) ? formatExports[format] : formatExports.epub;

/** The open world and its settings, or null. */
export function getExportContext(): ExportContext | null {
  const world = kestrelStore.getState().kestrel;
  return world ? { world, settings: getPublishSettings(world) } : null;
}

/** The bytes of a base64 data URL (the text after its first comma). */
export function dataUrlBytes(dataUrl: string): Uint8Array {
  const comma = dataUrl.indexOf(",");
  const binary = atob(comma < 0 ? dataUrl : dataUrl.slice(comma + 1));
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** Picture bytes as the host takes them: as they are, not as numbers. */
const asBytes = (bytes: number[] | null): Uint8Array | null => (bytes ? Uint8Array.from(bytes) : null);

/** Asks for the target path with the default name of the format; null when cancelled. */
function chooseTarget(
  world: World,
  settings: PublishSettings,
  format: ExportFormat,
  suffix: string,
): Promise<string | null> {
  const defaultPath = buildExportFileName(world, { ...settings, format }, appPackage.version, new Date(), suffix);
  const texts = fileDialogTexts("save", getMessages().dialogs.exportBookTitle);
  return getHost().dialog.save({ ...texts, defaultPath, filters: [formatExport(format).filter] });
}

/** The files the exports wrote since the last time they were taken. */
let written: string[] = [];

/** The paths of the files written since the last call, in the order they were written. */
export function takeWrittenFiles(): string[] {
  const files = written;
  written = [];
  return files;
}

/** Marks a step of an export on the page's timeline, where the export benchmark reads it. */
const step = (name: "chosen" | "built" | "answered" | "written") => performance.mark(`kestrelon:export-${name}`);

async function writeBytes(path: string, answer: unknown): Promise<void> {
  step("answered");
  await getHost().fs.writeFile(path, bytesFromJson(answer));
  step("written");
  written.push(path);
}

const textOrNull = (text: string | undefined) => (text ? text : null);

/**
 * The book metadata as `export_epub` reads it. A book needs a language: one
 * without it is named in the interface language, whose words its fixed
 * pages (titles, rights text, contents) are written in.
 */
export function buildEpubMetadata(world: World): EpubMetadata {
  const md = world.metadata ?? {};
  const t = getMessages();
  const names = t.publish.rightsName;
  const record: EpubMetadata = {
    author: textOrNull(md.author),
    subtitle: textOrNull(md.subtitle?.trim()),
    language: textOrNull(md.language) ?? t.intlLocale,
    description: textOrNull(world.description),
    keywords: md.keywords ?? [],
    publishedAt: textOrNull(md.publishedAt),
    license: null,
    identifier: textOrNull(md.identifier),
    isbn: textOrNull(md.isbn?.trim()),
    publisher: textOrNull(md.publisher),
    contributors: (md.contributors ?? []).map((c) => ({ name: c.name, role: c.role })),
    series: textOrNull(md.series),
    seriesIndex: md.seriesIndex ?? null,
  };
  if (md.rights) {
    if (Object.hasOwn(names, md.rights)) record.license = names[md.rights as RightsId];
    else delete record.license;
  }
  return record;
}

/**
 * The fixed words the host writes into the EPUB: the contents title in the
 * interface language, like every fixed page; the accessibility summary in
 * the book's language when the page speaks it (else the interface's), with
 * the language it is in. `pictures`: the pages show pictures.
 */
export function buildEpubLabels(world: World, pictures: boolean, t: MessageTable = getMessages()): EpubLabels {
  const language = (world.metadata?.language ?? "").trim();
  const primary = language.split(/[-_]/)[0].toLowerCase();
  const book = isLanguage(primary) ? messageTables[primary] : t;
  return {
    tableOfContents: t.epub.tableOfContents,
    accessibilitySummary: book.epub.accessibilitySummary(pictures),
    summaryLanguage: isLanguage(primary) ? language : t.intlLocale,
  };
}

export async function exportEpub(
  override: Partial<PublishSettings> = {},
  options: ExportOptions = {},
): Promise<boolean> {
  const store = kestrelStore.getState();
  if (!store.kestrel) return false;
  if (!store.kestrel.metadata?.identifier) store.updateKestrelMetadata({ identifier: newId() });
  const world = kestrelStore.getState().kestrel;
  if (!world) return false;
  const settings: PublishSettings = { ...getPublishSettings(world), ...override };
  const version = appPackage.version;
  const t = getMessages();
  const onlyGlossary = options.onlyGlossary ?? false;

  const path = await chooseTarget(world, settings, "epub", options.suffix ?? "");
  if (path === null) return false;
  step("chosen");

  const metadata = buildEpubMetadata(world);
  const font = normalizePublishFont(settings.typography.font);
  const embedFonts = settings.epub.embedFonts && isEmbeddableFont(font);
  const withMap = settings.epub.includeConnectionMap && !onlyGlossary;
  // The cover is encoded, the fonts read and the map drawn while the
  // chapters are made, which wait only for whether there is a map. The
  // cover is painted first (a few milliseconds): its encoding, in a worker,
  // is the longest of these and would otherwise begin only after the chapters.
  let coverHandedOver = () => {};
  const handedOver = new Promise<void>((resolve) => (coverHandedOver = resolve));
  const cover = renderCoverPng(world, coverHandedOver);
  const fonts = embedFonts ? loadFontResources(font) : Promise.resolve([]);
  const map = withMap ? renderConnectionMapPng(world) : Promise.resolve(null);
  const chaptersOf = (connectionMapMade: boolean) =>
    onlyGlossary
      ? buildGlossaryOnlySections(world, settings)
      : buildEpubSections(world, settings, version, undefined, connectionMapMade);
  await handedOver;
  const early = withMap ? null : chaptersOf(false);
  const [coverBytes, fontResources, picture] = await Promise.all([cover, fonts, map]);
  const coverPng = asBytes(coverBytes);
  const resources: EpubResource[] = [];
  if (settings.frontMatter.worldMap && world.worldMap?.dataUrl && !onlyGlossary) {
    resources.push({ name: worldMapResourceName, mime: "image/jpeg", bytes: dataUrlBytes(world.worldMap.dataUrl) });
  }
  resources.push(...fontResources);
  if (picture) resources.push({ name: connectionMapResourceName, mime: "image/png", bytes: Uint8Array.from(picture) });
  const chapters = early ?? chaptersOf(picture !== null);

  const args = {
    title: world.name,
    chapters,
    metadata,
    coverPng,
    labels: buildEpubLabels(
      world,
      resources.some((r) => r.mime.startsWith("image/")),
      t,
    ),
    stylesheet: buildEpubStylesheet(settings, embedFonts ? getFontFiles(font) : []),
    resources,
  };
  step("built");
  const answer = await getHost().invoke("export_epub", args);
  await writeBytes(path, answer);
  return true;
}

export async function exportPdf(
  world: World,
  settings: PublishSettings,
  suffix = "",
  options?: { onlyGlossary?: boolean },
): Promise<boolean> {
  const path = await chooseTarget(world, settings, "pdf", suffix);
  if (path === null) return false;
  step("chosen");
  const spec = buildPdfSpec(world, settings, appPackage.version, undefined, options);
  step("built");
  await writeBytes(path, await getHost().invoke("build_pdf", { spec }));
  return true;
}

export async function exportDocx(
  world: World,
  settings: PublishSettings,
  suffix = "",
  options?: { onlyGlossary?: boolean },
): Promise<boolean> {
  const path = await chooseTarget(world, settings, "docx", suffix);
  if (path === null) return false;
  const entries = buildDocxEntries(world, settings, appPackage.version, undefined, options);
  await writeBytes(path, await getHost().invoke("build_zip", { entries }));
  return true;
}

/** Writes a finished Markdown text as UTF-8 without a byte-order mark. */
export async function saveMarkdownFile(
  world: World,
  settings: PublishSettings,
  text: string,
  suffix = "",
): Promise<boolean> {
  const path = await chooseTarget(world, settings, "markdown", suffix);
  if (path === null) return false;
  await getHost().fs.writeFile(path, new TextEncoder().encode(text));
  written.push(path);
  return true;
}

export async function exportMarkdown(): Promise<boolean> {
  const ctx = getExportContext();
  if (!ctx) return false;
  return formatExports.markdown.write(ctx.world, ctx.settings, {});
}

/** The open world's book in the chosen format under `settings`: the format written, or null. */
async function exportIn(
  world: World,
  settings: PublishSettings,
  options: ExportOptions = {},
): Promise<ExportFormat | null> {
  const written = await formatExport(settings.format).write(world, settings, options);
  return written ? settings.format : null;
}

/** The export in the chosen format: the format written, or null. */
export async function exportBook(): Promise<ExportFormat | null> {
  const ctx = getExportContext();
  if (!ctx) return null;
  return exportIn(ctx.world, ctx.settings);
}

/** An EPUB, then a PDF: the formats written ([] when the EPUB's dialog was cancelled), or null. */
export async function exportEpubAndPdf(): Promise<ExportFormat[] | null> {
  if (!getExportContext()) return null;
  if (!(await exportEpub({ format: "epub" }))) return [];
  const ctx = getExportContext();
  if (ctx && (await exportPdf(ctx.world, ctx.settings))) return ["epub", "pdf"];
  return ["epub"];
}

export async function exportGlossaryOnly(): Promise<ExportFormat | null> {
  const ctx = getExportContext();
  if (!ctx) return null;
  return exportIn(ctx.world, ctx.settings, {
    onlyGlossary: true,
    suffix: `-${getMessages().publish.glossaryFileSuffix}`,
  });
}

/** The reviewed chapters alone; "none" when no chapter is reviewed. */
export async function exportReviewedOnly(): Promise<ExportFormat | "none" | null> {
  const ctx = getExportContext();
  if (!ctx) return null;
  const { world, settings } = ctx;
  const unreviewed = unreviewedChapterIds(world);
  if (unreviewed === null) return "none";
  const reviewed: PublishSettings = { ...settings, excludedChapterIds: unreviewed };
  return exportIn(world, reviewed, { suffix: `-${getMessages().publish.reviewedFileSuffix}` });
}
