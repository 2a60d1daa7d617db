// The text between two positions of a document, as the selection actions
// take it: text as it is, one space before each text block after the first
// (empty ones too), leaves as `leafText` says (nothing by default).

import type { Node as PmNode } from "@tiptap/pm/model";

export function selectionText(
  doc: PmNode,
  from: number,
  to: number,
  leafText: (node: PmNode) => string = () => "",
): string {
  return doc.textBetween(from, to, " ", leafText);
}

/** The name for a new entity: mentions and other leaves give nothing. */
export function selectionName(doc: PmNode, from: number, to: number): string {
  return selectionText(doc, from, to).trim();
}

/** The passage to share: each mention gives its entity's current name, never its label. */
export function selectionPassage(doc: PmNode, from: number, to: number, resolve: (entityId: string) => string): string {
  return selectionText(doc, from, to, (node) => {
    if (node.type.name !== "entityMention") return "";
    const id = node.attrs.entityId;
    return resolve(typeof id === "string" ? id : "");
  }).trim();
}
