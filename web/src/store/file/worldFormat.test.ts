import { beforeEach, describe, expect, it } from "vitest";
import { messageTables } from "../../i18n";
import { kestrelStore } from "../kestrelStore";
import type { World } from "../records";
import { freshPage, openWorld, worldFileText as fileText } from "../../testing/page";
import { createFakeHost } from "../../host/fake";
import { HostError } from "../../host";
import { buildWorld } from "../../testing/world";
import type { DocNode } from "../doc";
import {
  maxDocDepth,
  maxJsonDepth,
  parseWorldFile,
  readWorldFile,
  serializeWorldFile,
  WorldFileError,
  type WorldFile,
  type WorldFileProblem,
} from "./worldFormat";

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
    expect(
      out.startsWith(
        `{\n  "schemaVersion": 1,\n  "appVersion": "1.9.0",\n  "kestrel": {\n    "id": "${w.id}",\n    "name": "Ação",\n    "categories": [\n      {\n        "id": `,
      ),
    ).toBe(true);
    expect(out).toContain('\n    "tags": [],\n');
    expect(out).toContain(
      '"content": {\n          "type": "doc",\n          "content": [\n            {\n              "type": "paragraph"\n            }\n          ]\n        },',
    );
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
    [
      "a long schemaVersion",
      fileText({ schemaVersion: "🙂".repeat(12) }),
      { kind: "version", found: `"${"🙂".repeat(9)}…` },
    ],
    ["a top level that is not an object", "null", { kind: "noVersion" }],
    ["text that is not JSON", "{ oops", { kind: "notJson" }],
    ["an empty file", "", { kind: "notJson" }],
    // A world that would crash the interface is refused before it is taken.
    ["no world", fileText({ schemaVersion: 1 }, null), { kind: "noWorld" }],
    ["a world that is a list", JSON.stringify({ schemaVersion: 1, kestrel: [] }), { kind: "noWorld" }],
    [
      "chapters that are not a list",
      fileText({ schemaVersion: 1 }, { chapters: {} as [] }),
      { kind: "member", member: "chapters" },
    ],
    ["no chapters", fileText({ schemaVersion: 1 }, { chapters: undefined }), { kind: "member", member: "chapters" }],
    [
      "tags that are a text",
      fileText({ schemaVersion: 1 }, { tags: "x" as never }),
      { kind: "member", member: "tags" },
    ],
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
  it.each<[string, (w: Damaged) => void, WorldFileProblem]>([
    [
      "a category that is null",
      (w) => w.categories.push(null as never),
      { kind: "record", list: "categories", index: 3 },
    ],
    [
      "an entry whose tags are null",
      (w) => (w.entities[0].tags = null as never),
      { kind: "record", list: "entities", index: 0 },
    ],
    [
      "an entry whose relations hold null",
      (w) => (w.entities[0].relations = [null as never]),
      { kind: "record", list: "entities", index: 0 },
    ],
    [
      "an entry whose custom fields are not a list",
      (w) => (w.entities[0].customFields = {} as never),
      { kind: "record", list: "entities", index: 0 },
    ],
    [
      "an entry whose name is a number",
      (w) => (w.entities[0].name = 5 as never),
      { kind: "record", list: "entities", index: 0 },
    ],
    [
      "an entry whose description is a text",
      (w) => (w.entities[0].content = "x" as never),
      { kind: "record", list: "entities", index: 0 },
    ],
    [
      "an entry whose summary is a number",
      (w) => (w.entities[0].summary = 5 as never),
      { kind: "record", list: "entities", index: 0 },
    ],
    [
      "a private flag that is a text",
      (w) => (w.entities[0].customFields = [{ label: "a", value: "b", private: "yes" as never }]),
      { kind: "record", list: "entities", index: 0 },
    ],
    ["two entries with one id", (w) => w.entities.push({ ...w.entities[0] }), { kind: "sameId", list: "entities" }],
    [
      "a second chapter whose content is null",
      (w) => w.chapters.push({ ...w.chapters[0], id: "c-2", content: null as never }),
      { kind: "record", list: "chapters", index: 1 },
    ],
    [
      "a chapter without content",
      (w) => delete (w.chapters[0] as Partial<Damaged["chapters"][0]>).content,
      { kind: "record", list: "chapters", index: 0 },
    ],
    [
      "a chapter whose reviewed flag is a text",
      (w) => (w.chapters[0].reviewed = "yes" as never),
      { kind: "record", list: "chapters", index: 0 },
    ],
    [
      "a paragraph holding null",
      (w) => w.chapters[0].content.content!.push(null as never),
      { kind: "record", list: "chapters", index: 0 },
    ],
    [
      "a text node whose text is a number",
      (w) => w.chapters[0].content.content!.push({ type: "paragraph", content: [{ type: "text", text: 5 as never }] }),
      { kind: "record", list: "chapters", index: 0 },
    ],
    [
      "marks that are a text",
      (w) =>
        w.chapters[0].content.content!.push({
          type: "paragraph",
          content: [{ type: "text", text: "a", marks: "bold" as never }],
        }),
      { kind: "record", list: "chapters", index: 0 },
    ],
    [
      "a document nested past the depth the interface can walk",
      (w) => w.chapters[0].content.content!.push(nested(maxDocDepth)),
      { kind: "record", list: "chapters", index: 0 },
    ],
    ["a tag without a name", (w) => w.tags.push({ id: "t-1" } as never), { kind: "record", list: "tags", index: 1 }],
    ["a synopsis that is a number", (w) => (w.description = 5 as never), { kind: "member", member: "description" }],
    [
      "keywords that are a text",
      (w) => (w.metadata = { keywords: "a,b" as never }),
      { kind: "member", member: "metadata" },
    ],
    [
      "a cover without its layers",
      (w) => (w.cover = { background: { kind: "color", color: "red" } } as never),
      { kind: "member", member: "cover" },
    ],
    [
      "a cover layer whose text is a number",
      (w) => (w.cover = { background: { kind: "color", color: "red" }, texts: [{ id: "custom", text: 5 }] } as never),
      { kind: "member", member: "cover" },
    ],
    ["publish settings that are a text", (w) => (w.publish = "x" as never), { kind: "member", member: "publish" }],
    [
      "daily words that are null",
      (w) => (w.writingStats = { dailyWords: null as never, lastKnownTotal: 0 }),
      { kind: "member", member: "writingStats" },
    ],
    [
      "snapshots that are a text",
      (w) => (w.versionSnapshots = "x" as never),
      { kind: "member", member: "versionSnapshots" },
    ],
    [
      "an excerpt that is null",
      (w) => (w.sharedExcerpts = [null as never]),
      { kind: "member", member: "sharedExcerpts" },
    ],
  ])("refuses %s, naming the part that is damaged", async (_, damage, problem) => {
    expect((await refusal(read, damaged(damage))).problem).toEqual(problem);
  });

  it("refuses a member nested deeper than any document, whose indented text would be too large to write", async () => {
    const levels = maxJsonDepth;
    const deep = damaged(() => {}).replace(
      '"kestrel":{',
      `"kestrel":{"extra":${"[".repeat(levels)}${"]".repeat(levels)},`,
    );
    expect((await refusal(read, deep)).problem).toEqual({ kind: "notJson" });
    const within = damaged(() => {}).replace(
      '"kestrel":{',
      `"kestrel":{"extra":${"[".repeat(levels - 1)}${"]".repeat(levels - 1)},`,
    );
    expect((await read(within)).kestrel.name).toBe("Saga");
  });

  it("takes records with their optional members absent, relations to missing entries and unknown keys", async () => {
    const text = damaged((w) => {
      w.chapters[0].content.content!.push(nested(maxDocDepth - 1));
      w.entities[0].relations = [{ id: "r-1", targetEntityId: "e-gone", label: "amiga" }];
      w.metadata = { seriesIndex: null as never, keywords: ["a"], contributors: [{ name: "Bo", role: "author" }] };
      w.writingStats = { dailyWords: { "2024-05-01": 3 }, lastKnownTotal: 3 };
    }).replace('"name":"Ana"', '"__proto__":{"polluted":true},"name":"Ana"');
    const world = (await read(text)).kestrel;
    expect(world.entities[0].relations[0].targetEntityId).toBe("e-gone");
    expect(Object.hasOwn(world.entities[0], "__proto__")).toBe(true);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("gives the lists, texts and flags a file leaves out their empty values, as files written before them leave them out", async () => {
    const text = damaged((w) => {
      const e = w.entities[0] as Partial<Damaged["entities"][0]>;
      for (const key of ["aliases", "summary", "tags", "customFields", "relations"] as const) delete e[key];
      delete (w.chapters[0] as Partial<Damaged["chapters"][0]>).tags;
      delete (w as Partial<Damaged>).tags;
      w.chapters[0].reviewed = undefined;
    });
    const world = (await read(text)).kestrel;
    const { aliases, summary, tags, customFields, relations } = world.entities[0];
    expect({ aliases, summary, tags, customFields, relations }).toEqual({
      aliases: [],
      summary: "",
      tags: [],
      customFields: [],
      relations: [],
    });
    expect(world.chapters[0].tags).toEqual([]);
    expect(world.chapters[0].reviewed).toBeUndefined();
    expect(world.tags).toEqual([]);
    expect(JSON.parse(serializeWorldFile(world)).kestrel.chapters[0].tags).toEqual([]);
  });

  it.each([
    [
      "en",
      "{ oops",
      "the file is damaged or is not a Kestrelon world: its text is not in the form worlds are saved in.",
    ],
    [
      "pt",
      "{ oops",
      "o arquivo está danificado ou não é um mundo do Kestrelon: o texto dele não está no formato em que os mundos são salvos.",
    ],
    [
      "en",
      fileText({}),
      "the file does not say which version of the format it was saved in, so it is not a Kestrelon world.",
    ],
    [
      "en",
      fileText({ schemaVersion: 2 }),
      "the file is in version 2 of the format, which this version of Kestrelon cannot read.",
    ],
    [
      "pt",
      fileText({ schemaVersion: 2 }),
      "o arquivo está na versão 2 do formato, que esta versão do Kestrelon não sabe ler.",
    ],
    ["en", fileText({ schemaVersion: 1 }, null), "the file holds no world."],
    [
      "en",
      fileText({ schemaVersion: 1 }, { entities: {} as [] }),
      "the world in the file is damaged: its list of entries is missing or unreadable.",
    ],
    [
      "pt",
      fileText({ schemaVersion: 1 }, { entities: {} as [] }),
      "o mundo do arquivo está danificado: a lista de entidades está ausente ou ilegível.",
    ],
    [
      "en",
      fileText({ schemaVersion: 1 }, { createdAt: undefined }),
      "the world in the file is damaged: its creation date is missing or unreadable.",
    ],
    [
      "en",
      damaged((w) => w.chapters.push({ ...w.chapters[0], id: "c-2", title: 5 as never })),
      "the world in the file is damaged: its chapter number 2 is unreadable.",
    ],
    [
      "pt",
      damaged((w) => w.chapters.push({ ...w.chapters[0], id: "c-2", title: 5 as never })),
      "o mundo do arquivo está danificado: o capítulo nº 2 está ilegível.",
    ],
    [
      "en",
      damaged((w) => w.entities.push({ ...w.entities[0] })),
      "the world in the file is damaged: two of its entries have the same identifier.",
    ],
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
    await expect(readWorldFile(host, "/w/a.kestrel")).rejects.toEqual(
      new HostError("plugin:fs|read_text_file", "forbidden path: /w/a.kestrel"),
    );
    await expect(readWorldFile(host, "/w/none.kestrel")).rejects.toMatchObject({
      command: "plugin:fs|read_text_file",
      text: expect.stringMatching(/^failed to open file at path: \/w\/none\.kestrel/),
    });
  });
});
