// The four export actions of the book builders, as the shell calls them.

import type { ExportFormat } from "./settings";

// The exporters are a module of their own, loaded at the first export.
const actions = () => import("./exportActions");

export interface BookExports {
  /** The export in the chosen format: the format written, or null (no world, or the dialog cancelled). */
  exportBook(): Promise<ExportFormat | null>;
  exportGlossaryOnly(): Promise<ExportFormat | null>;
  /** "none" when no chapter is marked reviewed. */
  exportReviewedOnly(): Promise<ExportFormat | "none" | null>;
  /** The formats written: [] when the EPUB's dialog was cancelled, ["epub"] when the PDF's was. */
  exportEpubAndPdf(): Promise<ExportFormat[] | null>;
  /** The paths of the files written since the last call. */
  takeWrittenFiles(): Promise<string[]>;
}

export const bookExports: BookExports = {
  exportBook: async () => (await actions()).exportBook(),
  exportGlossaryOnly: async () => (await actions()).exportGlossaryOnly(),
  exportReviewedOnly: async () => (await actions()).exportReviewedOnly(),
  exportEpubAndPdf: async () => (await actions()).exportEpubAndPdf(),
  takeWrittenFiles: async () => (await actions()).takeWrittenFiles(),
};
