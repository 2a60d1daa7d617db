// The document as stored JSON. ProseMirror keeps the nodes that a change does
// not touch, so their JSON is kept with them: a keystroke builds new JSON only
// for the path from the document to the changed text, and the stored world
// shares the rest with the previous version.

import type { Node as PmNode } from "@tiptap/pm/model";
import type { DocMark, DocNode } from "../../store";

const cache = new WeakMap<PmNode, DocNode>();

export function docToJson(node: PmNode): DocNode {
  const hit = cache.get(node);
  if (hit) return hit;
  let json: DocNode;
  if (node.isText || node.childCount === 0) {
    json = node.toJSON() as DocNode;
  } else {
    json = { type: node.type.name };
    for (const _ in node.attrs) {
      json.attrs = node.attrs;
      break;
    }
    const content: DocNode[] = [];
    node.forEach((child) => content.push(docToJson(child)));
    json.content = content;
    if (node.marks.length) json.marks = node.marks.map((m) => m.toJSON() as DocMark);
  }
  cache.set(node, json);
  return json;
}
