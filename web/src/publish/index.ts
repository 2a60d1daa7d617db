// The book builders: publish settings, summary and checks, templates, the
// outline, markup and matter texts every format shares; one folder per
// format's writer (epub/, pdf/, docx/, markdown/) and one for the cover;
// export fonts and the export actions. The publish page is in workspace/.

export * from "./settings";
export * from "./summary";
export * from "./templates";
export * from "./outline";
export * from "./epub/epubTypes";
export * from "./exportFonts";
export * from "./epub/stylesheet";
export * from "./markup";
export * from "./epub/chapterXhtml";
export * from "./matter";
export * from "./epub/epubMatter";
export * from "./epub/epubSections";
export * from "./markdown/markdown";
export * from "./docx/docx";
export * from "./pdf/pdfSpec";
export * from "./cover/cover";
export * from "./cover/coverRenderer";
export * from "./connectionMap";
export * from "./exportActions";
