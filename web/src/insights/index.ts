// The overview, the writing statistics and the connection map, with the
// figures, graphs and layouts behind them, and the connection-map picture
// that EPUB books carry.

export * from "./worldStats";
export * from "./milestones";
export * from "./writingStats";
export * from "./graph";
export * from "./diagnostics";
export * from "./layout";
export * from "./chapterLayout";
export { renderConnectionMapPng, canvasPngBytes } from "./picture";
