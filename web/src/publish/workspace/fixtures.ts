// Small worlds for the workspace's component tests (which run in a page
// environment, away from the book builders' native-driver helpers).

import { createWorld } from "../../store/kestrelStore";
import type { DocNode } from "../../store/doc";
import type { BookMetadata, Chapter, PublishSettings, World } from "../../store/records";
import { defaultPublishSettings } from "../settings";

export interface FixtureSpec {
  name?: string;
  metadata?: BookMetadata;
  chapters?: { id: string; title?: string; content?: DocNode; reviewed?: boolean }[];
  publish?: PublishSettings;
}

/** A document of `n` one-letter words. */
export function wordsDoc(n: number): DocNode {
  const content = n ? [{ type: "text", text: Array.from({ length: n }, () => "w").join(" ") }] : undefined;
  return { type: "doc", content: [{ type: "paragraph", ...(content ? { content } : {}) }] };
}

export function fixtureWorld(spec: FixtureSpec = {}): World {
  const base = createWorld(spec.name ?? "Saga");
  const chapters: Chapter[] = (spec.chapters ?? []).map((c, i) => ({
    id: c.id,
    title: c.title ?? `Capítulo ${i + 1}`,
    order: i,
    content: c.content ?? wordsDoc(0),
    tags: [],
    ...(c.reviewed !== undefined ? { reviewed: c.reviewed } : {}),
    createdAt: base.createdAt,
    updatedAt: base.updatedAt,
  }));
  return {
    ...base,
    chapters,
    ...(spec.metadata ? { metadata: spec.metadata } : {}),
    ...(spec.publish ? { publish: spec.publish } : {}),
  };
}

export function settingsWith(fields: Partial<PublishSettings> = {}): PublishSettings {
  return { ...defaultPublishSettings(), ...fields };
}
