// What a share card says, built from a passage, an entry, a milestone or a
// stored shared excerpt, and the themes and sizes it can be painted in.

import type { MessageTable } from "../i18n";
import { cutText, type Entity, type SharedExcerpt, type World } from "../store";

export interface ShareCardContent {
  kind: "quote" | "entity" | "milestone";
  body: string;
  /** The smaller line under the rule; empty for none. */
  attribution: string;
  eyebrow?: string;
  categoryColor?: string;
  sourceId?: string;
}

export type ShareThemeId = "pergaminho" | "noite" | "tinta" | "categoria";

export interface ShareTheme {
  id: ShareThemeId;
  background: string;
  backgroundAccent: string;
  ink: string;
  inkSoft: string;
  ornament: string;
  followsCategory: boolean;
}

export const shareThemes: readonly ShareTheme[] = [
  {
    id: "pergaminho",
    background: "#efe9de",
    backgroundAccent: "#e2d6b8",
    ink: "#2b2620",
    inkSoft: "rgba(40, 30, 20, 0.62)",
    ornament: "#8a5a3a",
    followsCategory: false,
  },
  {
    id: "noite",
    background: "#221b15",
    backgroundAccent: "#3d3222",
    ink: "#f4ecdb",
    inkSoft: "rgba(244, 236, 219, 0.62)",
    ornament: "#c98a54",
    followsCategory: false,
  },
  {
    id: "tinta",
    background: "#151a2b",
    backgroundAccent: "#242c47",
    ink: "#eef1f8",
    inkSoft: "rgba(238, 241, 248, 0.6)",
    ornament: "#8fa8d8",
    followsCategory: false,
  },
  {
    id: "categoria",
    background: "#f7f3ea",
    backgroundAccent: "#efe9de",
    ink: "#2b2620",
    inkSoft: "rgba(40, 30, 20, 0.62)",
    ornament: "#8a5a3a",
    followsCategory: true,
  },
];

export type ShareFormatId = "story" | "portrait" | "post";

export interface ShareFormat {
  width: number;
  height: number;
}

/** In the order of the dialog's buttons. */
export const shareFormats: Readonly<Record<ShareFormatId, ShareFormat>> = {
  story: { width: 1080, height: 1920 },
  portrait: { width: 1080, height: 1350 },
  post: { width: 1080, height: 1080 },
};

export const shareFormatIds = Object.keys(shareFormats) as ShareFormatId[];

export function shareThemeLabel(id: ShareThemeId, t: MessageTable): string {
  const labels: Record<ShareThemeId, string> = {
    pergaminho: t.share.themePergaminho,
    noite: t.share.themeNoite,
    tinta: t.share.themeTinta,
    categoria: t.share.themeCategoria,
  };
  return labels[id];
}

export function shareFormatLabel(id: ShareFormatId, t: MessageTable): string {
  return t.share[id];
}

/** The theme with that id, else the first. */
export function shareThemeById(id: string): ShareTheme {
  return shareThemes.find((th) => th.id === id) ?? shareThemes[0];
}

/** The card's accent: the category's colour under a theme that follows it, else the theme's ornament. */
export function cardAccent(content: ShareCardContent, theme: ShareTheme): string {
  return theme.followsCategory && content.categoryColor ? content.categoryColor : theme.ornament;
}

/**
 * The text with its white space collapsed, cut to at most `max` UTF-16 units
 * and "…"; the cut falls at a space when one is near, and never inside a
 * character.
 */
export function cutCardText(text: string, max = 1200): string {
  const flat = text.replace(/\s+/g, " ").trim();
  if (flat.length <= max) return flat;
  const head = cutText(flat, max);
  const space = head.lastIndexOf(" ");
  const kept = space > 0.6 * max ? head.slice(0, space) : head;
  return `${kept.trimEnd()}…`;
}

const joinParts = (...parts: (string | undefined)[]) => parts.filter((p) => p !== undefined && p !== "").join(" · ");

export function quoteCardContent(text: string, world: World, chapterTitle?: string): ShareCardContent {
  return { kind: "quote", body: cutCardText(text, 1200), attribution: joinParts(world.name, chapterTitle) };
}

export function entityCardContent(entity: Entity, world: World): ShareCardContent {
  const category = world.categories.find((c) => c.id === entity.categoryId);
  const summary = typeof entity.summary === "string" ? entity.summary : "";
  return {
    kind: "entity",
    ...(category && { eyebrow: category.name }),
    body: entity.name,
    attribution: cutCardText(summary !== "" ? summary : world.name, 160),
    ...(category && { categoryColor: category.color }),
    sourceId: entity.id,
  };
}

export function milestoneCardContent(text: string, world: World): ShareCardContent {
  return { kind: "milestone", body: cutCardText(text, 200), attribution: world.name };
}

/** The card of a stored excerpt, rebuilt against the world as it is now. */
export function cardContentFromExcerpt(excerpt: SharedExcerpt, world: World): ShareCardContent {
  if (excerpt.kind === "entity") {
    const entity =
      excerpt.sourceId !== undefined
        ? world.entities.find((e) => e.id === excerpt.sourceId)
        : world.entities.find((e) => e.name === excerpt.text);
    if (entity) return entityCardContent(entity, world);
    return { kind: "entity", body: excerpt.text, attribution: world.name };
  }
  if (excerpt.kind === "milestone") return milestoneCardContent(excerpt.text, world);
  return {
    kind: "quote",
    body: cutCardText(excerpt.text, 1200),
    attribution:
      typeof excerpt.sourceTitle === "string" && excerpt.sourceTitle !== "" ? excerpt.sourceTitle : world.name,
  };
}

/** The line under which a stored excerpt is listed. */
export function excerptDisplayText(excerpt: SharedExcerpt): string {
  if (excerpt.kind === "entity") return excerpt.sourceTitle ? `${excerpt.sourceTitle} · ${excerpt.text}` : excerpt.text;
  if (excerpt.kind === "milestone") return excerpt.text;
  return `“${excerpt.text}”`;
}

/** What a saved card leaves in the world's shared excerpts. */
export function shareRecord(content: ShareCardContent) {
  return {
    text: content.body,
    kind: content.kind,
    sourceId: content.sourceId,
    sourceTitle: content.kind === "entity" ? content.eyebrow : content.attribution,
  };
}
