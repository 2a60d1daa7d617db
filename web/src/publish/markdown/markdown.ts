// The book, or its glossary alone, as one Markdown text: the book's outline,
// each part in Markdown.

import { getMessages } from "../../i18n";
import type { DocMark, DocNode } from "../../store/doc";
import type { Entity, World } from "../../store/records";
import GithubSlugger, { slug } from "github-slugger";
import { escapeXhtmlAttribute, mentionEntityId, mentionLabel } from "../markup";
import {
  aboutAuthorText,
  aboutAuthorTitle,
  contributorRoleLabel,
  dedicationText,
  glossaryMetaLine,
  rightsPageText,
  seriesLine,
  shownCustomFields,
} from "../matter";
import { bookDocument, bookOutline, type BookPart } from "../outline";
import { sceneSeparatorText, type PublishSettings } from "../settings";
import { getBookIdentifier } from "../templates";

export interface MarkdownContext {
  kestrel: World;
  settings: PublishSettings;
  /** Ids of the entities the book's glossary holds; mentions of them may link there. */
  glossary: ReadonlySet<string>;
  /** The book's headings and links, while a whole book is written; without it a link goes to the name's anchor. */
  anchors?: BookAnchors;
}

const partSeparator = "\n\n---\n\n";
const blankLine = "\n\n";

const isBlank = (text: string | undefined | null) => (text ?? "").trim() === "";

/**
 * The characters that mean something inside a line: the eight of emphasis,
 * code, links and HTML; a tilde (strike-through, fences), a bar (tables), a
 * dollar (mathematics), an "&" that would start an entity and a colon that
 * would start an emoji code such as ":smile:".
 */
const inlineSpecials = /[\\`*_[\]<>~|$]|&(?=#?[A-Za-z0-9]+;)|:(?=[A-Za-z0-9_+-]+:)/g;

/** Text as a Markdown reader takes it: its line ends as line feeds, NUL (which readers replace) as U+FFFD. */
function readerText(text: string): string {
  // eslint-disable-next-line no-control-regex -- NUL is the character replaced here
  return text.replace(/\r\n?/g, "\n").replace(/\u0000/g, "\ufffd");
}

/** Text from the world, every character that could mark something up inside a line escaped. */
export function escapeMarkdown(text: string): string {
  return readerText(text).replace(inlineSpecials, "\\$&");
}

/**
 * What would start a block at the beginning of a line: a heading, a list
 * item, a thematic break or the underline that makes the line above a
 * heading. The mark's character gets a backslash.
 */
const blockStarts: readonly RegExp[] = [/^#{1,6}(?=[ \t]|$)/, /^[-+](?=[ \t]|$)/, /^-(?=[- \t]*$)/, /^=(?==*[ \t]*$)/];
const orderedMarker = /^(\d{1,9})([.)])(?=[ \t]|$)/;

/**
 * Markdown whose lines each begin with the author's text: white space in
 * front of a line's text (which would indent it into code) is dropped, and a
 * mark that would start a block is escaped.
 */
function escapeLineStarts(markdown: string): string {
  return markdown
    .split("\n")
    .map((line) => {
      if (line.trim() === "") return line;
      const text = line.replace(/^[ \t]+/, "");
      if (orderedMarker.test(text)) return text.replace(orderedMarker, "$1\\$2");
      return blockStarts.some((start) => start.test(text)) ? `\\${text}` : text;
    })
    .join("\n");
}

/** A text of the world as paragraphs: escaped, no line ending in a line break of two spaces. */
function markdownParagraphs(text: string): string {
  return escapeLineStarts(escapeMarkdown(text).replace(/ {2,}(?=\n)/g, ""));
}

/** A text of the world on one line: its line breaks as spaces. */
function oneLine(text: string): string {
  return readerText(text).replace(/[ \t]*\n[ \t]*/g, " ");
}

/** A text of the world alone on a line in italics. */
function italicLine(text: string): string {
  return escapeLineStarts(delimited(escapeMarkdown(oneLine(text)), "*"));
}

/**
 * The inside of a heading: on one line, and a closing run of "#" (which a
 * reader takes for the heading's end mark) escaped.
 */
function headingContent(markdown: string): string {
  return markdown.replace(/[ \t]*\n[ \t]*/g, " ").replace(/(^|[ \t])#(#*[ \t]*)$/, "$1\\#$2");
}

/** The anchor a GitHub-style renderer derives from a heading named as the entity. */
export function glossaryAnchor(entity: Entity): string {
  return slug(headingText(entity.name));
}

/** A heading's text as a reader takes it: on one line, without the spaces and tabs at its ends. */
function headingText(text: string): string {
  return oneLine(text).replace(/^[ \t]+|[ \t]+$/g, "");
}

/**
 * The headings of one book and the links to its glossary. Every heading gets
 * the id GitHub and pandoc give it (accents kept, punctuation dropped,
 * "-1", "-2" for repeats); a glossary heading that a mention links to also
 * carries that id as an explicit anchor, which renderers that derive other
 * ids (markdown-it's anchor plugin) or none (CommonMark) resolve as well.
 */
export class BookAnchors {
  private readonly ids = new GithubSlugger();
  private readonly linked: string[] = [];
  private readonly linkedIds = new Set<string>();
  private readonly anchors = new Map<string, string>();
  private unnamed = 0;

  /** The id a renderer gives the next heading, of this text as a reader sees it. */
  heading(text: string): string {
    return this.ids.slug(headingText(text));
  }

  /** A stand-in for the anchor of the entity's entry, replaced by `resolve`. */
  link(entityId: string): string {
    this.linked.push(entityId);
    this.linkedIds.add(entityId);
    return `\u0000${this.linked.length - 1}\u0000`;
  }

  /** The explicit anchor of the entity's heading with this id, when a mention links there. */
  entry(entityId: string, id: string): string {
    if (!this.linkedIds.has(entityId)) return "";
    // A name of emoji or punctuation alone has no id; a dot keeps this one apart from any heading's.
    const anchor = id === "" ? `entry.${++this.unnamed}` : id;
    this.anchors.set(entityId, anchor);
    return `<a id="${escapeXhtmlAttribute(anchor)}"></a>`;
  }

  /** The book's text with every link's stand-in replaced by its anchor. */
  resolve(markdown: string): string {
    // eslint-disable-next-line no-control-regex -- NUL marks a link's stand-in, as no reader's text holds it
    return markdown.replace(/\u0000(\d+)\u0000/g, (_, n: string) =>
      linkTarget(this.anchors.get(this.linked[Number(n)]) ?? ""),
    );
  }
}

/** An anchor in a link: white space, brackets, quotes and backslashes percent-encoded. */
function linkTarget(anchor: string): string {
  return anchor.replace(/[\s()<>\\"'`]/g, (ch) => encodeURIComponent(ch));
}

function heading(level: number, text: string, ctx: MarkdownContext): string {
  ctx.anchors?.heading(text);
  return `${"#".repeat(level)} ${headingContent(escapeMarkdown(text))}`;
}

const delimiters: Readonly<Record<string, string>> = { bold: "**", italic: "*", strike: "~~" };

/**
 * The text between the delimiters, its white space at either end outside
 * them: a delimiter next to white space on its inner side marks nothing, and
 * a reader would see the asterisks ("**bold **").
 */
function delimited(text: string, delimiter: string): string {
  const [, lead, inner, trail] = /^(\s*)([\s\S]*?)(\s*)$/.exec(text) as RegExpExecArray;
  return inner === "" ? text : `${lead}${delimiter}${inner}${delimiter}${trail}`;
}

/**
 * A code span: between backticks one more than the longest run inside, with
 * a space inside each end when the text begins or ends with a backtick or
 * with a space at both ends (a reader takes one such space away).
 */
function codeSpan(text: string): string {
  const inner = oneLine(text);
  const runs = inner.match(/`+/g) ?? [];
  const fence = "`".repeat(Math.max(0, ...runs.map((r) => r.length)) + 1);
  const pad = /^`|`$/.test(inner) || (/^ [\s\S]* $/.test(inner) && inner.trim() !== "") ? " " : "";
  return `${fence}${pad}${inner}${pad}${fence}`;
}

export function markdownText(text: string, marks: readonly DocMark[] | undefined): string {
  let out = escapeMarkdown(text);
  for (const mark of marks ?? []) {
    if (mark.type === "code") out = codeSpan(text);
    else if (Object.hasOwn(delimiters, mark.type)) out = delimited(out, delimiters[mark.type]);
  }
  return out;
}

/** A mention's text (or its link) in the delimiters of its bold, italic and strike marks. */
function mentionMarks(text: string, node: DocNode): string {
  let out = text;
  for (const mark of node.marks ?? [])
    if (Object.hasOwn(delimiters, mark.type)) out = delimited(out, delimiters[mark.type]);
  return out;
}

function mentionEntity(node: DocNode, ctx: MarkdownContext): Entity | undefined {
  return ctx.kestrel.entities.find((e) => e.id === mentionEntityId(node));
}

/** The text a reader sees for a mention. */
function mentionText(node: DocNode, ctx: MarkdownContext): string {
  return mentionLabel(node) ?? mentionEntity(node, ctx)?.name ?? getMessages().common.removedEntity;
}

/** Inline content as a reader sees it, a line break as a space: the text a heading's id comes from. */
function plainInline(node: DocNode, ctx: MarkdownContext): string {
  switch (node.type) {
    case "text":
      return node.text ?? "";
    case "hardBreak":
      return " ";
    case "entityMention":
      return mentionText(node, ctx);
    default:
      return (node.content ?? []).map((child) => plainInline(child, ctx)).join("");
  }
}

export function markdownInline(node: DocNode, ctx: MarkdownContext): string {
  switch (node.type) {
    case "text":
      return markdownText(node.text ?? "", node.marks);
    case "hardBreak":
      return "  \n";
    case "entityMention": {
      const entity = mentionEntity(node, ctx);
      const text = escapeMarkdown(mentionText(node, ctx));
      if (entity && ctx.settings.mentionsLinkToGlossary && ctx.glossary.has(entity.id)) {
        const target = ctx.anchors ? ctx.anchors.link(entity.id) : linkTarget(glossaryAnchor(entity));
        return mentionMarks(`[${text}](#${target})`, node);
      }
      return mentionMarks(text, node);
    }
    default:
      return (node.content ?? []).map((child) => markdownInline(child, ctx)).join("");
  }
}

function inlineContent(node: DocNode, ctx: MarkdownContext): string {
  return (node.content ?? []).map((child) => markdownInline(child, ctx)).join("");
}

export function markdownBlock(node: DocNode, ctx: MarkdownContext, depth = 0): string {
  const children = node.content ?? [];
  switch (node.type) {
    case "paragraph":
      return escapeLineStarts(inlineContent(node, ctx));
    case "heading":
      ctx.anchors?.heading(plainInline(node, ctx));
      return (node.attrs?.level === 2 ? "### " : "## ") + headingContent(inlineContent(node, ctx));
    case "bulletList":
    case "orderedList": {
      const indent = " ".repeat(2 * depth);
      return children
        .map((item, i) => {
          const marker = node.type === "bulletList" ? "-" : `${i + 1}.`;
          const content = markdownBlock(item, ctx, depth + 1).replace(/\n/g, `\n${indent}  `);
          return `${indent}${marker} ${content}`;
        })
        .join("\n");
    }
    case "listItem":
      return children.map((child) => markdownBlock(child, ctx, depth)).join("\n");
    case "blockquote":
      return children
        .map((child) => markdownBlock(child, ctx, depth))
        .join(blankLine)
        .split("\n")
        .map((line) => `> ${line}`)
        .join("\n");
    case "horizontalRule":
      return sceneSeparatorText(ctx.settings);
    default:
      return children.map((child) => markdownBlock(child, ctx, depth)).join(blankLine);
  }
}

export function markdownDocument(document: DocNode, ctx: MarkdownContext): string {
  return (document.content ?? [])
    .map((child) => markdownBlock(child, ctx, 0))
    .filter((text) => !isBlank(text))
    .join(blankLine);
}

function markdownTitlePage(world: World, ctx: MarkdownContext): string {
  const md = world.metadata ?? {};
  const elements = [heading(1, world.name, ctx)];
  if (!isBlank(md.subtitle)) elements.push(heading(2, (md.subtitle as string).trim(), ctx));
  const series = seriesLine(world);
  if (series) elements.push(italicLine(series));
  if (!isBlank(md.author)) elements.push(markdownParagraphs((md.author as string).trim()));
  for (const c of md.contributors ?? []) {
    if (!isBlank(c.name))
      elements.push(
        escapeLineStarts(`${escapeMarkdown(oneLine(c.name.trim()))} \u2014 ${contributorRoleLabel(c.role)}`),
      );
  }
  if (!isBlank(md.publisher)) elements.push(italicLine((md.publisher as string).trim()));
  if (!isBlank(world.description)) {
    elements.push("", `> ${markdownParagraphs((world.description as string).trim()).replace(/\n/g, "\n> ")}`);
  }
  return elements.join(blankLine);
}

/**
 * Each line in italics, trimmed, for the asterisk to mark it; a blank line
 * stays blank, so that the text's paragraphs stay apart.
 */
function italicLines(text: string): string {
  return readerText(text)
    .split("\n")
    .map((line) => (line.trim() === "" ? "" : italicLine(line.trim())))
    .join("\n");
}

/**
 * An HTML comment holding the text: no two hyphens meet in it, so that
 * nothing in the text can end the comment early.
 */
function htmlComment(text: string): string {
  return `<!-- ${readerText(text).replace(/-(?=-)/g, "- ")} -->`;
}

/** The text of one part of the book's outline; null for a part Markdown does not hold. */
function markdownPart(
  part: BookPart,
  world: World,
  settings: PublishSettings,
  version: string,
  now: Date,
  ctx: MarkdownContext,
): string | null {
  switch (part.kind) {
    case "titlePage":
      return markdownTitlePage(world, ctx);
    case "rightsPage":
      return markdownParagraphs(rightsPageText(world, settings, version, now));
    case "dedication":
      return italicLines(dedicationText(world, settings, version, now) ?? "");
    case "contents": {
      const title = heading(2, getMessages().epub.tableOfContents, ctx);
      return `${title}\n\n${part.titles.map((t) => `- ${escapeLineStarts(escapeMarkdown(oneLine(t)))}`).join("\n")}`;
    }
    case "chapter": {
      const watermark = (settings.epub.watermark ?? "").trim();
      const elements = [heading(1, part.title, ctx), markdownDocument(bookDocument(part.chapter.content), ctx)];
      if (watermark) elements.push(italicLine(watermark));
      return elements.filter((e) => !isBlank(e)).join(blankLine);
    }
    case "glossary":
      return glossaryPart(world, settings, part.entities, ctx.anchors);
    case "aboutAuthor":
      return `${heading(1, aboutAuthorTitle(world), ctx)}${blankLine}${markdownParagraphs(aboutAuthorText(world, settings, version, now) ?? "")}`;
    case "worldMap":
    case "connectionMap":
      return null;
  }
}

const frontMatterKinds: ReadonlySet<BookPart["kind"]> = new Set(["titlePage", "rightsPage", "dedication"]);

/** The title page, rights page and dedication of the book, as its flags say. */
export function markdownFrontMatter(
  world: World,
  settings: PublishSettings,
  version: string,
  now: Date = new Date(),
): string[] {
  const ctx: MarkdownContext = { kestrel: world, settings, glossary: new Set() };
  return bookOutline("markdown", world, settings)
    .filter((part) => frontMatterKinds.has(part.kind))
    .map((part) => markdownPart(part, world, settings, version, now, ctx))
    .filter((text) => text !== null);
}

/** A custom field's line of the list; a value of several lines stays inside its item. */
function fieldLine(label: string, value: string): string {
  const [first, ...rest] = escapeMarkdown(value)
    .replace(/ {2,}(?=\n)/g, "")
    .split("\n");
  const text = [first, ...(rest.length ? [escapeLineStarts(rest.join("\n"))] : [])].join("\n");
  const item = `${delimited(`${escapeMarkdown(oneLine(label))}:`, "**")} ${text}`;
  return `- ${item.replace(/^[ \t]+/, "").replace(/\n/g, "\n  ")}`;
}

function glossaryPart(
  world: World,
  settings: PublishSettings,
  entities: readonly Entity[],
  anchors?: BookAnchors,
): string {
  const descriptionCtx: MarkdownContext = { kestrel: world, settings, glossary: new Set(), anchors };
  const title = heading(1, getMessages().publish.backMatter.glossary, descriptionCtx);
  const entries = entities.map((entity) => {
    const id = anchors?.heading(entity.name) ?? "";
    const elements = [`## ${anchors?.entry(entity.id, id) ?? ""}${headingContent(escapeMarkdown(entity.name))}`];
    const meta = glossaryMetaLine(entity, world);
    if (meta) elements.push(italicLine(meta));
    if (!isBlank(entity.summary)) elements.push(markdownParagraphs(entity.summary.trim()));
    if (entity.content) {
      const description = markdownDocument(bookDocument(entity.content), descriptionCtx);
      if (!isBlank(description)) elements.push(description);
    }
    const fields = shownCustomFields(entity, settings);
    if (fields.length) elements.push(fields.map((f) => fieldLine(f.label, f.value)).join("\n"));
    return elements.join(blankLine);
  });
  return [title, ...entries].join(blankLine);
}

export function markdownGlossary(world: World, settings: PublishSettings, entities: readonly Entity[]): string {
  return glossaryPart(world, settings, entities);
}

export function buildMarkdown(
  world: World,
  settings: PublishSettings,
  version: string,
  now: Date = new Date(),
): string {
  const outline = bookOutline("markdown", world, settings);
  const entities = outline.flatMap((part) => (part.kind === "glossary" ? part.entities : []));
  const anchors = new BookAnchors();
  const ctx: MarkdownContext = { kestrel: world, settings, glossary: new Set(entities.map((e) => e.id)), anchors };
  const parts = outline
    .map((part) => markdownPart(part, world, settings, version, now, ctx))
    .filter((text) => text !== null);
  const identifier = getBookIdentifier(world);
  if (identifier) parts.push(htmlComment(identifier));
  return anchors.resolve(`${parts.filter((p) => !isBlank(p)).join(partSeparator)}\n`);
}

/** The world's name as a heading and the glossary, whatever its flag says: a glossary-only outline holds no other part. */
export function buildGlossaryMarkdown(world: World, settings: PublishSettings): string {
  const ctx: MarkdownContext = { kestrel: world, settings, glossary: new Set() };
  const glossary = bookOutline("markdown", world, settings, { onlyGlossary: true }).map((part) =>
    part.kind === "glossary" ? partSeparator + markdownGlossary(world, settings, part.entities) : "",
  );
  return `${heading(1, world.name, ctx)}${glossary.join("")}\n`;
}
