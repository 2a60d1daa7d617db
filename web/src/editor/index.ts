// The writing editors: the chapter editor with its mentions and `[[` menu.

export { ChapterEditor, type ChapterEditorProps } from "./chapter/ChapterEditor";
export { EntityMention } from "./mention/EntityMention";
export { parseMentionQuery, mentionCandidates } from "./mention/mentionQuery";
