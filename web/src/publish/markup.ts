// What the writers of every book format share: XML-safe text and attribute
// escaping, and what a mention node names.

import type { DocNode } from "../store/doc";

// Characters XML 1.0 does not allow anywhere in a document: C0 controls other
// than tab, line feed and carriage return, U+FFFE, U+FFFF and lone surrogates.
const notXmlChars =
  // eslint-disable-next-line no-control-regex -- the control characters are what it finds
  /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
// What may start one of them: most texts hold none, and are then kept as they are without the slower search.
// eslint-disable-next-line no-control-regex -- as above
const mayHoldNotXmlChars = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uD800-\uDFFF\uFFFE\uFFFF]/;
const markupChars = /[&<>]/;

/** Drops the characters that no XML document may hold. */
export function dropNonXmlChars(text: string): string {
  return mayHoldNotXmlChars.test(text) ? text.replace(notXmlChars, "") : text;
}

/** "&", then "<", then ">" as entities; quotes stay. Characters XML forbids are dropped. */
export function escapeXhtml(text: string): string {
  const kept = dropNonXmlChars(text);
  return markupChars.test(kept) ? kept.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") : kept;
}

/** Text for a double- or single-quoted attribute value: quotes as entities too. */
export function escapeXhtmlAttribute(text: string): string {
  return escapeXhtml(text).replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

/** The stored label when it is a non-empty text. */
export function mentionLabel(node: DocNode): string | undefined {
  const label = node.attrs?.label;
  return typeof label === "string" && label !== "" ? label : undefined;
}

export function mentionEntityId(node: DocNode): string {
  const id = node.attrs?.entityId;
  return typeof id === "string" ? id : "";
}
