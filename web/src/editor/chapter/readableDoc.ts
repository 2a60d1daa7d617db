// A stored document as the editor can hold it. The kit shows a document it
// cannot read (a node or a mark the editor does not have, an empty text) as an
// empty one, and the first keystroke then stored that empty document over
// the chapter's text. Such a document is mended instead: what the editor
// cannot hold gives way to what it holds (a node its content, a mark its
// text), and every text and mention stays.

import { Mark, type Node as PmNode, type Schema } from "@tiptap/pm/model";
import type { DocNode } from "../../store";

type Json = Record<string, unknown>;

const isJson = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

/** The document itself when the editor reads it as it is; else the mended document. */
export function readableDoc(schema: Schema, doc: DocNode): DocNode {
  try {
    schema.nodeFromJSON(doc);
    return doc;
  } catch {
    return mendedDoc(schema, doc).toJSON() as DocNode;
  }
}

function mendedDoc(schema: Schema, doc: DocNode): PmNode {
  const top = schema.topNodeType;
  const blocks = fitted(
    schema,
    top,
    isJson(doc) && Array.isArray(doc.content) ? doc.content.flatMap((c) => nodesOf(schema, c)) : [],
  );
  const mended = top.createAndFill(null, blocks);
  try {
    mended?.check();
    if (mended) return mended;
  } catch {
    // what cannot be held as blocks is kept as its text
  }
  const paragraph = schema.nodes.paragraph;
  const texts = blocks.map((b) => b.textContent).filter((t) => t !== "");
  return top.create(null, texts.length ? texts.map((t) => paragraph.create(null, schema.text(t))) : paragraph.create());
}

function marksOf(schema: Schema, json: Json): readonly Mark[] {
  let set = Mark.none;
  if (!Array.isArray(json.marks)) return set;
  for (const m of json.marks) {
    const type = isJson(m) && typeof m.type === "string" ? schema.marks[m.type] : undefined;
    if (!type) continue;
    try {
      set = type.create(isJson(m.attrs) ? m.attrs : null).addToSet(set);
    } catch {
      // a mark that cannot be made leaves its text plain
    }
  }
  return set;
}

/** What the editor holds of one stored node: the node, or, when it cannot hold it, its content. */
function nodesOf(schema: Schema, json: unknown): PmNode[] {
  if (!isJson(json) || typeof json.type !== "string") return [];
  if (json.type === "text")
    return typeof json.text === "string" && json.text !== "" ? [schema.text(json.text, marksOf(schema, json))] : [];
  const children = Array.isArray(json.content) ? json.content.flatMap((c) => nodesOf(schema, c)) : [];
  const type = schema.nodes[json.type];
  if (!type || type === schema.topNodeType) return children;
  try {
    const node = type.createAndFill(
      isJson(json.attrs) ? json.attrs : null,
      fitted(schema, type, children),
      type.isInline ? marksOf(schema, json) : Mark.none,
    );
    node?.check();
    if (node) return [node];
  } catch {
    // its content in its place
  }
  return children;
}

/** A node's inline content, at any depth: the node itself when it is inline. */
function inlineOf(node: PmNode): PmNode[] {
  if (node.isInline) return [node];
  const inner: PmNode[] = [];
  node.forEach((child) => inner.push(...inlineOf(child)));
  return inner;
}

/** Children laid out for a node of this type: inline content alone in a text block, runs of inline content as paragraphs among blocks. */
function fitted(schema: Schema, type: PmNode["type"], children: PmNode[]): PmNode[] {
  if (type.inlineContent) return children.flatMap(inlineOf);
  const out: PmNode[] = [];
  let run: PmNode[] = [];
  const flush = () => {
    if (run.length) out.push(schema.nodes.paragraph.create(null, run));
    run = [];
  };
  for (const child of children) {
    if (child.isInline) run.push(child);
    else {
      flush();
      out.push(child);
    }
  }
  flush();
  return out;
}
