// The world file's format: the `.kestrel` envelope, its text, and the checks
// a text read from disk passes before its world is taken. The autosave copy
// shares the world check.

import { parseJsonText } from "../../host/jsonText";
import type { Host } from "../../host/types";
import type { ExplainedError, MessageTable } from "../../i18n";
import { indentJson } from "./jsonIndent";
import { cutText } from "../text";
import { appVersion } from "../version";
import type { World } from "../records";

/**
 * The version of the world file's format that this program writes. A change
 * to the format that an older program could not read raises it by one and
 * adds the step from the version before to `worldMigrations`.
 */
export const worldSchemaVersion = 1;

/** A file's top-level object, of some version of the format before this one. */
export type WorldFileObject = Record<string, unknown>;

/**
 * The steps that bring a file of an older version of the format to this one:
 * `worldMigrations[v - 1]` takes the top-level object of a file of version v
 * to version v + 1 (its `schemaVersion` included). A file is brought through
 * every step from its own version on before it is checked as a world.
 */
export const worldMigrations: readonly ((file: WorldFileObject) => WorldFileObject)[] = [];

export interface WorldFile {
  schemaVersion: typeof worldSchemaVersion;
  appVersion?: string;
  kestrel: World;
}

/** The world file's text: two-space indentation, no newline at the end. */
export function serializeWorldFile(world: World): string {
  const file: WorldFile = { schemaVersion: worldSchemaVersion, appVersion, kestrel: world };
  return JSON.stringify(file, null, 2);
}

/** The world file's text as UTF-8, byte for byte `serializeWorldFile`'s, made several times as fast. */
export function serializeWorldFileBytes(world: World): Uint8Array<ArrayBuffer> {
  return worldFileBytesOfText(JSON.stringify(world));
}

/** The envelope's compact text up to the world. */
export const envelopeHead = JSON.stringify({
  schemaVersion: worldSchemaVersion,
  appVersion,
  kestrel: null,
} satisfies Omit<WorldFile, "kestrel"> & { kestrel: null }).slice(0, -"null}".length);

/** The recovery copy's compact text up to the world: its envelope has no `appVersion`. */
export const autosaveHead = JSON.stringify({ schemaVersion: worldSchemaVersion, kestrel: null }).slice(
  0,
  -"null}".length,
);

/** `serializeWorldFileBytes` of the world whose compact JSON (`JSON.stringify(world)`) this is. */
export function worldFileBytesOfText(compactWorld: string): Uint8Array<ArrayBuffer> {
  return indentJson(new TextEncoder().encode(`${envelopeHead}${compactWorld}}`));
}

/** The members of a world that `checkWorld` checks. */
export type WorldMember =
  | "categories"
  | "entities"
  | "chapters"
  | "tags"
  | "id"
  | "name"
  | "createdAt"
  | "updatedAt"
  | "description"
  | "metadata"
  | "cover"
  | "publish"
  | "worldMap"
  | "writingStats"
  | "versionSnapshots"
  | "sharedExcerpts";

/** The lists of records in a world. */
export type WorldList = "categories" | "entities" | "chapters" | "tags";

/** What is wrong with a file that cannot be taken as a world; the error box says it in the interface's language. */
export type WorldFileProblem =
  | { kind: "notJson" }
  | { kind: "noVersion" }
  | { kind: "version"; found: string }
  | { kind: "noWorld" }
  | { kind: "member"; member: WorldMember }
  /** The record at `index` (from 0) of a list cannot be read. */
  | { kind: "record"; list: WorldList; index: number }
  /** Two records of a list have the same id. */
  | { kind: "sameId"; list: WorldList };

/** A file refused by the checks below. Its message is the console's; `explain` says what is wrong for the user. */
export class WorldFileError extends Error implements ExplainedError {
  override name = "WorldFileError";
  constructor(
    readonly problem: WorldFileProblem,
    message: string,
  ) {
    super(message);
  }

  explain(t: MessageTable): string {
    const problem = this.problem;
    switch (problem.kind) {
      case "notJson":
        return t.errors.fileNotWorld;
      case "noVersion":
        return t.errors.fileNoVersion;
      case "version":
        return t.errors.fileVersion(problem.found);
      case "noWorld":
        return t.errors.fileNoWorld;
      case "member":
        return t.errors.fileDamaged(t.errors.worldPart[problem.member]);
      case "record":
        return t.errors.fileRecordDamaged(t.errors.worldRecord[problem.list], problem.index + 1);
      case "sameId":
        return t.errors.fileSameId(t.errors.worldRecords[problem.list]);
    }
  }
}

/**
 * Parses a world file; brings a file of an older version of the format to
 * this one; refuses a text that is not JSON, a `schemaVersion` that is not
 * the number of a version this program reads, and a malformed world.
 */
export function parseWorldFile(text: string): WorldFile {
  let data: unknown;
  try {
    data = parseJsonText(text);
  } catch (error) {
    throw notJson(error);
  }
  return worldFileOf(data);
}

/**
 * Reads and parses the world file at path (through the host's JSON read,
 * which takes the fastest road there is); refuses it as `parseWorldFile`
 * does. A file that cannot be read rejects with the host's error.
 */
export async function readWorldFile(host: Host, path: string): Promise<WorldFile> {
  let data: unknown;
  try {
    data = await host.fs.readJsonFile(path);
  } catch (error) {
    throw error instanceof SyntaxError ? notJson(error) : error;
  }
  return worldFileOf(data);
}

const notJson = (error: unknown) =>
  new WorldFileError(
    { kind: "notJson" },
    `Arquivo que não é JSON: ${error instanceof Error ? error.message : String(error)}`,
  );

/** The world file of a parsed JSON value; refuses it as `parseWorldFile` does. */
function worldFileOf(data: unknown): WorldFile {
  const version = isObject(data) ? data.schemaVersion : undefined;
  if (!(typeof version === "number" && Number.isInteger(version) && version >= 1 && version <= worldSchemaVersion)) {
    const message = `Versão de arquivo não suportada: ${String(version)}`;
    if (version === undefined || version === null) throw new WorldFileError({ kind: "noVersion" }, message);
    throw new WorldFileError({ kind: "version", found: versionText(version) }, message);
  }
  let file = data as WorldFileObject;
  for (const migrate of worldMigrations.slice(version - 1)) file = migrate(file);
  return { ...file, schemaVersion: worldSchemaVersion, kestrel: checkWorld(file.kestrel) } as WorldFile;
}

export const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

/**
 * Checks that a value read from disk can be taken as a world: its lists are
 * lists of records of the shape the interface reads (ids unique within each
 * list), its documents are documents, its id, name and times are texts, and
 * its optional members, when present, are of their kind. A list, text or
 * flag that a world or a record may hold empty and that the file leaves out
 * is given its empty value (in place), as a file written before that member
 * existed leaves it out. Keys the check does not name are taken as they are.
 * Throws with the first part that is wrong.
 */
export function checkWorld(value: unknown): World {
  if (!isObject(value)) throw new WorldFileError({ kind: "noWorld" }, "Arquivo sem um mundo válido (kestrel)");
  // A world is made of its categories, entries and chapters; a file may
  // leave out its list of tags when it has none.
  if (value.tags === undefined) value.tags = [];
  for (const member of worldLists) {
    if (!Array.isArray(value[member]))
      throw new WorldFileError({ kind: "member", member }, `Mundo inválido: kestrel.${member} não é uma lista`);
  }
  for (const member of ["id", "name", "createdAt", "updatedAt"] as const) {
    if (typeof value[member] !== "string")
      throw new WorldFileError({ kind: "member", member }, `Mundo inválido: kestrel.${member} não é um texto`);
  }
  for (const list of worldLists) {
    const records = value[list] as unknown[];
    const index = records.findIndex((item) => !takeRecord(recordShapes[list], item));
    if (index >= 0)
      throw new WorldFileError({ kind: "record", list, index }, `Mundo inválido: kestrel.${list}[${index}] ilegível`);
    const ids = new Set<string>();
    for (const item of records as { id: string }[]) {
      if (ids.has(item.id))
        throw new WorldFileError(
          { kind: "sameId", list },
          `Mundo inválido: id repetido em kestrel.${list}: ${item.id}`,
        );
      ids.add(item.id);
    }
  }
  for (const [member, check] of Object.entries(optionalChecks) as [keyof typeof optionalChecks, Check][]) {
    if (value[member] !== undefined && !check(value[member]))
      throw new WorldFileError({ kind: "member", member }, `Mundo inválido: kestrel.${member} ilegível`);
  }
  // The world file is written indented, two spaces a level: a value nested
  // far deeper than any document would make a file too large to be written.
  if (!nestsWithin(value, maxJsonDepth))
    throw new WorldFileError({ kind: "notJson" }, `Mundo inválido: aninhado além de ${maxJsonDepth} níveis`);
  return value as unknown as World;
}

const worldLists = ["categories", "entities", "chapters", "tags"] as const satisfies readonly WorldList[];

type Check = (value: unknown) => boolean;

const isText: Check = (v) => typeof v === "string";
const isNumber: Check = (v) => typeof v === "number";
const optional =
  (check: Check): Check =>
  (v) =>
    v === undefined || check(v);
const listOf =
  (check: Check): Check =>
  (v) =>
    Array.isArray(v) && v.every(check);
/** An object whose named members pass their checks; other members may be anything. */
const recordOf =
  (fields: Record<string, Check>): Check =>
  (v) =>
    isObject(v) && Object.keys(fields).every((key) => fields[key](Object.hasOwn(v, key) ? v[key] : undefined));

/**
 * How deep a document's nodes may nest. The editor and the book builders walk
 * documents by recursion, which a document nested some thousands deep (never
 * typed, only made) overflows; lists and quotes typed in each other stay far
 * below this.
 */
export const maxDocDepth = 1000;

/** How deep the JSON of a world may nest: a document at its deepest (each node an object in a list), and the levels around it. */
export const maxJsonDepth = 2 * maxDocDepth + 32;

/** Whether no object or list in the value lies more than `limit` levels deep. Walked without recursion. */
function nestsWithin(value: unknown, limit: number): boolean {
  const pending: unknown[] = [value];
  const depths: number[] = [1];
  while (pending.length > 0) {
    const item = pending.pop();
    const depth = depths.pop() as number;
    if (depth > limit) return false;
    if (Array.isArray(item)) {
      for (const child of item) {
        if (typeof child !== "object" || child === null) continue;
        pending.push(child);
        depths.push(depth + 1);
      }
    } else {
      const record = item as Record<string, unknown>;
      for (const key in record) {
        const child = record[key];
        if (typeof child !== "object" || child === null) continue;
        pending.push(child);
        depths.push(depth + 1);
      }
    }
  }
  return true;
}

/** A document: nodes with a type, their content lists of nodes, texts, attributes and marks of their kind, at most `maxDocDepth` deep. Walked without recursion. */
export function isDocNode(value: unknown): boolean {
  const pending: unknown[] = [value];
  const depths: number[] = [1];
  while (pending.length > 0) {
    const node = pending.pop();
    const depth = depths.pop() as number;
    if (!isObject(node) || typeof node.type !== "string" || depth > maxDocDepth) return false;
    if (node.text !== undefined && typeof node.text !== "string") return false;
    if (node.attrs !== undefined && !isObject(node.attrs)) return false;
    if (node.marks !== undefined && !listOf(recordOf({ type: isText, attrs: optional(isObject) }))(node.marks))
      return false;
    if (node.content !== undefined) {
      if (!Array.isArray(node.content)) return false;
      for (const child of node.content) {
        pending.push(child);
        depths.push(depth + 1);
      }
    }
  }
  return true;
}

const textList = listOf(isText);
const isFlag: Check = (v) => typeof v === "boolean";

/**
 * A record's members: each with its check, and, for a member the record may
 * hold empty, the empty value a record without it is given.
 */
type RecordShape = Record<string, Check | { check: Check; empty: () => unknown }>;

/** Whether a value is a record of the shape, after its left-out members that may be empty are given their empty values. */
function takeRecord(shape: RecordShape, value: unknown): boolean {
  if (!isObject(value)) return false;
  for (const key of Object.keys(shape)) {
    const member = shape[key];
    const present = Object.hasOwn(value, key) && value[key] !== undefined;
    if (typeof member === "function") {
      if (!member(present ? value[key] : undefined)) return false;
    } else if (!present) {
      value[key] = member.empty();
    } else if (!member.check(value[key])) {
      return false;
    }
  }
  return true;
}

const emptyList = (check: Check) => ({ check: listOf(check), empty: (): unknown[] => [] });
const emptyText = { check: isText, empty: () => "" };

const recordShapes: Record<WorldList, RecordShape> = {
  categories: { id: isText, name: isText, color: isText, fieldTemplate: optional(textList) },
  entities: {
    id: isText,
    categoryId: isText,
    name: isText,
    aliases: emptyList(isText),
    summary: emptyText,
    tags: emptyList(isText),
    customFields: emptyList(recordOf({ label: isText, value: isText, private: optional(isFlag) })),
    relations: emptyList(recordOf({ targetEntityId: isText, label: isText })),
    content: optional(isDocNode),
  },
  chapters: { id: isText, title: isText, content: isDocNode, tags: emptyList(isText), reviewed: optional(isFlag) },
  tags: { id: isText, name: isText },
};

const metadataTexts = [
  "author",
  "subtitle",
  "language",
  "publishedAt",
  "identifier",
  "rights",
  "isbn",
  "publisher",
  "series",
];

const optionalChecks = {
  description: isText,
  metadata: recordOf({
    ...Object.fromEntries(metadataTexts.map((key) => [key, optional(isText)])),
    keywords: optional(textList),
    contributors: optional(listOf(recordOf({ name: isText }))),
    seriesIndex: (v: unknown) => v === undefined || v === null || isNumber(v),
  }),
  cover: recordOf({
    background: recordOf({ kind: isText }),
    texts: listOf(recordOf({ id: isText, text: optional(isText) })),
  }),
  publish: isObject,
  worldMap: recordOf({ dataUrl: isText }),
  writingStats: recordOf({ dailyWords: isObject }),
  versionSnapshots: listOf(recordOf({ timestamp: isText, contentHash: isText, data: isText })),
  sharedExcerpts: listOf(recordOf({ id: isText, text: isText, kind: isText, shareCount: isNumber })),
} satisfies Partial<Record<WorldMember, Check>>;

/**
 * The app version a file names, as the warning about a newer file quotes it:
 * white space run together, at most 20 characters, so that a file cannot
 * write its own text into the program's message.
 */
export function quotedAppVersion(version: string): string {
  const text = version.replace(/\s+/g, " ").trim();
  return text.length > 20 ? `${cutText(text, 19)}…` : text;
}

/** A found version as the error box quotes it: a number or a short text as written, anything else as JSON, at most 20 characters. */
function versionText(version: unknown): string {
  const text =
    typeof version === "string"
      ? `"${version}"`
      : typeof version === "number"
        ? String(version)
        : JSON.stringify(version);
  return text.length > 20 ? `${cutText(text, 19)}…` : text;
}
