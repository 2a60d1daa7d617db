// What the overview puts on a share card: a milestone, or a passage shared
// before, rebuilt against the current world; and how a shared passage is
// listed.

import { collapseWhitespace } from "../store/doc";
import type { Entity, SharedExcerpt, World } from "../store/records";
import type { ShareCardContent } from "../shell/pages";

/**
 * The text with its white space collapsed, cut to at most `max` characters:
 * at the last space when that lies past 60 % of them, else inside the last
 * word, then "…".
 */
export function cutCardText(text: string, max = 1200): string {
  const collapsed = collapseWhitespace(text);
  if (collapsed.length <= max) return collapsed;
  const head = collapsed.slice(0, max);
  const space = head.lastIndexOf(" ");
  return `${(space > 0.6 * max ? head.slice(0, space) : head).trimEnd()}…`;
}

export function entityCardContent(entity: Entity, world: World): ShareCardContent {
  const category = world.categories.find((c) => c.id === entity.categoryId);
  return {
    kind: "entity",
    ...(category && { eyebrow: category.name }),
    body: entity.name,
    attribution: cutCardText(entity.summary !== "" ? entity.summary : world.name, 160),
    ...(category && { categoryColor: category.color }),
    sourceId: entity.id,
  };
}

export function milestoneCardContent(text: string, world: World): ShareCardContent {
  return { kind: "milestone", body: cutCardText(text, 200), attribution: world.name };
}

export function cardContentFromExcerpt(excerpt: SharedExcerpt, world: World): ShareCardContent {
  if (excerpt.kind === "entity") {
    const entity =
      excerpt.sourceId !== undefined
        ? world.entities.find((e) => e.id === excerpt.sourceId)
        : world.entities.find((e) => e.name === excerpt.text);
    return entity ? entityCardContent(entity, world) : { kind: "entity", body: excerpt.text, attribution: world.name };
  }
  if (excerpt.kind === "milestone") return milestoneCardContent(excerpt.text, world);
  const attribution = typeof excerpt.sourceTitle === "string" && excerpt.sourceTitle !== "" ? excerpt.sourceTitle : world.name;
  return { kind: "quote", body: cutCardText(excerpt.text, 1200), attribution };
}

export function excerptDisplayText(excerpt: SharedExcerpt): string {
  if (excerpt.kind === "entity") return excerpt.sourceTitle ? `${excerpt.sourceTitle} · ${excerpt.text}` : excerpt.text;
  if (excerpt.kind === "milestone") return excerpt.text;
  return `“${excerpt.text}”`;
}
