// The writing surfaces that belong to the page's main module: the entry
// page, the tag chooser and tag page. The chapter editor's kit (./index),
// the search page and the version history panel are modules of their own,
// loaded on first use.

export { EntityPage, type EntityPageProps } from "./EntityPage";
export { TagInput, type TagInputProps } from "./TagInput";
export { TagPage, type TagPageProps } from "./TagPage";
