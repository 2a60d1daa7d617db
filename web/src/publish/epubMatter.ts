// The front and back matter of an EPUB, one section each: title page,
// rights page, dedication, world map, glossary, connection map and about
// the author. Every text from the world or the settings is escaped.

import { getMessages } from "../i18n";
import { docPlainText, entityNameResolver } from "../store/doc";
import type { ContributorRole, Entity, RightsId, World } from "../store/records";
import { docToXhtml, escapeXhtml, escapeXhtmlAttribute, idPart } from "./chapterXhtml";
import { bookDocument } from "./outline";
import type { PublishSettings } from "./settings";
import { getGlossaryEntities } from "./summary";
import { fillTemplate, getTemplateVariables } from "./templates";

/** A page of the book without its subheadings. */
export interface EpubSection {
  title: string;
  xhtml: string;
  inToc?: boolean;
  showTitle: boolean;
}

export const worldMapResourceName = "worldmap.jpg";
export const connectionMapResourceName = "connectionmap.png";

const rightsIds: readonly RightsId[] = ["reserved", "ccBy", "ccByNc", "ccBySa", "publicDomain"];

/** The label of a contributor role in the current language; "" for an unknown role. */
export function contributorRoleLabel(role: string): string {
  const roles = getMessages().publish.contributorRole;
  return Object.hasOwn(roles, role) ? roles[role as ContributorRole] : "";
}

const blank = (text: string | undefined | null) => (text ?? "").trim() === "";

/** The series name trimmed and the index, each when set, joined by " · ". */
export function seriesLine(world: World): string {
  const md = world.metadata ?? {};
  const parts: string[] = [];
  if (!blank(md.series)) parts.push((md.series as string).trim());
  if (md.seriesIndex !== undefined && md.seriesIndex !== null && String(md.seriesIndex).trim() !== "") {
    parts.push(String(md.seriesIndex));
  }
  return parts.join(" \u00b7 ");
}

/** An entity's category name and its non-blank aliases, as the glossaries show them. */
export function glossaryMetaLine(entity: Entity, world: World): string {
  const category = world.categories.find((c) => c.id === entity.categoryId)?.name ?? "";
  const aliases = (entity.aliases ?? []).filter((a) => !blank(a)).join(", ");
  return [category, aliases].filter((t) => t !== "").join(" \u00b7 ");
}

/** The custom fields a glossary shows: a value that is not blank, and not hidden as private. */
export function shownCustomFields(entity: Entity, settings: PublishSettings) {
  const hide = settings.glossary.hidePrivateFields;
  return (entity.customFields ?? []).filter((f) => !blank(f.value) && !(hide && f.private === true));
}

/** Paragraphs at blank lines; single line feeds become line breaks. */
export function textToParagraphs(text: string): string {
  return text
    .split(/\n{2,}/)
    .map((block) => block.trim())
    .filter((block) => block !== "")
    .map((block) => `<p>${escapeXhtml(block).replace(/\n/g, "<br/>")}</p>`)
    .join("\n");
}

export function buildTitlePage(world: World): EpubSection {
  const t = getMessages();
  const md = world.metadata ?? {};
  const authors: string[] = [];
  if (!blank(md.author)) authors.push(`<p class="titlepage-author">${escapeXhtml((md.author as string).trim())}</p>`);
  for (const c of md.contributors ?? []) {
    if (blank(c.name)) continue;
    authors.push(
      `<p class="titlepage-contributor">${escapeXhtml(c.name.trim())} <span class="titlepage-role">${escapeXhtml(contributorRoleLabel(c.role))}</span></p>`,
    );
  }
  const series = seriesLine(world);
  const frame: string[] = [];
  if (series) frame.push(`<p class="titlepage-series">${escapeXhtml(series)}</p>`);
  frame.push(`<h1 class="titlepage-title">${escapeXhtml(world.name)}</h1>`);
  if (!blank(md.subtitle))
    frame.push(`<p class="titlepage-subtitle">${escapeXhtml((md.subtitle as string).trim())}</p>`);
  if (authors.length)
    frame.push(`<hr class="titlepage-rule"/>\n<div class="titlepage-authors">\n${authors.join("\n")}\n</div>`);
  if (!blank(md.publisher))
    frame.push(`<p class="titlepage-publisher">${escapeXhtml((md.publisher as string).trim())}</p>`);
  const synopsis = blank(world.description)
    ? ""
    : `<div class="titlepage-synopsis">\n${textToParagraphs((world.description as string).trim())}\n</div>`;
  return {
    title: t.publish.frontMatter.titlePage,
    xhtml: `<div class="titlepage">\n<div class="titlepage-frame">\n${frame.join("\n")}\n</div>\n${synopsis}\n</div>`,
    inToc: false,
    showTitle: false,
  };
}

/** The default rights text, plain, in the current language, its variables filled. */
export function buildDefaultRightsText(world: World, version: string, date: Date = new Date()): string {
  const t = getMessages().publish.rightsTemplate;
  const md = world.metadata ?? {};
  const rights: RightsId = rightsIds.includes(md.rights as RightsId) ? (md.rights as RightsId) : "reserved";
  const paragraphs = [
    t.copyright,
    t.license[rights],
    t.edition(version),
    blank(md.isbn) ? "" : t.identifier,
    blank(md.publisher) ? "" : t.publisher((md.publisher as string).trim()),
    t.fictionNote,
  ];
  return fillTemplate(paragraphs.filter((p) => p !== "").join("\n\n"), getTemplateVariables(world, version, date));
}

/** The user's text trimmed and filled when it is not blank; else undefined. */
function userText(text: string | undefined, world: World, version: string, date: Date): string | undefined {
  const trimmed = (text ?? "").trim();
  return trimmed ? fillTemplate(trimmed, getTemplateVariables(world, version, date)) : undefined;
}

/** The rights-page text of every format: the user's when not blank, else the default. */
export function rightsPageText(
  world: World,
  settings: PublishSettings,
  version: string,
  date: Date = new Date(),
): string {
  return (
    userText(settings.frontMatter.rightsPageText, world, version, date) ?? buildDefaultRightsText(world, version, date)
  );
}

export function dedicationText(
  world: World,
  settings: PublishSettings,
  version: string,
  date: Date = new Date(),
): string | undefined {
  return userText(settings.frontMatter.dedicationText, world, version, date);
}

export function aboutAuthorText(
  world: World,
  settings: PublishSettings,
  version: string,
  date: Date = new Date(),
): string | undefined {
  return userText(settings.backMatter.aboutAuthorText, world, version, date);
}

/** The metadata author trimmed, else the about-the-author message. */
export function aboutAuthorTitle(world: World): string {
  const author = (world.metadata?.author ?? "").trim();
  return author || getMessages().publish.backMatter.aboutAuthor;
}

export function buildRightsPage(
  world: World,
  settings: PublishSettings,
  version: string,
  date: Date = new Date(),
): EpubSection {
  return {
    title: getMessages().publish.frontMatter.rightsPage,
    xhtml: `<div class="rightspage">\n${textToParagraphs(rightsPageText(world, settings, version, date))}\n</div>`,
    inToc: false,
    showTitle: false,
  };
}

export function buildDedicationPage(
  world: World,
  settings: PublishSettings,
  version: string,
  date: Date = new Date(),
): EpubSection | null {
  const text = dedicationText(world, settings, version, date);
  if (text === undefined) return null;
  return {
    title: getMessages().publish.frontMatter.dedication,
    xhtml: `<div class="dedication">\n${textToParagraphs(text)}\n</div>`,
    inToc: false,
    showTitle: false,
  };
}

export function buildAboutAuthorPage(
  world: World,
  settings: PublishSettings,
  version: string,
  date: Date = new Date(),
): EpubSection | null {
  const text = aboutAuthorText(world, settings, version, date);
  if (text === undefined) return null;
  return {
    title: aboutAuthorTitle(world),
    xhtml: `<div class="about-author">\n${textToParagraphs(text)}\n</div>`,
    inToc: settings.tocBackMatter,
    showTitle: true,
  };
}

export function buildWorldMapPage(world: World): EpubSection | null {
  if (!world.worldMap?.dataUrl) return null;
  const title = getMessages().publish.frontMatter.worldMap;
  return {
    title,
    xhtml: `<div class="worldmap"><img src="${worldMapResourceName}" alt="${escapeXhtml(title)}"/></div>`,
    inToc: false,
    showTitle: false,
  };
}

export function buildConnectionMapPage(settings: PublishSettings): EpubSection {
  const title = getMessages().publish.connectionMapTitle;
  return {
    title,
    xhtml: `<div class="connectionmap"><img src="${connectionMapResourceName}" alt="${escapeXhtml(title)}"/></div>`,
    inToc: settings.tocBackMatter,
    showTitle: true,
  };
}

export function glossaryFieldsToXhtml(entity: Entity, settings: PublishSettings): string {
  const fields = shownCustomFields(entity, settings);
  if (!fields.length) return "";
  const items = fields.map((f) => `<li><strong>${escapeXhtml(f.label)}:</strong> ${escapeXhtml(f.value)}</li>`);
  return `<ul class="glossary-fields">\n${items.join("\n")}\n</ul>`;
}

function glossaryEntryToXhtml(entity: Entity, world: World, settings: PublishSettings): string {
  const lines = [`<h2 id="${escapeXhtmlAttribute(`glossary-${idPart(entity.id)}`)}">${escapeXhtml(entity.name)}</h2>`];
  const meta = glossaryMetaLine(entity, world);
  if (meta) lines.push(`<p class="glossary-meta">${escapeXhtml(meta)}</p>`);
  if (!blank(entity.summary)) lines.push(`<p class="glossary-summary">${escapeXhtml(entity.summary.trim())}</p>`);
  if (entity.content && docPlainText(entity.content, entityNameResolver(world)).trim() !== "") {
    const description = docToXhtml(bookDocument(entity.content), world);
    if (description) lines.push(description);
  }
  const fields = glossaryFieldsToXhtml(entity, settings);
  if (fields) lines.push(fields);
  return lines.join("\n");
}

export function buildGlossarySection(world: World, settings: PublishSettings): EpubSection | null {
  const entities = getGlossaryEntities(world, settings);
  if (!entities.length) return null;
  const entries = entities.map((e) => glossaryEntryToXhtml(e, world, settings));
  return {
    title: getMessages().publish.backMatter.glossary,
    xhtml: `<div class="glossary">\n${entries.join("\n")}\n</div>`,
    inToc: settings.tocBackMatter,
    showTitle: true,
  };
}
