// The publish workspace's export commands: the book in the chosen format,
// its glossary alone, its reviewed chapters alone, and an EPUB then a PDF.
// While exports run the workspace is busy; once they end, the footer and the
// live region name the files written, and a failure is told in the error
// box. What the shell adds (the chime, the usage count) it is told of.

import { getHost } from "../host";
import { getMessages } from "../i18n";
import { announce } from "../ui/announcer";
import { showError } from "../ui/dialogs";
import type { BookExports } from "./bookExports";
import { publishUiStore } from "./workspace/publishUiStore";

export interface ExportCommandContext {
  setExporting(exporting: boolean): void;
  /** The book builders' export actions. */
  exports(): BookExports;
  /** A book was written. */
  written(): void;
  /** The whole book was written as an EPUB (before `written`). */
  epubWritten(): void;
}

export interface ExportCommands {
  onExport(settings?: unknown): Promise<void>;
  onExportGlossary(): Promise<void>;
  onExportReviewed(): Promise<void>;
  onExportEpubAndPdf(): Promise<void>;
}

/** The last part of a path, the file's own name. */
const fileNameOf = (path: string) => path.split(/[\\/]/).pop() ?? path;

/** A plain notice in the native message box, titled as the publish workspace. */
const notice = (text: string) => getHost().dialog.message(text, { title: getMessages().publish.title });

export function createExportCommands(ctx: ExportCommandContext): ExportCommands {
  // Exports may overlap (the split menu stays usable while one runs): the
  // workspace is busy from the first start until the last one has ended.
  // What the footer and the live region say of it: started, then the files
  // written.
  let running = 0;
  const exporting = async (run: () => Promise<void>) => {
    if (running++ === 0) ctx.setExporting(true);
    const t = () => getMessages().publish;
    announce(t().exporting);
    try {
      await run();
      const files = await ctx.exports().takeWrittenFiles();
      if (files.length > 0) {
        const note = t().exported(files.map(fileNameOf).join(", "));
        publishUiStore.getState().setExportNote(note);
        announce(note);
      }
    } catch (error) {
      await ctx
        .exports()
        .takeWrittenFiles()
        .catch(() => []);
      publishUiStore.getState().setExportNote(null);
      // The error box tells why, and says it to the live region too.
      await showError(getMessages().errors.export, error);
    } finally {
      if (--running === 0) ctx.setExporting(false);
    }
  };

  return {
    onExport: () =>
      exporting(async () => {
        const format = await ctx.exports().exportBook();
        if (format === null) return;
        if (format === "epub") ctx.epubWritten();
        ctx.written();
      }),
    onExportGlossary: () =>
      exporting(async () => {
        if ((await ctx.exports().exportGlossaryOnly()) !== null) ctx.written();
      }),
    onExportReviewed: () =>
      exporting(async () => {
        const answer = await ctx.exports().exportReviewedOnly();
        if (answer === null) return;
        if (answer === "none") await notice(getMessages().publish.noReviewedChapters);
        else ctx.written();
      }),
    onExportEpubAndPdf: () =>
      exporting(async () => {
        const written = await ctx.exports().exportEpubAndPdf();
        if (written === null) return;
        if (written.includes("epub")) {
          ctx.epubWritten();
          ctx.written();
        }
        if (written.length === 1) await notice(getMessages().publish.epubAndPdfPartial);
      }),
  };
}
