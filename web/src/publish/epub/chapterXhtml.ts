// A chapter document as the XHTML body of an EPUB page, with its mention
// notes and, for a two-level contents list, its subheadings. Entity
// descriptions in the glossary go through the same conversion without notes.

import { getMessages } from "../../i18n";
import { collapseWhitespace, entityNameResolver, type DocMark, type DocNode, type NameResolver } from "../../store/doc";
import type { Chapter, Entity, World } from "../../store/records";
import type { EpubSubheading } from "./epubTypes";
import { bookDocument, bookPlainText } from "../outline";
import { sceneSeparatorText, type MentionsMode, type PublishSettings } from "../settings";
import { escapeXhtml, escapeXhtmlAttribute, mentionEntityId, mentionLabel } from "../markup";

export interface MentionNote {
  entityId: string;
  /** The entity's current name, unescaped. */
  entityName: string;
  /** The note body, escaped. */
  bodyText: string;
  firstRefChapterIndex: number;
}

export interface FootnoteState {
  preset: Exclude<MentionsMode, "none">;
  chapterIndex: number;
  seenInChapter: Set<string>;
  footnotes: MentionNote[];
}

export interface XhtmlOptions {
  sceneSeparator?: string;
  headings?: EpubSubheading[];
}

export interface XhtmlContext extends XhtmlOptions {
  kestrel: World;
  footnoteState?: FootnoteState;
  entities: ReadonlyMap<string, Entity>;
  resolve: NameResolver;
}

/**
 * An entity id as a part of an XML id and of a link to it: letters, digits and
 * hyphens as they are (a UUID stays itself), any other character as
 * "_<hex code point>_", so that no id read from a world file holds white
 * space, quotes or markup, and two ids never meet in one.
 */
export function idPart(entityId: string): string {
  return entityId.replace(/[^A-Za-z0-9-]/gu, (ch) => `_${(ch.codePointAt(0) ?? 0).toString(16)}_`);
}

export function noteId(entityId: string, chapterIndex: number): string {
  return `note-${idPart(entityId)}-c${chapterIndex + 1}`;
}

// Made once per entity list: a book converts every chapter and glossary description with it.
const entityMaps = new WeakMap<readonly Entity[], ReadonlyMap<string, Entity>>();

function entityMap(world: World): ReadonlyMap<string, Entity> {
  const known = entityMaps.get(world.entities);
  if (known) return known;
  const map = new Map<string, Entity>();
  for (const e of world.entities) if (!map.has(e.id)) map.set(e.id, e);
  entityMaps.set(world.entities, map);
  return map;
}

const markTags: Record<string, string> = { bold: "strong", italic: "em", strike: "s", code: "code" };

/** Markup wrapped in the elements of its marks, in the marks' order. */
function withMarks(markup: string, marks: readonly DocMark[] | undefined): string {
  let out = markup;
  for (const mark of marks ?? []) {
    const tag = Object.hasOwn(markTags, mark.type) ? markTags[mark.type] : undefined;
    if (tag) out = `<${tag}>${out}</${tag}>`;
  }
  return out;
}

export function markedTextToXhtml(text: string, marks: readonly DocMark[] | undefined): string {
  return withMarks(escapeXhtml(text), marks);
}

function mentionToXhtml(node: DocNode, ctx: XhtmlContext): string {
  const label = mentionLabel(node);
  const entity = ctx.entities.get(mentionEntityId(node));
  if (!entity) return `<span>${escapeXhtml(label ?? getMessages().common.removedEntity)}</span>`;
  const text = escapeXhtml(label ?? entity.name);
  const state = ctx.footnoteState;
  if (!state) return text;
  if (!state.seenInChapter.has(entity.id)) {
    state.seenInChapter.add(entity.id);
    state.footnotes.push({
      entityId: entity.id,
      entityName: entity.name,
      bodyText: noteBodyText(entity, ctx.kestrel, state.preset === "hybrid", ctx.resolve),
      firstRefChapterIndex: state.chapterIndex,
    });
  }
  return `<a epub:type="noteref" role="doc-noteref" href="#${escapeXhtmlAttribute(noteId(entity.id, state.chapterIndex))}">${text}</a>`;
}

export function inlineToXhtml(node: DocNode, ctx: XhtmlContext): string {
  switch (node.type) {
    case "text":
      return markedTextToXhtml(node.text ?? "", node.marks);
    case "hardBreak":
      return "<br/>";
    case "entityMention":
      // A mention in bold or italic text carries the marks too.
      return withMarks(mentionToXhtml(node, ctx), node.marks);
    default:
      return inlineChildren(node, ctx);
  }
}

function inlineChildren(node: DocNode, ctx: XhtmlContext): string {
  return (node.content ?? []).map((child) => inlineToXhtml(child, ctx)).join("");
}

function blockChildren(node: DocNode, ctx: XhtmlContext): string {
  return (node.content ?? []).map((child) => blockToXhtml(child, ctx)).join("");
}

function headingToXhtml(node: DocNode, ctx: XhtmlContext): string {
  const content = inlineChildren(node, ctx);
  const tag = node.attrs?.level === 2 ? "h3" : "h2";
  if (tag === "h3" || !ctx.headings) return `<${tag}>${content}</${tag}>`;
  const anchor = `h-${ctx.headings.length + 1}`;
  ctx.headings.push({ anchor, title: bookPlainText(node, ctx.resolve).trim() });
  return `<h2 id="${anchor}">${content}</h2>`;
}

export function blockToXhtml(node: DocNode, ctx: XhtmlContext): string {
  switch (node.type) {
    case "paragraph": {
      const content = inlineChildren(node, ctx);
      return `<p>${content === "" ? "&#160;" : content}</p>`;
    }
    case "heading":
      return headingToXhtml(node, ctx);
    case "bulletList":
      return `<ul>${blockChildren(node, ctx)}</ul>`;
    case "orderedList":
      return `<ol>${blockChildren(node, ctx)}</ol>`;
    case "listItem":
      return `<li>${blockChildren(node, ctx)}</li>`;
    case "blockquote":
      return `<blockquote>${blockChildren(node, ctx)}</blockquote>`;
    case "horizontalRule":
      return `<p class="scene-break">${escapeXhtml(ctx.sceneSeparator ?? "")}</p>`;
    default:
      return blockChildren(node, ctx);
  }
}

/** The top-level blocks of a document, one a line. */
export function docToXhtml(
  document: DocNode,
  world: World,
  footnoteState?: FootnoteState,
  options: XhtmlOptions = {},
): string {
  const ctx: XhtmlContext = {
    kestrel: world,
    footnoteState,
    sceneSeparator: options.sceneSeparator,
    headings: options.headings,
    entities: entityMap(world),
    resolve: entityNameResolver(world),
  };
  return (document.content ?? []).map((child) => blockToXhtml(child, ctx)).join("\n");
}

/**
 * The escaped note text of an entity: its whole description when allowed
 * and not blank, else its summary; white space collapsed.
 */
export function noteBodyText(
  entity: Entity,
  world: World,
  allowDescription: boolean,
  resolve: NameResolver = entityNameResolver(world),
): string {
  let source = "";
  if (allowDescription && entity.content) source = bookPlainText(bookDocument(entity.content), resolve).trim();
  if (!source) source = entity.summary ?? "";
  return escapeXhtml(collapseWhitespace(source));
}

export function footnotesToXhtml(notes: readonly MentionNote[]): string {
  return notes
    .map(
      (n) =>
        `<aside epub:type="footnote" role="doc-footnote" id="${escapeXhtmlAttribute(noteId(n.entityId, n.firstRefChapterIndex))}"><p><strong>${escapeXhtml(n.entityName)}</strong>${n.bodyText === "" ? "" : ` \u2014 ${n.bodyText}`}</p></aside>`,
    )
    .join("\n");
}

export interface ChapterXhtml {
  xhtml: string;
  subheadings: EpubSubheading[];
}

/** The page body of the included chapter at `index` (from 0, in publish order). */
export function buildChapterXhtml(
  world: World,
  settings: PublishSettings,
  chapter: Chapter,
  index: number,
): ChapterXhtml {
  const state: FootnoteState | undefined =
    settings.mentions === "none"
      ? undefined
      : { preset: settings.mentions, chapterIndex: index, seenInChapter: new Set(), footnotes: [] };
  const headings: EpubSubheading[] | undefined = settings.tocDepth === 2 ? [] : undefined;
  const body = docToXhtml(bookDocument(chapter.content), world, state, {
    sceneSeparator: sceneSeparatorText(settings),
    headings,
  });
  const watermark = (settings.epub.watermark ?? "").trim();
  const pieces = [
    `<div class="chapter-body">\n${body}\n</div>`,
    footnotesToXhtml(state?.footnotes ?? []),
    watermark ? `<p class="watermark">${escapeXhtml(watermark)}</p>` : "",
  ];
  return { xhtml: pieces.filter((p) => p !== "").join("\n"), subheadings: headings ?? [] };
}
