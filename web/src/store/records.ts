// The records of one world. Records are plain JSON objects; every edit
// builds a changed copy. A loaded world may carry keys that this model does
// not name: copies are made by spreading, so such keys reach the next save.
// Optional fields are absent, never null.

import type { DocNode } from "./doc";

export interface Category {
  id: string;
  name: string;
  color: string;
  /** Labels of the custom fields a new entity of this category starts with. */
  fieldTemplate?: string[];
  createdAt: string;
}

export interface CustomField {
  label: string;
  value: string;
  private?: boolean;
}

export interface Relation {
  id: string;
  targetEntityId: string;
  label: string;
}

export interface Entity {
  id: string;
  categoryId: string;
  name: string;
  aliases: string[];
  summary: string;
  tags: string[];
  customFields: CustomField[];
  relations: Relation[];
  /** The description; absent until first edited (readers show `emptyDoc`). */
  content?: DocNode;
  createdAt: string;
  updatedAt: string;
}

export interface Chapter {
  id: string;
  title: string;
  /** The number of chapters at creation; never renumbered. */
  order: number;
  content: DocNode;
  tags: string[];
  reviewed?: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface Tag {
  id: string;
  name: string;
}

export type ContributorRole = "author" | "illustrator" | "translator";

export interface Contributor {
  name: string;
  role: ContributorRole;
}

export type RightsId = "reserved" | "ccBy" | "ccByNc" | "ccBySa" | "publicDomain";

export interface BookMetadata {
  author?: string;
  subtitle?: string;
  language?: string;
  keywords?: string[];
  publishedAt?: string;
  identifier?: string;
  rights?: RightsId;
  isbn?: string;
  publisher?: string;
  contributors?: Contributor[];
  series?: string;
  seriesIndex?: number;
}

export interface WritingStats {
  /** Words added per local day (`localDateKey`); may be negative. */
  dailyWords: Record<string, number>;
  /**
   * The world's count at the last recording as earlier versions count and
   * compare it (`worldPieceCount`: every piece between white space).
   */
  lastKnownTotal: number;
  /**
   * The world's words (`worldWordCount`) at the last recording, beside the
   * `lastKnownTotal` recorded with them. Absent in files from earlier
   * versions; another total there means an earlier version recorded since.
   */
  wordBaseline?: WordBaseline;
  monthlyGoal?: number;
}

export interface WordBaseline {
  words: number;
  lastKnownTotal: number;
}

export interface WorldMap {
  /** A JPEG image as a base64 data URL. */
  dataUrl: string;
}

export interface VersionSnapshot {
  timestamp: string;
  /** 32-bit FNV-1a of the payload's JSON text, lower-case hex. */
  contentHash: string;
  /** The payload's JSON text, UTF-8, zlib, base64. */
  data: string;
}

export type ExcerptKind = "quote" | "entity" | "milestone";

export interface SharedExcerpt {
  id: string;
  text: string;
  kind: ExcerptKind;
  sourceId?: string;
  sourceTitle?: string;
  shareCount: number;
  firstSharedAt: string;
  lastSharedAt: string;
}

/**
 * The world field `publish`, stored whole and never looked into here. The
 * book builders give it its members by declaration merging
 * (`declare module "../store/records" { interface PublishSettings { … } }`).
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface PublishSettings {}

/** The world field `cover`, stored whole; its members come from the book builders, as above. */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface CoverDesign {}

export interface World {
  id: string;
  name: string;
  description?: string;
  categories: Category[];
  entities: Entity[];
  chapters: Chapter[];
  tags: Tag[];
  createdAt: string;
  updatedAt: string;
  metadata?: BookMetadata;
  cover?: CoverDesign;
  publish?: PublishSettings;
  worldMap?: WorldMap;
  writingStats?: WritingStats;
  versionSnapshots?: VersionSnapshot[];
  sharedExcerpts?: SharedExcerpt[];
}

/** The categories of a new world, in order; their names are Portuguese in every language. */
export const defaultCategories: readonly { name: string; color: string }[] = [
  { name: "Personagem", color: "oklch(58% .13 35)" },
  { name: "Lugar", color: "oklch(58% .13 150)" },
  { name: "Objeto", color: "oklch(60% .13 85)" },
];

/**
 * A copy of a record with `fields` put over it. A field given as undefined
 * is removed, so optional fields stay absent rather than undefined.
 */
export function overlay<T extends object>(base: T, fields: Partial<T>): T {
  const out: Record<string, unknown> = { ...base, ...fields };
  for (const key of Object.keys(fields)) if (out[key] === undefined) delete out[key];
  return out as T;
}
