// The one small world builder of the tests: paragraphs are texts in which
// "[[Name]]" stands for a mention of the entry of that name, and ids are "e-"
// or "c-" followed by the name or title, so their order is known.

import type { DocNode } from "../store/doc";
import type { BookMetadata, Chapter, Entity, PublishSettings, World } from "../store/records";

export interface EntitySpec {
  name: string;
  /** Index into the world's categories; -1 for a category that does not exist. */
  category?: number;
  summary?: string;
  /** Paragraphs of the description document; absent for no document. */
  description?: string[];
  /** [target name, label] in the order added. */
  relations?: [string, string][];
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
}

export interface WorldSpec {
  name?: string;
  description?: string;
  categories?: string[];
  entities?: (EntitySpec | string)[];
  chapters?: (ChapterSpec | string)[];
  metadata?: BookMetadata;
  publish?: PublishSettings;
  cover?: boolean;
}

const t0 = "2024-05-01T09:00:00.000Z";
export const entityId = (name: string) => `e-${name}`;
export const chapterId = (title: string) => `c-${title}`;

function paragraph(text: string): DocNode {
  const content: DocNode[] = [];
  for (const [i, part] of text.split(/\[\[([^\]]*)\]\]/).entries()) {
    if (i % 2 === 1) content.push({ type: "entityMention", attrs: { entityId: entityId(part), label: null } });
    else if (part !== "") content.push({ type: "text", text: part });
  }
  return content.length ? { type: "paragraph", content } : { type: "paragraph" };
}

export const docOf = (paragraphs: string[]): DocNode => ({
  type: "doc",
  content: paragraphs.length ? paragraphs.map(paragraph) : [{ type: "paragraph" }],
});

/** A paragraph of `n` words. */
export const words = (n: number): string => Array.from({ length: n }, () => "w").join(" ");

export function buildWorld(spec: WorldSpec = {}): World {
  const categories = (spec.categories ?? ["Personagem", "Lugar", "Objeto"]).map((name, i) => ({
    id: `k-${i}`,
    name,
    color: `oklch(58% .13 ${i * 60})`,
    createdAt: t0,
  }));
  const entities: Entity[] = (spec.entities ?? []).map((raw) => {
    const e = typeof raw === "string" ? { name: raw } : raw;
    const category = e.category ?? 0;
    return {
      id: entityId(e.name),
      categoryId: category < 0 ? "k-missing" : `k-${category}`,
      name: e.name,
      aliases: [],
      summary: e.summary ?? "",
      tags: [],
      customFields: [],
      relations: (e.relations ?? []).map(([target, label], i) => ({ id: `r-${e.name}-${i}`, targetEntityId: entityId(target), label })),
      ...(e.description && { content: docOf(e.description) }),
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
      content: c.content ?? docOf(c.paragraphs ?? []),
      tags: [],
      ...(c.reviewed !== undefined && { reviewed: c.reviewed }),
      createdAt: t0,
      updatedAt: t0,
    };
  });
  return {
    id: "w-1",
    name: spec.name ?? "Saga",
    ...(spec.description !== undefined && { description: spec.description }),
    categories,
    entities,
    chapters,
    tags: [],
    createdAt: t0,
    updatedAt: t0,
    ...(spec.metadata && { metadata: spec.metadata }),
    ...(spec.publish && { publish: spec.publish }),
    ...(spec.cover && { cover: {} as never }),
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
