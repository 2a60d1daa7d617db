// The writing editors: the chapter editor with its mentions and `[[` menu.

export { ChapterEditor, type ChapterEditorProps } from "./ChapterEditor";
export { EntityMention } from "./EntityMention";
export { parseMentionQuery, mentionCandidates } from "./mentionQuery";
