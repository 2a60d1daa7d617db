// The stored document format (the editor's JSON) and the text, word-count,
// identifier and date helpers shared by the whole page.

import { getMessages } from "../i18n";
import { idPositions } from "./lookup";
import type { World } from "./records";

export interface DocMark {
  type: string;
  attrs?: Record<string, unknown>;
}

export interface DocNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: DocNode[];
  marks?: DocMark[];
  text?: string;
}

/** The empty document: one empty paragraph. Shared; never change it. */
export const emptyDoc: DocNode = Object.freeze({
  type: "doc",
  content: Object.freeze([Object.freeze({ type: "paragraph" })]) as DocNode[],
}) as DocNode;

// JavaScript's \s is exactly the set of white space these texts use:
// U+0009-U+000D, U+0020, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000 and U+FEFF; String.prototype.trim removes the same.
const wordRun = /\S+/g;
const whitespaceRun = /\s+/g;

/** Every run of white space as one space, trimmed. */
export function collapseWhitespace(text: string): string {
  return text.replace(whitespaceRun, " ").trim();
}

export function newId(): string {
  return crypto.randomUUID();
}

/** The current instant as UTC ISO 8601 with milliseconds. */
export function nowIso(): string {
  return new Date().toISOString();
}

/** The local calendar date as year-MM-DD. */
export function localDateKey(date: Date): string {
  const mm = String(date.getMonth() + 1).padStart(2, "0");
  const dd = String(date.getDate()).padStart(2, "0");
  return `${date.getFullYear()}-${mm}-${dd}`;
}

export type NameResolver = (entityId: string) => string;

const noNames: NameResolver = () => "";

/**
 * Entity id to its current name; an id no entity has gives the removed-entity
 * text of the language current when the resolver is made.
 */
export function entityNameResolver(world: World): NameResolver {
  const removed = getMessages().common.removedEntity;
  // The same resolver while the entity list and that text are the same, so
  // that what was worked out through it (the word counts below) is kept.
  const known = resolvers.get(world.entities);
  if (known?.removed === removed) return known.resolve;
  const entities = world.entities;
  const at = idPositions(entities);
  const resolve: NameResolver = (id) => {
    const i = at.get(id);
    return i === undefined ? removed : entities[i].name;
  };
  resolvers.set(world.entities, { removed, resolve });
  namedCounts.set(resolve, new WeakMap());
  return resolve;
}

const resolvers = new WeakMap<World["entities"], { removed: string; resolve: NameResolver }>();

function mentionId(node: DocNode): string {
  const id = node.attrs?.entityId;
  return id === undefined || id === null ? "" : String(id);
}

function appendPlainText(node: DocNode, resolve: NameResolver, out: string[]): void {
  if (node.type === "entityMention") {
    const label = node.attrs?.label;
    out.push(typeof label === "string" && label !== "" ? label : resolve(mentionId(node)));
    return;
  }
  if (node.text !== undefined) out.push(node.text);
  if (node.content) {
    for (const child of node.content) {
      out.push(" ");
      appendPlainText(child, resolve, out);
    }
  }
}

/**
 * The plain text of a document: each child preceded by one space, a mention
 * as its label, else its entity's name through the resolver.
 */
export function docPlainText(node: DocNode, resolve: NameResolver = noNames): string {
  const out: string[] = [];
  appendPlainText(node, resolve, out);
  return out.join("");
}

export function countWords(text: string): number {
  let n = 0;
  wordRun.lastIndex = 0;
  while (wordRun.exec(text)) n++;
  return n;
}

/**
 * The number of words of `docPlainText`. Every child there is preceded by a
 * space, so no word spans two nodes: the words of each node's own text are
 * counted where they stand, without building the whole text.
 */
export function docWordCount(node: DocNode, resolve: NameResolver = noNames): number {
  return countNode(node, resolve).words;
}

// Documents are never changed in place, and the editor keeps the objects of
// blocks an edit did not touch: the count of a subtree is kept with the
// object, so recounting a long chapter after one keystroke costs only the
// edited block. A subtree without mentions keeps one count; one with mentions
// depends on the names, so its count is kept per resolver, for the resolvers
// made above (their names never change).
const plainCounts = new WeakMap<DocNode, number>();
const namedCounts = new WeakMap<NameResolver, WeakMap<DocNode, number>>();

function countNode(node: DocNode, resolve: NameResolver): { words: number; mentions: boolean } {
  const known = plainCounts.get(node);
  if (known !== undefined) return { words: known, mentions: false };
  const named = namedCounts.get(resolve);
  const knownNamed = named?.get(node);
  if (knownNamed !== undefined) return { words: knownNamed, mentions: true };
  if (node.type === "entityMention") {
    const label = node.attrs?.label;
    return {
      words: countWords(typeof label === "string" && label !== "" ? label : resolve(mentionId(node))),
      mentions: true,
    };
  }
  let words = node.text !== undefined ? countWords(node.text) : 0;
  let mentions = false;
  if (node.content)
    for (const child of node.content) {
      const r = countNode(child, resolve);
      words += r.words;
      mentions ||= r.mentions;
    }
  if (typeof node === "object" && node !== null) {
    if (!mentions) plainCounts.set(node, words);
    else named?.set(node, words);
  }
  return { words, mentions };
}

// Records are never changed in place, so a chapter's count stays valid while
// its document, the world's entity list and the removed-entity text are the
// same objects: each save and autosave then recounts only edited chapters.
const chapterCounts = new WeakMap<DocNode, { entities: World["entities"]; removed: string; count: number }>();

/** Words of every chapter, mentions counted as their entities' names. */
export function worldWordCount(world: World): number {
  const removed = getMessages().common.removedEntity;
  let resolve: NameResolver | undefined;
  let total = 0;
  for (const chapter of world.chapters) {
    const known = chapterCounts.get(chapter.content);
    if (known && known.entities === world.entities && known.removed === removed) {
      total += known.count;
      continue;
    }
    resolve ??= entityNameResolver(world);
    const count = docWordCount(chapter.content, resolve);
    if (typeof chapter.content === "object" && chapter.content !== null) {
      chapterCounts.set(chapter.content, { entities: world.entities, removed, count });
    }
    total += count;
  }
  return total;
}

// White space left after a mention, when punctuation follows it.
const spaceBeforePunctuation = /^\s+(?=[,.;:!?%)\]}\u00bb\u201d\u2019\u2026])/;

/** Removes the space between a mention and the punctuation that follows it, at every depth. */
export function normalizeMentionSpacing(node: DocNode): DocNode {
  const children = node.content;
  if (!children || children.length === 0) return node;
  const content = children.map((child, i) => {
    const normal = normalizeMentionSpacing(child);
    if (normal.type === "text" && i > 0 && children[i - 1].type === "entityMention" && normal.text) {
      const text = normal.text.replace(spaceBeforePunctuation, "");
      if (text !== normal.text) return { ...normal, text };
    }
    return normal;
  });
  return { ...node, content };
}
