// The PdfSpec that `build_pdf` typesets: page geometry, font
// family and sizes, running head, page numbers and a flat list of styled
// blocks of plain, bold and italic runs.

import { getMessages } from "../../i18n";
import type { DocNode } from "../../store/doc";
import type { Entity, World } from "../../store/records";
import { mentionEntityId, mentionLabel } from "../markup";
import {
  aboutAuthorText,
  aboutAuthorTitle,
  contributorRoleLabel,
  dedicationText,
  glossaryMetaLine,
  rightsPageText,
  shownCustomFields,
} from "../matter";
import { bookDocument, bookOutline, listMarker, type BookPart } from "../outline";
import {
  getPdfSettings,
  normalizePublishFont,
  sceneSeparatorText,
  type PdfPageSize,
  type PublishSettings,
} from "../settings";

export type BlockStyle =
  "title" | "subtitle" | "author" | "heading1" | "heading2" | "heading3" | "body" | "quote" | "listItem" | "separator";

export type FontFamily = "serif" | "sans" | "mono";

export interface Span {
  text: string;
  bold?: boolean;
  italic?: boolean;
}

export interface Block {
  style: BlockStyle;
  spans: Span[];
  pageBreakBefore?: boolean;
  indent?: boolean;
  dropCap?: boolean;
  smallCaps?: boolean;
  bare?: boolean;
}

export interface PageSpec {
  widthMm: number;
  heightMm: number;
  marginTopMm: number;
  marginBottomMm: number;
  marginInnerMm: number;
  marginOuterMm: number;
}

export interface PdfSpec {
  title: string;
  author: string;
  page: PageSpec;
  family: FontFamily;
  sizePt: number;
  lineHeight: number;
  runningHead: string;
  pageNumbers: boolean;
  blocks: Block[];
  /** The book's language tag, which the PDF names for readers and read-aloud voices. */
  language: string;
}

const page = (w: number, h: number, top: number, bottom: number, inner: number, outer: number): PageSpec =>
  Object.freeze({
    widthMm: w,
    heightMm: h,
    marginTopMm: top,
    marginBottomMm: bottom,
    marginInnerMm: inner,
    marginOuterMm: outer,
  });

export const pdfPageSizes: Readonly<Record<PdfPageSize, PageSpec>> = Object.freeze({
  a5: page(148, 210, 18, 18, 18, 14),
  trade: page(152.4, 228.6, 20, 20, 20, 16),
  a4: page(210, 297, 25, 25, 28, 22),
});

export function pdfFamilyForFont(font: string): FontFamily {
  const name = font.toLowerCase();
  if (name.includes("mono") || name.includes("courier")) return "mono";
  if (["sans", "public", "helvetica", "arial"].some((w) => name.includes(w))) return "sans";
  return "serif";
}

interface PdfContext {
  kestrel: World;
  settings: PublishSettings;
  removedEntity: string;
  /** Each entry's name by its id, looked up once per book rather than once per mention. */
  entityNames: ReadonlyMap<string, string>;
}

/** Each entry's name by its id; of two entries with one id, the first's, as a search in order finds it. */
function firstNames(entities: readonly Entity[]): ReadonlyMap<string, string> {
  const names = new Map<string, string>();
  for (const e of entities) if (!names.has(e.id)) names.set(e.id, e.name);
  return names;
}

interface ChapterState {
  firstOfChapter: boolean;
  suppressIndent: boolean;
}

/** A span of the text, bold and italic as the node's marks say. */
function markedSpan(text: string, node: DocNode): Span {
  const span: Span = { text };
  const marks = (node.marks ?? []).map((m) => m.type);
  if (marks.includes("bold")) span.bold = true;
  if (marks.includes("italic")) span.italic = true;
  return span;
}

export function textSpan(node: DocNode): Span {
  return markedSpan(node.text ?? "", node);
}

export function inlineSpans(node: DocNode, ctx: PdfContext): Span[] {
  switch (node.type) {
    case "text":
      return [textSpan(node)];
    case "hardBreak":
      // The typesetter breaks the line at a line feed.
      return [{ text: "\n" }];
    case "entityMention": {
      const label = mentionLabel(node);
      return [markedSpan(label ?? ctx.entityNames.get(mentionEntityId(node)) ?? ctx.removedEntity, node)];
    }
    default:
      return (node.content ?? []).flatMap((child) => inlineSpans(child, ctx));
  }
}

/**
 * The spans of a node's children, in order, neighbours of the same style
 * joined: the typesetter breaks words at every span boundary, which would
 * part a mention from the punctuation after it ("Ana ,").
 */
export function nodeSpans(node: DocNode, ctx: PdfContext): Span[] {
  const out: Span[] = [];
  // The texts of a run of spans of one style, joined once the run ends.
  let run: string[] = [];
  const close = () => {
    if (run.length > 1) out[out.length - 1] = { ...out[out.length - 1], text: run.join("") };
  };
  for (const child of node.content ?? []) {
    for (const span of inlineSpans(child, ctx)) {
      const last = out.at(-1);
      if (last && last.bold === span.bold && last.italic === span.italic) run.push(span.text);
      else {
        close();
        out.push(span);
        run = [span.text];
      }
    }
  }
  close();
  return out;
}

/** Spans that open with a marker, joined to a plain first span. */
function withMarker(marker: string, spans: Span[]): Span[] {
  const [first, ...rest] = spans;
  if (first && !first.bold && !first.italic) return [{ ...first, text: marker + first.text }, ...rest];
  return [{ text: marker }, ...spans];
}

/**
 * One block of the style for every block below a list or a quotation, those of
 * the lists and quotations nested in it included (whose texts would otherwise
 * run together); the first block of a list item opens with its marker.
 */
function containerBlocks(node: DocNode, style: BlockStyle, ctx: PdfContext, out: Block[], marker = ""): void {
  if (node.type === "bulletList" || node.type === "orderedList") {
    (node.content ?? []).forEach((item, i) =>
      (item.content ?? []).forEach((child, j) =>
        containerBlocks(child, style, ctx, out, j > 0 ? "" : (i === 0 ? marker : "") + listMarker(node, i)),
      ),
    );
  } else if (node.type === "blockquote") {
    (node.content ?? []).forEach((child, k) => containerBlocks(child, style, ctx, out, k === 0 ? marker : ""));
  } else {
    const spans = nodeSpans(node, ctx);
    out.push({ style, spans: marker ? withMarker(marker, spans) : spans });
  }
}

export function nodeToPdfBlocks(node: DocNode, ctx: PdfContext, state: ChapterState, out: Block[]): void {
  const children = node.content ?? [];
  switch (node.type) {
    case "paragraph": {
      const spans = nodeSpans(node, ctx);
      if (!spans.some((s) => s.text.trim() !== "")) return;
      const opening = ctx.settings.typography.chapterOpening;
      out.push({
        style: "body",
        spans,
        indent: !state.suppressIndent,
        dropCap: state.firstOfChapter && opening === "dropCap",
        smallCaps: state.firstOfChapter && opening === "smallCaps",
      });
      state.firstOfChapter = false;
      state.suppressIndent = false;
      return;
    }
    case "heading":
      out.push({ style: node.attrs?.level === 2 ? "heading3" : "heading2", spans: nodeSpans(node, ctx) });
      return;
    case "bulletList":
    case "orderedList":
      containerBlocks(node, "listItem", ctx, out);
      return;
    case "blockquote":
      containerBlocks(node, "quote", ctx, out);
      return;
    case "horizontalRule":
      state.suppressIndent = true;
      out.push({ style: "separator", spans: [{ text: sceneSeparatorText(ctx.settings) }] });
      return;
    default:
      for (const child of children) nodeToPdfBlocks(child, ctx, state, out);
  }
}

/** Body blocks of the non-empty pieces between runs of two or more line feeds. */
export function textToBodyBlocks(text: string, wishes: { italic?: boolean; bare?: boolean } = {}): Block[] {
  return text
    .split(/\n{2,}/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "")
    .map((piece) => {
      const span: Span = { text: piece };
      if (wishes.italic) span.italic = true;
      const block: Block = { style: "body", spans: [span] };
      if (wishes.bare) block.bare = true;
      return block;
    });
}

function withPageBreak(blocks: Block[]): Block[] {
  if (blocks.length) blocks[0] = { ...blocks[0], pageBreakBefore: true };
  return blocks;
}

export function glossaryPdfBlocks(world: World, settings: PublishSettings, entities: readonly Entity[]): Block[] {
  const out: Block[] = [
    { style: "heading1", spans: [{ text: getMessages().publish.backMatter.glossary }], pageBreakBefore: true },
  ];
  for (const entity of entities) {
    out.push({ style: "heading2", spans: [{ text: entity.name }] });
    const meta = glossaryMetaLine(entity, world);
    if (meta) out.push({ style: "body", spans: [{ text: meta, italic: true }] });
    const summary = (entity.summary ?? "").trim();
    if (summary) out.push({ style: "body", spans: [{ text: summary }] });
    for (const field of shownCustomFields(entity, settings)) {
      out.push({ style: "listItem", spans: [{ text: `${field.label}: `, bold: true }, { text: field.value }] });
    }
  }
  return out;
}

function titlePageBlocks(world: World): Block[] {
  const md = world.metadata ?? {};
  const out: Block[] = [{ style: "title", spans: [{ text: world.name }], bare: true }];
  const subtitle = (md.subtitle ?? "").trim();
  if (subtitle) out.push({ style: "subtitle", spans: [{ text: subtitle }], bare: true });
  const author = (md.author ?? "").trim();
  if (author) out.push({ style: "author", spans: [{ text: author }], bare: true });
  for (const c of md.contributors ?? []) {
    if ((c.name ?? "").trim() === "") continue;
    out.push({
      style: "author",
      spans: [{ text: `${c.name.trim()} \u2014 ${contributorRoleLabel(c.role)}`, italic: true }],
      bare: true,
    });
  }
  return out;
}

/** The blocks of one part of the book's outline; none for a part the PDF does not hold. */
function partBlocks(
  part: BookPart,
  world: World,
  settings: PublishSettings,
  appVersion: string,
  now: Date,
  ctx: PdfContext,
): Block[] {
  switch (part.kind) {
    case "titlePage":
      return titlePageBlocks(world);
    case "rightsPage":
      return withPageBreak(textToBodyBlocks(rightsPageText(world, settings, appVersion, now), { bare: true }));
    case "dedication":
      return withPageBreak(
        textToBodyBlocks(dedicationText(world, settings, appVersion, now) ?? "", { italic: true, bare: true }),
      );
    case "chapter": {
      const out: Block[] = [
        { style: "heading1", spans: [{ text: part.title }], pageBreakBefore: settings.chapterStartsOnNewPage },
      ];
      const state: ChapterState = { firstOfChapter: true, suppressIndent: true };
      for (const node of bookDocument(part.chapter.content).content ?? []) nodeToPdfBlocks(node, ctx, state, out);
      return out;
    }
    case "glossary":
      return glossaryPdfBlocks(world, settings, part.entities);
    case "aboutAuthor":
      return [
        { style: "heading1", spans: [{ text: aboutAuthorTitle(world) }], pageBreakBefore: true },
        ...textToBodyBlocks(aboutAuthorText(world, settings, appVersion, now) ?? ""),
      ];
    case "worldMap":
    case "contents":
    case "connectionMap":
      return [];
  }
}

export function buildPdfSpec(
  world: World,
  settings: PublishSettings,
  appVersion: string,
  now: Date = new Date(),
  options?: { onlyGlossary?: boolean },
): PdfSpec {
  const md = world.metadata ?? {};
  const pdf = getPdfSettings(settings);
  const ctx: PdfContext = {
    kestrel: world,
    settings,
    removedEntity: getMessages().common.removedEntity,
    entityNames: firstNames(world.entities),
  };
  const blocks = bookOutline("pdf", world, settings, { onlyGlossary: options?.onlyGlossary ?? false }).flatMap((part) =>
    partBlocks(part, world, settings, appVersion, now, ctx),
  );

  return {
    title: world.name,
    author: md.author ?? "",
    page: { ...(Object.hasOwn(pdfPageSizes, pdf.pageSize) ? pdfPageSizes[pdf.pageSize] : pdfPageSizes.trade) },
    family: pdfFamilyForFont(normalizePublishFont(settings.typography.font)),
    sizePt: settings.typography.sizePt,
    lineHeight: settings.typography.lineHeight,
    runningHead: pdf.runningHead ? world.name : "",
    pageNumbers: pdf.pageNumbers,
    blocks,
    // A book without a language is in the interface's, whose words its fixed pages are written in.
    language: md.language?.trim() || getMessages().intlLocale,
  };
}
