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
  keptResolvers.add(resolve);
  return resolve;
}

const resolvers = new WeakMap<World["entities"], { removed: string; resolve: NameResolver }>();

function mentionId(node: DocNode): string {
  const id = node.attrs?.entityId;
  return id === undefined || id === null ? "" : String(id);
}

function appendPlainText(node: DocNode, resolve: NameResolver, out: string[]): void {
  if (node.type === "entityMention") {
    out.push(mentionText(node, resolve));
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

/** Whether a piece of text between white space is a word: it holds a letter or a digit. */
const isWord = (piece: string) => /[\p{L}\p{N}]/u.test(piece);

/** The words of a text: its pieces between white space that hold a letter or a digit. */
export function countWords(text: string): number {
  let n = 0;
  wordRun.lastIndex = 0;
  for (let m = wordRun.exec(text); m; m = wordRun.exec(text)) if (isWord(m[0])) n++;
  return n;
}

/** The pieces of a text between white space, words or not: how earlier versions counted. */
function countPieces(text: string): number {
  let n = 0;
  wordRun.lastIndex = 0;
  while (wordRun.exec(text)) n++;
  return n;
}

const lastPiece = /\S+$/;
const firstPiece = /^\S+/;

/**
 * A way of counting a document's words, with what it has worked out.
 * Documents are never changed in place, and the editor keeps the objects of
 * blocks an edit did not touch: the count of a subtree is kept with the
 * object, so recounting a long chapter after one keystroke costs only the
 * edited block. A subtree without mentions keeps one count; one with
 * mentions depends on the names, so its count is kept per resolver, for the
 * resolvers made above (their names never change).
 */
interface WordRule {
  text(text: string): number;
  /**
   * What a text that follows a mention takes off the two counts: the piece
   * that touches the mention (its punctuation, "Ana" + "'s") is one word with it.
   */
  joined(mention: string, text: string): number;
  plain: WeakMap<DocNode, number>;
  named: WeakMap<NameResolver, WeakMap<DocNode, number>>;
  /** Chapter counts, valid while the document, the entity list and the removed-entity text are the same. */
  chapters: WeakMap<DocNode, { entities: World["entities"]; removed: string; count: number }>;
}

const newRule = (text: WordRule["text"], joined: WordRule["joined"]): WordRule => ({
  text,
  joined,
  plain: new WeakMap(),
  named: new WeakMap(),
  chapters: new WeakMap(),
});

/** Words: pieces that hold a letter or a digit; what follows a mention without a space is part of its last word. */
const wordRule = newRule(countWords, (mention, text) => {
  const a = lastPiece.exec(mention)?.[0];
  const b = firstPiece.exec(text)?.[0];
  return a !== undefined && b !== undefined && isWord(a) && isWord(b) ? 1 : 0;
});

/** Every piece between white space, as earlier versions counted and recorded. */
const pieceRule = newRule(countPieces, () => 0);

/** The resolvers whose counts are kept (those `entityNameResolver` made). */
const keptResolvers = new WeakSet<NameResolver>();

function mentionText(node: DocNode, resolve: NameResolver): string {
  const label = node.attrs?.label;
  return typeof label === "string" && label !== "" ? label : resolve(mentionId(node));
}

/**
 * The number of words of `docPlainText`: its pieces between white space that
 * hold a letter or a digit, a mention and the text that follows it without a
 * space being one word ("[[Iara]]," is one). Every child there is preceded by
 * a space, so no other word spans two nodes: the words of each node's own
 * text are counted where they stand, without building the whole text.
 */
export function docWordCount(node: DocNode, resolve: NameResolver = noNames): number {
  return countNode(wordRule, node, resolve).words;
}

function countNode(rule: WordRule, node: DocNode, resolve: NameResolver): { words: number; mentions: boolean } {
  const known = rule.plain.get(node);
  if (known !== undefined) return { words: known, mentions: false };
  let named = rule.named.get(resolve);
  const knownNamed = named?.get(node);
  if (knownNamed !== undefined) return { words: knownNamed, mentions: true };
  if (node.type === "entityMention") return { words: rule.text(mentionText(node, resolve)), mentions: true };
  let words = node.text !== undefined ? rule.text(node.text) : 0;
  let mentions = false;
  if (node.content)
    node.content.forEach((child, i) => {
      const r = countNode(rule, child, resolve);
      words += r.words;
      mentions ||= r.mentions;
      const before = i > 0 ? node.content![i - 1] : undefined;
      if (before?.type === "entityMention" && child.type === "text" && child.text)
        words -= rule.joined(mentionText(before, resolve), child.text);
    });
  if (typeof node === "object" && node !== null) {
    if (!mentions) rule.plain.set(node, words);
    else if (keptResolvers.has(resolve)) {
      if (!named) rule.named.set(resolve, (named = new WeakMap()));
      named.set(node, words);
    }
  }
  return { words, mentions };
}

// Records are never changed in place, so a chapter's count stays valid while
// its document, the world's entity list and the removed-entity text are the
// same objects: each save and autosave then recounts only edited chapters.
function chapterCount(
  rule: WordRule,
  world: World,
  chapter: World["chapters"][number],
  removed: string,
  resolve: () => NameResolver,
): number {
  const known = rule.chapters.get(chapter.content);
  if (known && known.entities === world.entities && known.removed === removed) return known.count;
  const count = countNode(rule, chapter.content, resolve()).words;
  if (typeof chapter.content === "object" && chapter.content !== null) {
    rule.chapters.set(chapter.content, { entities: world.entities, removed, count });
  }
  return count;
}

/** The world's names as mentions read them, made once and only when a chapter must be counted. */
const lazyResolver = (world: World) => {
  let resolve: NameResolver | undefined;
  return () => (resolve ??= entityNameResolver(world));
};

function countWorld(rule: WordRule, world: World): number {
  const removed = getMessages().common.removedEntity;
  const resolve = lazyResolver(world);
  let total = 0;
  for (const chapter of world.chapters) total += chapterCount(rule, world, chapter, removed, resolve);
  return total;
}

/** Blocks of a chapter counted ahead in one step: a few milliseconds' work. */
const blocksPerStep = 16;

/**
 * Counts the world's chapters ahead, as the next save's writing record
 * counts them (`worldWordCount` and `worldPieceCount`): that save then
 * recounts only the chapters edited meanwhile, where the first save after an
 * open counted a large world whole on the page's thread. A step counts a
 * chapter, or a few blocks of a long one (their counts are kept, so the
 * chapter's own count then only adds them up): a chapter of thousands of
 * words counted at once held the page's thread for tens of milliseconds.
 */
export function* countWorldAhead(world: World): Generator<void, void, void> {
  const removed = getMessages().common.removedEntity;
  const resolve = lazyResolver(world);
  for (const rule of [wordRule, pieceRule])
    for (const chapter of world.chapters) {
      const known = rule.chapters.get(chapter.content);
      const counted = known?.entities === world.entities && known.removed === removed;
      const blocks = counted ? undefined : chapter.content?.content;
      if (Array.isArray(blocks))
        for (let from = 0; from + blocksPerStep < blocks.length; from += blocksPerStep) {
          for (const block of blocks.slice(from, from + blocksPerStep)) countNode(rule, block, resolve());
          yield;
        }
      chapterCount(rule, world, chapter, removed, resolve);
      yield;
    }
}

/** Words of every chapter (`docWordCount`), mentions counted as their entities' names. */
export function worldWordCount(world: World): number {
  return countWorld(wordRule, world);
}

/**
 * The world's chapters counted as earlier versions counted them: every piece
 * between white space, a dash or a comma after a mention included. The
 * writing record keeps this count too, so that a world saved here and opened
 * by an earlier version records no words that nobody wrote.
 */
export function worldPieceCount(world: World): number {
  return countWorld(pieceRule, world);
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
