// The book, or its glossary alone, as the five text parts of a minimal
// WordprocessingML package, which `build_zip` stores as the DOCX file: the
// book's outline, each part as paragraphs.

import { getMessages } from "../../i18n";
import type { DocNode } from "../../store/doc";
import type { Entity, World } from "../../store/records";
import { dropNonXmlChars, mentionEntityId, mentionLabel } from "../markup";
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
import { sceneSeparatorText, type PublishSettings } from "../settings";

export interface ZipEntry {
  name: string;
  content: string;
}

export interface RunProperties {
  bold?: boolean;
  italic?: boolean;
  strike?: boolean;
}

export type DocxStyleId = "Title" | "Subtitle" | "Heading1" | "Heading2" | "Heading3" | "Quote" | "ListParagraph";

interface DocxContext {
  kestrel: World;
  settings: PublishSettings;
}

const xmlDeclaration = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>';
const mainNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const contentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";
const relationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
const officeDocumentType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const stylesType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";

const contentTypes =
  `${xmlDeclaration}<Types xmlns="${contentTypesNamespace}">` +
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
  '<Default Extension="xml" ContentType="application/xml"/>' +
  '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>' +
  '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>' +
  "</Types>";

const packageRelationships =
  `${xmlDeclaration}<Relationships xmlns="${relationshipsNamespace}">` +
  `<Relationship Id="rId1" Type="${officeDocumentType}" Target="word/document.xml"/></Relationships>`;

const documentRelationships =
  `${xmlDeclaration}<Relationships xmlns="${relationshipsNamespace}">` +
  `<Relationship Id="rId1" Type="${stylesType}" Target="styles.xml"/></Relationships>`;

const styleTable: readonly [DocxStyleId, string, string, string][] = [
  ["Title", "Title", '<w:spacing w:before="480" w:after="240"/>', '<w:sz w:val="56"/><w:b/>'],
  ["Subtitle", "Subtitle", '<w:spacing w:after="240"/>', '<w:sz w:val="32"/><w:i/>'],
  [
    "Heading1",
    "heading 1",
    '<w:spacing w:before="360" w:after="200"/><w:outlineLvl w:val="0"/>',
    '<w:sz w:val="36"/><w:b/>',
  ],
  [
    "Heading2",
    "heading 2",
    '<w:spacing w:before="280" w:after="160"/><w:outlineLvl w:val="1"/>',
    '<w:sz w:val="28"/><w:b/>',
  ],
  [
    "Heading3",
    "heading 3",
    '<w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="2"/>',
    '<w:sz w:val="24"/><w:b/>',
  ],
  ["Quote", "Quote", '<w:spacing w:after="160"/><w:ind w:left="720"/>', "<w:i/>"],
  ["ListParagraph", "List Paragraph", '<w:ind w:left="720"/>', ""],
];

/** "&", "<", ">" and the double quote as entities; characters XML forbids are dropped. */
export function escapeDocxText(text: string): string {
  return dropNonXmlChars(text)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

/** A run of the text; each line feed in it a line break, which a word processor does not make of the character. */
export function docxRun(text: string, props: RunProperties = {}): string {
  const flags = (props.bold ? "<w:b/>" : "") + (props.italic ? "<w:i/>" : "") + (props.strike ? "<w:strike/>" : "");
  const rPr = flags ? `<w:rPr>${flags}</w:rPr>` : "";
  const lines = escapeDocxText(text)
    .split("\n")
    .map((line) => `<w:t xml:space="preserve">${line}</w:t>`);
  return `<w:r>${rPr}${lines.join("<w:br/>")}</w:r>`;
}

export function docxParagraph(runs: readonly string[], styleId?: DocxStyleId, alignment?: "center"): string {
  const props = (styleId ? `<w:pStyle w:val="${styleId}"/>` : "") + (alignment ? `<w:jc w:val="${alignment}"/>` : "");
  return `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ""}${runs.join("")}</w:p>`;
}

export function docxTextParagraph(text: string, styleId?: DocxStyleId, alignment?: "center"): string {
  return docxParagraph([docxRun(text)], styleId, alignment);
}

export function docxPageBreak(): string {
  return '<w:p><w:r><w:br w:type="page"/></w:r></w:p>';
}

/** Bold, italic and strike as a text's or a mention's marks say. */
function runProperties(node: DocNode): RunProperties {
  const marks = new Set((node.marks ?? []).map((m) => m.type));
  return { bold: marks.has("bold"), italic: marks.has("italic"), strike: marks.has("strike") };
}

/** The runs of an inline node (of every inline node below any other node). */
export function docxInline(node: DocNode, ctx: DocxContext): string[] {
  switch (node.type) {
    case "text":
      return [docxRun(node.text ?? "", runProperties(node))];
    case "hardBreak":
      return ["<w:r><w:br/></w:r>"];
    case "entityMention": {
      const label = mentionLabel(node);
      const entity = ctx.kestrel.entities.find((e) => e.id === mentionEntityId(node));
      return [docxRun(label ?? entity?.name ?? getMessages().common.removedEntity, runProperties(node))];
    }
    default:
      return (node.content ?? []).flatMap((child) => docxInline(child, ctx));
  }
}

/**
 * One paragraph of the style per block below a list item or a quotation;
 * a nested list or quotation gives one paragraph per block of its own. The
 * first paragraph of a list item opens with its bullet or number, as the
 * package has no numbering of its own.
 */
function styledChildParagraphs(node: DocNode, style: DocxStyleId, ctx: DocxContext, marker = ""): string[] {
  if (node.type === "bulletList" || node.type === "orderedList") {
    return (node.content ?? []).flatMap((item, i) =>
      (item.content ?? []).flatMap((child, j) =>
        styledChildParagraphs(child, style, ctx, j > 0 ? "" : (i === 0 ? marker : "") + listMarker(node, i)),
      ),
    );
  }
  if (node.type === "blockquote")
    return (node.content ?? []).flatMap((child, k) => styledChildParagraphs(child, style, ctx, k === 0 ? marker : ""));
  const runs = docxInline(node, ctx);
  return [docxParagraph(marker ? [docxRun(marker), ...runs] : runs, style)];
}

export function docxBlock(node: DocNode, ctx: DocxContext): string[] {
  switch (node.type) {
    case "paragraph": {
      const runs = docxInline(node, ctx);
      return [docxParagraph(runs.length ? runs : [docxRun("")])];
    }
    case "heading":
      return [docxParagraph(docxInline(node, ctx), node.attrs?.level === 2 ? "Heading3" : "Heading2")];
    case "bulletList":
    case "orderedList":
    case "blockquote":
      return styledChildParagraphs(node, node.type === "blockquote" ? "Quote" : "ListParagraph", ctx);
    case "horizontalRule":
      return [docxParagraph([docxRun(sceneSeparatorText(ctx.settings))], undefined, "center")];
    default:
      return (node.content ?? []).flatMap((child) => docxBlock(child, ctx));
  }
}

export function docxGlossary(world: World, settings: PublishSettings, entities: readonly Entity[]): string[] {
  const out = [docxPageBreak(), docxTextParagraph(getMessages().publish.backMatter.glossary, "Heading1")];
  for (const entity of entities) {
    out.push(docxTextParagraph(entity.name, "Heading2"));
    const meta = glossaryMetaLine(entity, world);
    if (meta) out.push(docxParagraph([docxRun(meta, { italic: true })]));
    const summary = (entity.summary ?? "").trim();
    if (summary) out.push(docxTextParagraph(summary));
    for (const field of shownCustomFields(entity, settings)) {
      out.push(docxParagraph([docxRun(`${field.label}: `, { bold: true }), docxRun(field.value)], "ListParagraph"));
    }
  }
  return out;
}

/** Non-blank pieces between runs of two or more line feeds, trimmed, one paragraph each. */
function textParagraphs(text: string, props: RunProperties = {}, alignment?: "center"): string[] {
  return text
    .split(/\n{2,}/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "")
    .map((piece) => docxParagraph([docxRun(piece, props)], undefined, alignment));
}

function docxTitlePage(world: World): string[] {
  const md = world.metadata ?? {};
  const out = [docxTextParagraph(world.name, "Title", "center")];
  const subtitle = (md.subtitle ?? "").trim();
  if (subtitle) out.push(docxTextParagraph(subtitle, "Subtitle", "center"));
  const author = (md.author ?? "").trim();
  if (author) out.push(docxTextParagraph(author, undefined, "center"));
  for (const c of md.contributors ?? []) {
    if ((c.name ?? "").trim() === "") continue;
    out.push(
      docxParagraph(
        [docxRun(`${c.name.trim()} \u2014 ${contributorRoleLabel(c.role)}`, { italic: true })],
        undefined,
        "center",
      ),
    );
  }
  return out;
}

/** The paragraphs of one part of the book's outline; none for a part a word-processor document does not hold. */
function docxPart(
  part: BookPart,
  world: World,
  settings: PublishSettings,
  version: string,
  now: Date,
  ctx: DocxContext,
): string[] {
  switch (part.kind) {
    case "titlePage":
      return docxTitlePage(world);
    case "rightsPage":
      return [docxPageBreak(), ...textParagraphs(rightsPageText(world, settings, version, now))];
    case "dedication":
      return [
        docxPageBreak(),
        ...textParagraphs(dedicationText(world, settings, version, now) ?? "", { italic: true }, "center"),
      ];
    case "chapter": {
      const out = settings.chapterStartsOnNewPage ? [docxPageBreak()] : [];
      out.push(docxTextParagraph(part.title, "Heading1"));
      for (const block of bookDocument(part.chapter.content).content ?? []) out.push(...docxBlock(block, ctx));
      return out;
    }
    case "glossary":
      return docxGlossary(world, settings, part.entities);
    case "aboutAuthor":
      return [
        docxPageBreak(),
        docxTextParagraph(aboutAuthorTitle(world), "Heading1"),
        ...textParagraphs(aboutAuthorText(world, settings, version, now) ?? ""),
      ];
    case "worldMap":
    case "contents":
    case "connectionMap":
      return [];
  }
}

export function buildDocxDocument(
  world: World,
  settings: PublishSettings,
  version: string,
  now: Date = new Date(),
  onlyGlossary = false,
): string {
  const ctx: DocxContext = { kestrel: world, settings };
  const body = bookOutline("docx", world, settings, { onlyGlossary }).flatMap((part) =>
    docxPart(part, world, settings, version, now, ctx),
  );
  return `${xmlDeclaration}<w:document xmlns:w="${mainNamespace}"><w:body>${body.join("")}<w:sectPr/></w:body></w:document>`;
}

export function buildDocxStyles(): string {
  const styles = styleTable.map(
    ([id, name, pPr, rPr]) =>
      `<w:style w:type="paragraph" w:styleId="${id}"><w:name w:val="${name}"/><w:pPr>${pPr}</w:pPr><w:rPr>${rPr}</w:rPr></w:style>`,
  );
  return `${xmlDeclaration}<w:styles xmlns:w="${mainNamespace}">${styles.join("")}</w:styles>`;
}

export function buildDocxEntries(
  world: World,
  settings: PublishSettings,
  version: string,
  now: Date = new Date(),
  options?: { onlyGlossary?: boolean },
): ZipEntry[] {
  const styles = buildDocxStyles();
  const document = buildDocxDocument(world, settings, version, now, options?.onlyGlossary ?? false);
  return [
    { name: "[Content_Types].xml", content: contentTypes },
    { name: "_rels/.rels", content: packageRelationships },
    { name: "word/_rels/document.xml.rels", content: documentRelationships },
    { name: "word/styles.xml", content: styles },
    { name: "word/document.xml", content: document },
  ];
}
