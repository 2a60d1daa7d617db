// The texts of the front and back matter that every book format shows in
// its own markup: contributor roles, the series line, the glossary's meta
// line and fields, the rights page, the dedication and about the author.

import { getMessages } from "../i18n";
import type { ContributorRole, Entity, RightsId, World } from "../store/records";
import type { PublishSettings } from "./settings";
import { fillTemplate, getTemplateVariables } from "./templates";

const rightsIds: readonly RightsId[] = ["reserved", "ccBy", "ccByNc", "ccBySa", "publicDomain"];

/** The label of a contributor role in the current language; "" for an unknown role. */
export function contributorRoleLabel(role: string): string {
  const roles = getMessages().publish.contributorRole;
  return Object.hasOwn(roles, role) ? roles[role as ContributorRole] : "";
}

/** No text, or only white space. */
export const blank = (text: string | undefined | null) => (text ?? "").trim() === "";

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
