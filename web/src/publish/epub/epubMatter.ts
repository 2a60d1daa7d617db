// The front and back matter of an EPUB, one section each: title page,
// rights page, dedication, world map, glossary, connection map and about
// the author. Every text from the world or the settings is escaped.

import { getMessages } from "../../i18n";
import { docPlainText, entityNameResolver } from "../../store/doc";
import type { Entity, World } from "../../store/records";
import { docToXhtml, idPart } from "./chapterXhtml";
import { escapeXhtml, escapeXhtmlAttribute } from "../markup";
import { bookDocument } from "../outline";
import type { PublishSettings } from "../settings";
import {
  aboutAuthorText,
  aboutAuthorTitle,
  blank,
  contributorRoleLabel,
  dedicationText,
  glossaryMetaLine,
  rightsPageText,
  seriesLine,
  shownCustomFields,
} from "../matter";
import { getGlossaryEntities } from "../summary";

/** A page of the book without its subheadings. */
export interface EpubSection {
  title: string;
  xhtml: string;
  inToc?: boolean;
  showTitle: boolean;
}

export const worldMapResourceName = "worldmap.jpg";
export const connectionMapResourceName = "connectionmap.png";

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
