// How every host reads a file's text as JSON (`fs.readJsonFile`).

/** A text as JSON, less a byte-order mark before it; a text that is not JSON throws a SyntaxError. */
export const parseJsonText = (text: string): unknown => JSON.parse(text.replace(/^\uFEFF/, ""));
