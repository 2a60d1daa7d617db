// The world data and its persistence: records, document helpers, the world
// and navigation stores, snapshots, mentions, files, autosave, preferences.

export * from "./records";
export * from "./doc";
export * from "./snapshots";
export * from "./kestrelStore";
export * from "./mentions";
export * from "./navigationStore";
export * from "./version";
export * from "./history";
export * from "./preferences";
export * from "./file/worldFormat";
export * from "./file/fileOperations";
export * from "./file/autosave";
export * from "./text";
