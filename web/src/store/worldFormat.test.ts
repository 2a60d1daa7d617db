import { beforeEach, describe, expect, it } from "vitest";
import { messageTables } from "../i18n";
import { kestrelStore } from "./kestrelStore";
import type { World } from "./records";
import { freshPage, openWorld, worldFileText as fileText } from "../testing/page";
import { createFakeHost } from "../host/fake";
import { HostError } from "../host";
import { buildWorld } from "../testing/world";
import type { DocNode } from "./doc";
import { maxDocDepth, maxJsonDepth, parseWorldFile, readWorldFile, serializeWorldFile, WorldFileError, type WorldFile } from "./worldFormat";

/** A text inside quotes, `levels` nodes deep. */
const nested = (levels: number): DocNode => {
  let node: DocNode = { type: "text", text: "fundo" };
  for (let i = 1; i < levels; i++) node = { type: "blockquote", content: [node] };
  return node;
};

const s = () => kestrelStore.getState();

beforeEach(() => {
  freshPage();
});

describe("the world file's text", () => {
  it("is the envelope with two-space indentation and nothing after the last brace", () => {
    s().newKestrel("Ação");
    s().addChapter("Um");
    s().renameKestrel("Ação", undefined);
    s().setWorldMap(undefined);
    const w = openWorld();
    const out = serializeWorldFile(w);
    expect(out.startsWith(`{\n  "schemaVersion": 1,\n  "appVersion": "1.9.0",\n  "kestrel": {\n    "id": "${w.id}",\n    "name": "Ação",\n    "categories": [\n      {\n        "id": `)).toBe(true);
    expect(out).toContain('\n    "tags": [],\n');
    expect(out).toContain('"content": {\n          "type": "doc",\n          "content": [\n            {\n              "type": "paragraph"\n            }\n          ]\n        },');
    expect(out.endsWith("\n  }\n}")).toBe(true);
    expect(out).not.toMatch(/description|worldMap|\\u/);
    expect(parseWorldFile(out).kestrel).toEqual(w);
  });
});

/** The two ways a world file's text is taken: from the text, and read as JSON through the host. */
const readers: [string, (text: string) => Promise<WorldFile>][] = [
  ["parseWorldFile", async (text) => parseWorldFile(text)],
  ["readWorldFile", (text) => readWorldFile(createFakeHost({ files: { "/w/a.kestrel": text } }), "/w/a.kestrel")],
];

/** The error a text is refused with. */
async function refusal(read: (text: string) => Promise<WorldFile>, text: string): Promise<WorldFileError> {
  try {
    await read(text);
  } catch (error) {
    if (error instanceof WorldFileError) return error;
    throw error;
  }
  throw new Error("the text was taken");
}

describe.each(readers)("%s", (_name, read) => {
  it.each([
    ["a schemaVersion written as text", fileText({ schemaVersion: "1" }), { kind: "version", found: '"1"' }],
    ["no schemaVersion", fileText({}), { kind: "noVersion" }],
    ["a later schemaVersion", fileText({ schemaVersion: 2 }), { kind: "version", found: "2" }],
    ["a long schemaVersion", fileText({ schemaVersion: "🙂".repeat(12) }), { kind: "version", found: `"${"🙂".repeat(9)}…` }],
    ["a top level that is not an object", "null", { kind: "noVersion" }],
    ["text that is not JSON", "{ oops", { kind: "notJson" }],
    ["an empty file", "", { kind: "notJson" }],
    // A world that would crash the interface is refused before it is taken.
    ["no world", fileText({ schemaVersion: 1 }, null), { kind: "noWorld" }],
    ["a world that is a list", JSON.stringify({ schemaVersion: 1, kestrel: [] }), { kind: "noWorld" }],
    ["chapters that are not a list", fileText({ schemaVersion: 1 }, { chapters: {} as [] }), { kind: "member", member: "chapters" }],
    ["no tags", fileText({ schemaVersion: 1 }, { tags: undefined }), { kind: "member", member: "tags" }],
    ["a numeric id", fileText({ schemaVersion: 1 }, { id: 5 as unknown as string }), { kind: "member", member: "id" }],
    ["no updatedAt", fileText({ schemaVersion: 1 }, { updatedAt: undefined }), { kind: "member", member: "updatedAt" }],
  ] as const)("refuses %s, naming the problem", async (_, input, problem) => {
    expect((await refusal(read, input)).problem).toEqual(problem);
  });

  // Records the interface reads, in worlds a crafted or damaged file holds.
  type Damaged = World & { [key: string]: unknown };
  const damaged = (damage: (w: Damaged) => void) => {
    const w = buildWorld({ entities: ["Ana"], chapters: [{ paragraphs: ["Era [[Ana]]"] }], tags: ["x"] }) as Damaged;
    damage(w);
    return JSON.stringify({ schemaVersion: 1, kestrel: w });
  };
  it.each<[string, (w: Damaged) => void, string]>([
    ["a category that is null", (w) => w.categories.push(null as never), "categories"],
    ["an entry whose tags are null", (w) => (w.entities[0].tags = null as never), "entities"],
    ["an entry whose relations hold null", (w) => (w.entities[0].relations = [null as never]), "entities"],
    ["an entry whose custom fields are not a list", (w) => (w.entities[0].customFields = {} as never), "entities"],
    ["an entry whose name is a number", (w) => (w.entities[0].name = 5 as never), "entities"],
    ["an entry whose description is a text", (w) => (w.entities[0].content = "x" as never), "entities"],
    ["two entries with one id", (w) => w.entities.push({ ...w.entities[0] }), "entities"],
    ["a chapter without tags", (w) => delete (w.chapters[0] as Partial<Damaged["chapters"][0]>).tags, "chapters"],
    ["a chapter whose content is null", (w) => (w.chapters[0].content = null as never), "chapters"],
    ["a paragraph holding null", (w) => w.chapters[0].content.content!.push(null as never), "chapters"],
    ["a text node whose text is a number", (w) => w.chapters[0].content.content!.push({ type: "paragraph", content: [{ type: "text", text: 5 as never }] }), "chapters"],
    ["marks that are a text", (w) => w.chapters[0].content.content!.push({ type: "paragraph", content: [{ type: "text", text: "a", marks: "bold" as never }] }), "chapters"],
    ["a document nested past the depth the interface can walk", (w) => w.chapters[0].content.content!.push(nested(maxDocDepth)), "chapters"],
    ["a tag without a name", (w) => w.tags.push({ id: "t-1" } as never), "tags"],
    ["a synopsis that is a number", (w) => (w.description = 5 as never), "description"],
    ["keywords that are a text", (w) => (w.metadata = { keywords: "a,b" as never }), "metadata"],
    ["a cover without its layers", (w) => (w.cover = { background: { kind: "color", color: "red" } } as never), "cover"],
    ["a cover layer whose text is a number", (w) => (w.cover = { background: { kind: "color", color: "red" }, texts: [{ id: "custom", text: 5 }] } as never), "cover"],
    ["publish settings that are a text", (w) => (w.publish = "x" as never), "publish"],
    ["daily words that are null", (w) => (w.writingStats = { dailyWords: null as never, lastKnownTotal: 0 }), "writingStats"],
    ["snapshots that are a text", (w) => (w.versionSnapshots = "x" as never), "versionSnapshots"],
    ["an excerpt that is null", (w) => (w.sharedExcerpts = [null as never]), "sharedExcerpts"],
  ])("refuses %s", async (_, damage, member) => {
    expect((await refusal(read, damaged(damage))).problem).toEqual({ kind: "member", member });
  });

  it("refuses a member nested deeper than any document, whose indented text would be too large to write", async () => {
    const levels = maxJsonDepth;
    const deep = damaged(() => {}).replace('"kestrel":{', `"kestrel":{"extra":${"[".repeat(levels)}${"]".repeat(levels)},`);
    expect((await refusal(read, deep)).problem).toEqual({ kind: "notJson" });
    const within = damaged(() => {}).replace('"kestrel":{', `"kestrel":{"extra":${"[".repeat(levels - 1)}${"]".repeat(levels - 1)},`);
    expect((await read(within)).kestrel.name).toBe("Saga");
  });

  it("takes records with their optional members absent, relations to missing entries and unknown keys", async () => {
    const text = damaged((w) => {
      w.chapters[0].content.content!.push(nested(maxDocDepth - 1));
      const e = w.entities[0] as Partial<Damaged["entities"][0]>;
      delete e.aliases;
      delete e.summary;
      w.entities[0].relations = [{ id: "r-1", targetEntityId: "e-gone", label: "amiga" }];
      w.metadata = { seriesIndex: null as never, keywords: ["a"], contributors: [{ name: "Bo", role: "author" }] };
      w.writingStats = { dailyWords: { "2024-05-01": 3 }, lastKnownTotal: 3 };
    }).replace('"name":"Ana"', '"__proto__":{"polluted":true},"name":"Ana"');
    const world = (await read(text)).kestrel;
    expect(world.entities[0].relations[0].targetEntityId).toBe("e-gone");
    expect(Object.hasOwn(world.entities[0], "__proto__")).toBe(true);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it.each([
    ["en", "{ oops", "the file is damaged or is not a Kestrelon world: its text is not in the form worlds are saved in."],
    ["pt", "{ oops", "o arquivo está danificado ou não é um mundo do Kestrelon: o texto dele não está no formato em que os mundos são salvos."],
    ["en", fileText({}), "the file does not say which version of the format it was saved in, so it is not a Kestrelon world."],
    ["en", fileText({ schemaVersion: 2 }), "the file is in version 2 of the format, which this version of Kestrelon cannot read."],
    ["pt", fileText({ schemaVersion: 2 }), "o arquivo está na versão 2 do formato, que esta versão do Kestrelon não sabe ler."],
    ["en", fileText({ schemaVersion: 1 }, null), "the file holds no world."],
    ["en", fileText({ schemaVersion: 1 }, { entities: {} as [] }), "the world in the file is damaged: its list of entries is missing or unreadable."],
    ["pt", fileText({ schemaVersion: 1 }, { entities: {} as [] }), "o mundo do arquivo está danificado: a lista de entidades está ausente ou ilegível."],
    ["en", fileText({ schemaVersion: 1 }, { createdAt: undefined }), "the world in the file is damaged: its creation date is missing or unreadable."],
  ] as const)("says in words what is wrong (%s): %s", async (lang, text, words) => {
    expect((await refusal(read, text)).explain(messageTables[lang])).toBe(words);
  });

  it("reads a file with a byte-order mark and keeps unknown members", async () => {
    const file = await read("\uFEFF" + fileText({ schemaVersion: 1, extra: true }, { future: [1] } as Partial<World>));
    expect(file.kestrel.name).toBe("Saga");
    expect((file.kestrel as unknown as { future: number[] }).future).toEqual([1]);
  });
});

describe("readWorldFile", () => {
  it("rejects with the host's own error when the file cannot be read", async () => {
    const host = createFakeHost();
    host.failures.set("fs.readTextFile", "forbidden path: /w/a.kestrel");
    await expect(readWorldFile(host, "/w/a.kestrel")).rejects.toEqual(new HostError("plugin:fs|read_text_file", "forbidden path: /w/a.kestrel"));
    await expect(readWorldFile(host, "/w/none.kestrel")).rejects.toMatchObject({ command: "plugin:fs|read_text_file", text: expect.stringMatching(/^failed to open file at path: \/w\/none\.kestrel/) });
  });
});
