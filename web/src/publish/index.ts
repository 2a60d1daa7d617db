// The book builders: publish settings, summary and checks, templates, the
// EPUB, Markdown, DOCX and PDF builders, the cover, export fonts and the
// export actions.

export * from "./settings";
export * from "./summary";
export * from "./templates";
export * from "./outline";
export * from "./epubTypes";
export * from "./exportFonts";
export * from "./stylesheet";
export * from "./chapterXhtml";
export * from "./epubMatter";
export * from "./epubSections";
export * from "./markdown";
export * from "./docx";
export * from "./pdfSpec";
export * from "./cover";
export * from "./coverRenderer";
export * from "./connectionMap";
export * from "./exportActions";
