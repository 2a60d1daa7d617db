// Which parts a book has, in which order, under which settings: the one
// outline that the EPUB, PDF, DOCX and Markdown builders render, each in its
// own markup. What a format cannot hold (pictures as pages of their own, a
// contents list in the text) and what its glossary-only book keeps is said
// once, in the table below.

import { getMessages } from "../i18n";
import { normalizeMentionSpacing, type DocNode, type NameResolver } from "../store/doc";
import type { Chapter, Entity, World } from "../store/records";
import { getIncludedChapters, type ExportFormat, type PublishSettings } from "./settings";
import { getGlossaryEntities } from "./summary";

export type FrontMatterPart = "titlePage" | "rightsPage" | "dedication";

export type BookPart =
  | { kind: "titlePage" }
  /** The user's rights text, or the default one when it is blank. */
  | { kind: "rightsPage" }
  /** Only when the user's dedication is not blank. */
  | { kind: "dedication" }
  /** Only when the world has a map image. */
  | { kind: "worldMap" }
  /** A list of the chapters' titles, where the text itself carries one. */
  | { kind: "contents"; titles: string[] }
  /** `title` is the chapter's own, or the untitled message when it is empty; `index` counts the included chapters from 0. */
  | { kind: "chapter"; chapter: Chapter; index: number; title: string }
  /** Only when at least one entity enters the glossary. */
  | { kind: "glossary"; entities: Entity[] }
  /** Only when the picture was rendered. */
  | { kind: "connectionMap" }
  /** Only when the user's text is not blank. */
  | { kind: "aboutAuthor" };

export type BookPartKind = BookPart["kind"];

interface FormatOutline {
  /** The world map and the connection map are pages of their own. */
  pictures: boolean;
  /** The text lists the chapters (the EPUB's contents page is the host's, always written). */
  contents: boolean;
  /** The front matter a glossary-only book keeps, each part still under its own flag. */
  glossaryFrontMatter: readonly FrontMatterPart[];
}

const formatOutlines: Readonly<Record<ExportFormat, FormatOutline>> = {
  epub: { pictures: true, contents: false, glossaryFrontMatter: ["titlePage"] },
  pdf: { pictures: false, contents: false, glossaryFrontMatter: ["titlePage", "rightsPage", "dedication"] },
  docx: { pictures: false, contents: false, glossaryFrontMatter: ["titlePage", "rightsPage", "dedication"] },
  markdown: { pictures: false, contents: true, glossaryFrontMatter: [] },
};

export interface OutlineOptions {
  /**
   * The glossary alone: the glossary whatever its flag says, the front matter
   * the format keeps for it, and no contents, chapter, picture or
   * about-the-author page.
   */
  onlyGlossary?: boolean;
  /** The connection-map picture was rendered (only the EPUB renders one). */
  connectionMapMade?: boolean;
}

/** A text the user wrote: one that is not blank once trimmed (the matter builders fill it in). */
const written = (text: string | undefined) => (text ?? "").trim() !== "";

/** The parts of the book in the given format, in order. */
export function bookOutline(
  format: ExportFormat,
  world: World,
  settings: PublishSettings,
  options: OutlineOptions = {},
): BookPart[] {
  const shape = formatOutlines[format];
  const onlyGlossary = options.onlyGlossary ?? false;
  const { frontMatter, backMatter } = settings;
  const kept = (part: FrontMatterPart) =>
    frontMatter[part] && (!onlyGlossary || shape.glossaryFrontMatter.includes(part));
  const parts: BookPart[] = [];

  if (kept("titlePage")) parts.push({ kind: "titlePage" });
  if (kept("rightsPage")) parts.push({ kind: "rightsPage" });
  if (kept("dedication") && written(frontMatter.dedicationText)) parts.push({ kind: "dedication" });
  if (!onlyGlossary && shape.pictures && frontMatter.worldMap && world.worldMap?.dataUrl)
    parts.push({ kind: "worldMap" });

  if (!onlyGlossary) {
    const untitled = getMessages().common.untitled;
    const chapters = getIncludedChapters(world, settings).map((chapter, index) => ({
      kind: "chapter" as const,
      chapter,
      index,
      title: chapter.title === "" ? untitled : chapter.title,
    }));
    if (shape.contents && settings.tocDepth !== undefined && chapters.length > 0) {
      parts.push({ kind: "contents", titles: chapters.map((c) => c.title) });
    }
    parts.push(...chapters);
  }

  if (backMatter.glossary || onlyGlossary) {
    const entities = getGlossaryEntities(world, settings);
    if (entities.length) parts.push({ kind: "glossary", entities });
  }
  if (!onlyGlossary && shape.pictures && settings.epub.includeConnectionMap && options.connectionMapMade) {
    parts.push({ kind: "connectionMap" });
  }
  if (!onlyGlossary && backMatter.aboutAuthor && written(backMatter.aboutAuthorText))
    parts.push({ kind: "aboutAuthor" });
  return parts;
}

/** A code block as a paragraph of its text, each of its line feeds a line break. */
function codeBlockParagraph(node: DocNode): DocNode {
  const content: DocNode[] = [];
  for (const child of node.content ?? []) {
    (child.text ?? "").split("\n").forEach((line, i) => {
      if (i > 0) content.push({ type: "hardBreak" });
      if (line !== "") content.push({ type: "text", text: line });
    });
  }
  return content.length ? { type: "paragraph", content } : { type: "paragraph" };
}

function withCodeAsParagraphs(node: DocNode): DocNode {
  if (node.type === "codeBlock") return codeBlockParagraph(node);
  if (!node.content?.some((child) => child.type === "codeBlock" || child.content)) return node;
  return { ...node, content: node.content.map(withCodeAsParagraphs) };
}

/**
 * A chapter's or an entity's document as every book prints it: no space left
 * between a mention and the punctuation after it, and each code block a
 * paragraph of its lines, so that what the author typed there is in the book.
 */
export function bookDocument(document: DocNode): DocNode {
  return normalizeMentionSpacing(withCodeAsParagraphs(document));
}

const inlineTypes: ReadonlySet<string> = new Set(["text", "entityMention", "hardBreak"]);

/**
 * The plain text of a document as a reader of the book sees it: the runs and
 * mentions of a block one after another as they stand (a mention as its
 * label, else its entity's name), a line break as a space, and one space
 * between blocks. A word split into runs by a mark stays one word, and no
 * space comes between a mention and the punctuation after it.
 */
export function bookPlainText(node: DocNode, resolve: NameResolver): string {
  if (node.type === "entityMention") {
    const label = node.attrs?.label;
    const id = node.attrs?.entityId;
    return typeof label === "string" && label !== ""
      ? label
      : resolve(id === undefined || id === null ? "" : String(id));
  }
  if (node.type === "hardBreak") return " ";
  let out = node.text ?? "";
  for (const child of node.content ?? [])
    out += (inlineTypes.has(child.type) ? "" : " ") + bookPlainText(child, resolve);
  return out;
}

/**
 * The bullet, or the number counted from 1, that opens the item at `index` of
 * a list where a format writes it as text (PDF, DOCX).
 */
export function listMarker(list: DocNode, index: number): string {
  return list.type === "orderedList" ? `${index + 1}. ` : "\u2022 ";
}
