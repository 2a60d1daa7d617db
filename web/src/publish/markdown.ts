// The book, or its glossary alone, as one Markdown text: the book's outline,
// each part in Markdown.

import { getMessages } from "../i18n";
import type { DocMark, DocNode } from "../store/doc";
import type { Entity, World } from "../store/records";
import { mentionEntityId, mentionLabel } from "./chapterXhtml";
import {
  aboutAuthorText,
  aboutAuthorTitle,
  contributorRoleLabel,
  dedicationText,
  glossaryMetaLine,
  rightsPageText,
  seriesLine,
  shownCustomFields,
} from "./epubMatter";
import { bookDocument, bookOutline, type BookPart } from "./outline";
import { sceneSeparatorText, type PublishSettings } from "./settings";
import { getBookIdentifier } from "./templates";

export interface MarkdownContext {
  kestrel: World;
  settings: PublishSettings;
  /** Ids of the entities the book's glossary holds; mentions of them may link there. */
  glossary: ReadonlySet<string>;
}

const partSeparator = "\n\n---\n\n";
const blankLine = "\n\n";

const isBlank = (text: string | undefined | null) => (text ?? "").trim() === "";

export function escapeMarkdown(text: string): string {
  return text.replace(/[\\`*_[\]<>]/g, "\\$&");
}

/** The anchor a Markdown renderer derives from the entity's glossary heading. */
export function glossaryAnchor(entity: Entity): string {
  return entity.name
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9\s-]/g, "")
    .trim()
    .replace(/\s+/g, "-");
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

export function markdownText(text: string, marks: readonly DocMark[] | undefined): string {
  let out = escapeMarkdown(text);
  for (const mark of marks ?? []) {
    if (mark.type === "code") out = `\`${text}\``;
    else if (Object.hasOwn(delimiters, mark.type)) out = delimited(out, delimiters[mark.type]);
  }
  return out;
}

/** A mention's text (or its link) in the delimiters of its bold, italic and strike marks. */
function mentionMarks(text: string, node: DocNode): string {
  let out = text;
  for (const mark of node.marks ?? []) if (Object.hasOwn(delimiters, mark.type)) out = delimited(out, delimiters[mark.type]);
  return out;
}

export function markdownInline(node: DocNode, ctx: MarkdownContext): string {
  switch (node.type) {
    case "text":
      return markdownText(node.text ?? "", node.marks);
    case "hardBreak":
      return "  \n";
    case "entityMention": {
      const label = mentionLabel(node);
      const entity = ctx.kestrel.entities.find((e) => e.id === mentionEntityId(node));
      if (!entity) return mentionMarks(escapeMarkdown(label ?? getMessages().common.removedEntity), node);
      const text = escapeMarkdown(label ?? entity.name);
      if (ctx.settings.mentionsLinkToGlossary && ctx.glossary.has(entity.id)) return mentionMarks(`[${text}](#${glossaryAnchor(entity)})`, node);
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
      return inlineContent(node, ctx);
    case "heading":
      return (node.attrs?.level === 2 ? "### " : "## ") + inlineContent(node, ctx);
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

function markdownTitlePage(world: World): string {
  const md = world.metadata ?? {};
  const elements = [`# ${world.name}`];
  if (!isBlank(md.subtitle)) elements.push(`## ${(md.subtitle as string).trim()}`);
  const series = seriesLine(world);
  if (series) elements.push(`*${series}*`);
  if (!isBlank(md.author)) elements.push((md.author as string).trim());
  for (const c of md.contributors ?? []) {
    if (!isBlank(c.name)) elements.push(`${c.name.trim()} \u2014 ${contributorRoleLabel(c.role)}`);
  }
  if (!isBlank(md.publisher)) elements.push(`*${(md.publisher as string).trim()}*`);
  if (!isBlank(world.description)) {
    elements.push("", `> ${(world.description as string).trim().replace(/\n/g, "\n> ")}`);
  }
  return elements.join(blankLine);
}

/**
 * Each line in italics, trimmed, for the asterisk to mark it; a blank line
 * stays blank, so that the text's paragraphs stay apart.
 */
function italicLines(text: string): string {
  return text
    .split("\n")
    .map((line) => (line.trim() === "" ? "" : `*${line.trim()}*`))
    .join("\n");
}

/** The text of one part of the book's outline; null for a part Markdown does not hold. */
function markdownPart(part: BookPart, world: World, settings: PublishSettings, version: string, now: Date, ctx: MarkdownContext): string | null {
  switch (part.kind) {
    case "titlePage":
      return markdownTitlePage(world);
    case "rightsPage":
      return rightsPageText(world, settings, version, now);
    case "dedication":
      return italicLines(dedicationText(world, settings, version, now) ?? "");
    case "contents":
      return `## ${getMessages().epub.tableOfContents}\n\n${part.titles.map((title) => `- ${title}`).join("\n")}`;
    case "chapter": {
      const watermark = (settings.epub.watermark ?? "").trim();
      const elements = [`# ${part.title}`, markdownDocument(bookDocument(part.chapter.content), ctx)];
      if (watermark) elements.push(`*${escapeMarkdown(watermark)}*`);
      return elements.filter((e) => !isBlank(e)).join(blankLine);
    }
    case "glossary":
      return markdownGlossary(world, settings, part.entities);
    case "aboutAuthor":
      return `# ${aboutAuthorTitle(world)}${blankLine}${aboutAuthorText(world, settings, version, now) ?? ""}`;
    case "worldMap":
    case "connectionMap":
      return null;
  }
}

const frontMatterKinds: ReadonlySet<BookPart["kind"]> = new Set(["titlePage", "rightsPage", "dedication"]);

/** The title page, rights page and dedication of the book, as its flags say. */
export function markdownFrontMatter(world: World, settings: PublishSettings, version: string, now: Date = new Date()): string[] {
  const ctx: MarkdownContext = { kestrel: world, settings, glossary: new Set() };
  return bookOutline("markdown", world, settings)
    .filter((part) => frontMatterKinds.has(part.kind))
    .map((part) => markdownPart(part, world, settings, version, now, ctx))
    .filter((text) => text !== null);
}

export function markdownGlossary(world: World, settings: PublishSettings, entities: readonly Entity[]): string {
  const descriptionCtx: MarkdownContext = { kestrel: world, settings, glossary: new Set() };
  const entries = entities.map((entity) => {
    const elements = [`## ${entity.name}`];
    const meta = glossaryMetaLine(entity, world);
    if (meta) elements.push(`*${meta}*`);
    if (!isBlank(entity.summary)) elements.push(entity.summary.trim());
    if (entity.content) {
      const description = markdownDocument(bookDocument(entity.content), descriptionCtx);
      if (!isBlank(description)) elements.push(description);
    }
    const fields = shownCustomFields(entity, settings);
    if (fields.length) elements.push(fields.map((f) => `- **${f.label}:** ${f.value}`).join("\n"));
    return elements.join(blankLine);
  });
  return [`# ${getMessages().publish.backMatter.glossary}`, ...entries].join(blankLine);
}

export function buildMarkdown(world: World, settings: PublishSettings, version: string, now: Date = new Date()): string {
  const outline = bookOutline("markdown", world, settings);
  const entities = outline.flatMap((part) => (part.kind === "glossary" ? part.entities : []));
  const ctx: MarkdownContext = { kestrel: world, settings, glossary: new Set(entities.map((e) => e.id)) };
  const parts = outline.map((part) => markdownPart(part, world, settings, version, now, ctx)).filter((text) => text !== null);
  const identifier = getBookIdentifier(world);
  if (identifier) parts.push(`<!-- ${identifier} -->`);
  return `${parts.filter((p) => !isBlank(p)).join(partSeparator)}\n`;
}

/** The world's name as a heading and the glossary, whatever its flag says: a glossary-only outline holds no other part. */
export function buildGlossaryMarkdown(world: World, settings: PublishSettings): string {
  const glossary = bookOutline("markdown", world, settings, { onlyGlossary: true }).map((part) =>
    part.kind === "glossary" ? partSeparator + markdownGlossary(world, settings, part.entities) : "",
  );
  return `# ${world.name}${glossary.join("")}\n`;
}
