// The four export actions of the book builders, as the shell calls them.
// The builders are not part of this build yet: until they are, each action
// answers as a failed export would, with an error that says so, and the
// shell shows it in its error box.

export type ExportFormat = "epub" | "pdf" | "docx" | "markdown";

export interface BookExports {
  /** The export in the chosen format: the format written, or null (no world, or the dialog cancelled). */
  exportBook(): Promise<ExportFormat | null>;
  exportGlossaryOnly(): Promise<ExportFormat | null>;
  /** "none" when no chapter is marked reviewed. */
  exportReviewedOnly(): Promise<ExportFormat | "none" | null>;
  /** The formats written: [] when the EPUB's dialog was cancelled, ["epub"] when the PDF's was. */
  exportEpubAndPdf(): Promise<ExportFormat[] | null>;
}

export class ExportUnavailableError extends Error {
  constructor() {
    super("a exportação de livros ainda não faz parte desta versão do Kestrelon");
    this.name = "ExportUnavailableError";
  }
}

const unavailable = () => Promise.reject(new ExportUnavailableError());

export const bookExports: BookExports = {
  exportBook: unavailable,
  exportGlossaryOnly: unavailable,
  exportReviewedOnly: unavailable,
  exportEpubAndPdf: unavailable,
};
