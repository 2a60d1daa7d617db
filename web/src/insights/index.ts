// The overview, the writing statistics and the connection map, with the
// figures, graphs and layouts behind them, and the connection-map picture
// that EPUB books carry.

export * from "./stats/worldStats";
export * from "./overview/milestones";
export * from "./stats/writingStats";
export * from "./map/graph/graph";
export * from "./map/graph/diagnostics";
export * from "./map/layout/layout";
export * from "./map/layout/chapterLayout";
export { renderConnectionMapPng, canvasPngBytes } from "./map/picture";
