// The one small world builder of the tests, for the unit tests and (through
// Vite's module runner) the browser tests alike. Paragraphs are texts in which
// "[[Name]]" stands for a mention of the entry of that name ("[[Name|label]]"
// for one shown with its own label). Ids are "w-", "e-" or "c-" followed by
// the world's name, the entry's name or the chapter's title, and "k-" or "t-"
// followed by the category's position or the tag's name, so a test knows them
// in advance; a spec's own id replaces the made one.

import type { DocNode } from "../store/doc";
import type { BookMetadata, Chapter, CustomField, Entity, PublishSettings, World } from "../store/records";

export interface CategorySpec {
  name: string;
  /** Overrides the id "k-" + position. */
  id?: string;
  color?: string;
}

export interface EntitySpec {
  name: string;
  /** Overrides the id "e-" + name; mentions and relations by name follow it (the last entry's of a name). */
  id?: string;
  /** Index into the world's categories; -1 for a category that does not exist. */
  category?: number;
  aliases?: string[];
  summary?: string;
  /** Paragraphs of the description document; absent for no document. */
  description?: string[];
  /** The whole description document, in place of `description`. */
  content?: DocNode;
  /** [target name, label] in the order added. */
  relations?: [string, string][];
  customFields?: CustomField[];
  /** Names of the world's tags. */
  tags?: string[];
}

export interface ChapterSpec {
  /** "Capítulo " and the chapter's position from 1 when absent. */
  title?: string;
  order?: number;
  paragraphs?: string[];
  /** The whole document, in place of `paragraphs`. */
  content?: DocNode;
  reviewed?: boolean;
  /** Overrides the id "c-" + title. */
  id?: string;
  /** Names of the world's tags. */
  tags?: string[];
}

export interface WorldSpec {
  name?: string;
  /** Overrides the id "w-" + name. */
  id?: string;
  description?: string;
  categories?: (CategorySpec | string)[];
  entities?: (EntitySpec | string)[];
  chapters?: (ChapterSpec | string)[];
  /** The names of the world's tags. */
  tags?: string[];
  metadata?: BookMetadata;
  publish?: PublishSettings;
  cover?: boolean;
  worldMap?: { dataUrl: string };
  updatedAt?: string;
}

const t0 = "2024-05-01T09:00:00.000Z";
export const entityId = (name: string) => `e-${name}`;
export const chapterId = (title: string) => `c-${title}`;
export const tagId = (name: string) => `t-${name}`;

/** One paragraph; `ids` gives the ids of entries whose own differs from "e-" + name. */
export function paragraph(text: string, ids: ReadonlyMap<string, string> = new Map()): DocNode {
  const content: DocNode[] = [];
  for (const [i, part] of text.split(/\[\[([^\]]*)\]\]/).entries()) {
    if (i % 2 === 1) {
      const bar = part.indexOf("|");
      const name = bar < 0 ? part : part.slice(0, bar);
      const label = bar < 0 ? null : part.slice(bar + 1);
      content.push({ type: "entityMention", attrs: { entityId: ids.get(name) ?? entityId(name), label } });
    } else if (part !== "") content.push({ type: "text", text: part });
  }
  return content.length ? { type: "paragraph", content } : { type: "paragraph" };
}

export const docOf = (paragraphs: string[], ids?: ReadonlyMap<string, string>): DocNode => ({
  type: "doc",
  content: paragraphs.length ? paragraphs.map((p) => paragraph(p, ids)) : [{ type: "paragraph" }],
});

/** A paragraph of `n` words. */
export const words = (n: number): string => Array.from({ length: n }, () => "w").join(" ");

export function buildWorld(spec: WorldSpec = {}): World {
  const categories = (spec.categories ?? ["Personagem", "Lugar", "Objeto"]).map((raw, i) => {
    const c = typeof raw === "string" ? { name: raw } : raw;
    return { id: c.id ?? `k-${i}`, name: c.name, color: c.color ?? `oklch(58% .13 ${i * 60})`, createdAt: t0 };
  });
  const entitySpecs = (spec.entities ?? []).map((raw) => (typeof raw === "string" ? { name: raw } : raw));
  const ids = new Map(entitySpecs.filter((e) => e.id !== undefined).map((e) => [e.name, e.id!]));
  const idOf = (name: string) => ids.get(name) ?? entityId(name);
  const entities: Entity[] = entitySpecs.map((e) => {
    const category = e.category ?? 0;
    return {
      id: e.id ?? idOf(e.name),
      categoryId: category < 0 ? "k-missing" : categories[category].id,
      name: e.name,
      aliases: e.aliases ?? [],
      summary: e.summary ?? "",
      tags: (e.tags ?? []).map(tagId),
      customFields: e.customFields ?? [],
      relations: (e.relations ?? []).map(([target, label], i) => ({
        id: `r-${e.name}-${i}`,
        targetEntityId: idOf(target),
        label,
      })),
      ...(e.content ? { content: e.content } : e.description && { content: docOf(e.description, ids) }),
      createdAt: t0,
      updatedAt: t0,
    };
  });
  const chapters = (spec.chapters ?? []).map((raw, i): Chapter => {
    const c = typeof raw === "string" ? { title: raw } : raw;
    const title = c.title ?? `Capítulo ${i + 1}`;
    return {
      id: c.id ?? chapterId(title),
      title,
      order: c.order ?? i,
      content: c.content ?? docOf(c.paragraphs ?? [], ids),
      tags: (c.tags ?? []).map(tagId),
      ...(c.reviewed !== undefined && { reviewed: c.reviewed }),
      createdAt: t0,
      updatedAt: t0,
    };
  });
  const name = spec.name ?? "Saga";
  return {
    id: spec.id ?? `w-${name}`,
    name,
    ...(spec.description !== undefined && { description: spec.description }),
    categories,
    entities,
    chapters,
    tags: (spec.tags ?? []).map((tag) => ({ id: tagId(tag), name: tag })),
    createdAt: t0,
    updatedAt: spec.updatedAt ?? t0,
    ...(spec.metadata && { metadata: spec.metadata }),
    ...(spec.publish && { publish: spec.publish }),
    ...(spec.cover && { cover: {} as never }),
    ...(spec.worldMap && { worldMap: spec.worldMap }),
  };
}

/** A seeded source of uniform numbers in [0, 1) (a linear congruential generator). */
export function seeded(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}
