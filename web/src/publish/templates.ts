// The variables of the user's text templates, their substitution, the book
// identifier, default export file names and the proposed synopsis.

import { collapseWhitespace, entityNameResolver, localDateKey } from "../store/doc";
import { sanitizeFileName } from "../store/fileName";
import { cutText } from "../store/text";
import type { World } from "../store/records";
import { bookDocument, bookPlainText } from "./outline";
import { getIncludedChapters, type ExportFormat, type PublishSettings } from "./settings";

export interface TemplateVariables {
  titulo: string;
  autor: string;
  ano: string;
  isbn: string;
  versao: string;
  data: string;
}

const variableNames = new Set<string>(["titulo", "autor", "ano", "isbn", "versao", "data"]);

export const exportFileExtensions: Readonly<Record<ExportFormat, string>> = {
  epub: "epub",
  pdf: "pdf",
  docx: "docx",
  markdown: "md",
};

/** The longest synopsis the workspace accepts, in UTF-16 code units. */
export const synopsisMaxLength = 4000;

const synopsisProposalLength = 600;

/** The trimmed ISBN, else the trimmed identifier, else null. */
export function getBookIdentifier(world: World): string | null {
  const isbn = (world.metadata?.isbn ?? "").trim();
  if (isbn) return isbn;
  const identifier = (world.metadata?.identifier ?? "").trim();
  return identifier || null;
}

export function getTemplateVariables(world: World, version: string, time: Date = new Date()): TemplateVariables {
  const md = world.metadata ?? {};
  const year = (md.publishedAt ?? "").slice(0, 4);
  return {
    titulo: world.name,
    autor: md.author ?? "",
    ano: year || String(time.getFullYear()),
    isbn: md.isbn ?? "",
    versao: version,
    data: localDateKey(time),
  };
}

/**
 * Replaces each {name} of a variable by its value, inserted literally; any
 * other text in braces stays as written.
 */
export function fillTemplate(template: string, variables: TemplateVariables): string {
  return template.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    variableNames.has(name) ? variables[name as keyof TemplateVariables] : whole,
  );
}

/** A bare file name for the save dialog, from the settings' template. */
export function buildExportFileName(
  world: World,
  settings: PublishSettings,
  version: string,
  time: Date = new Date(),
  suffix = "",
): string {
  const base = sanitizeFileName(
    fillTemplate(settings.fileNameTemplate ?? "", getTemplateVariables(world, version, time)),
  );
  return `${base}${suffix}.${exportFileExtensions[settings.format]}`;
}

/**
 * Whole sentences from the start of the first three included chapters, at
 * most 600 characters; the empty text when they hold no text.
 */
export function generateSynopsis(world: World, settings: PublishSettings): string {
  const resolve = entityNameResolver(world);
  const joined = getIncludedChapters(world, settings)
    .slice(0, 3)
    .map((c) => collapseWhitespace(bookPlainText(bookDocument(c.content), resolve)))
    .filter((t) => t !== "")
    .join(" ");
  if (!joined) return "";
  const sentences = joined.match(/[^.!?]+[.!?]+/g) ?? [joined];
  let result = "";
  for (const sentence of sentences) {
    if (result.length + sentence.length > synopsisProposalLength) break;
    result += sentence;
  }
  return result.trim() || cutText(joined, synopsisProposalLength).trim();
}
