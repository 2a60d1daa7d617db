import { beforeEach, describe, expect, it } from "vitest";
import { kestrelStore } from "./kestrelStore";
import type { World } from "./records";
import { freshPage, openWorld, worldFileText as fileText } from "../testing/page";
import { parseWorldFile, serializeWorldFile } from "./worldFormat";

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

describe("parseWorldFile", () => {
  it.each([
    ["a schemaVersion written as text", fileText({ schemaVersion: "1" }), "Versão de arquivo não suportada: 1"],
    ["no schemaVersion", fileText({}), "Versão de arquivo não suportada: undefined"],
    ["a later schemaVersion", fileText({ schemaVersion: 2 }), "Versão de arquivo não suportada: 2"],
    ["a top level that is not an object", "null", "Versão de arquivo não suportada: undefined"],
    ["text that is not JSON", "{ oops", /JSON/],
    // A world that would crash the interface is refused before it is taken.
    ["no world", fileText({ schemaVersion: 1 }, null), "Arquivo sem um mundo válido (kestrel)"],
    ["a world that is a list", JSON.stringify({ schemaVersion: 1, kestrel: [] }), "Arquivo sem um mundo válido (kestrel)"],
    ["chapters that are not a list", fileText({ schemaVersion: 1 }, { chapters: {} as [] }), "Mundo inválido: kestrel.chapters não é uma lista"],
    ["no tags", fileText({ schemaVersion: 1 }, { tags: undefined }), "Mundo inválido: kestrel.tags não é uma lista"],
    ["a numeric id", fileText({ schemaVersion: 1 }, { id: 5 as unknown as string }), "Mundo inválido: kestrel.id não é um texto"],
    ["no updatedAt", fileText({ schemaVersion: 1 }, { updatedAt: undefined }), "Mundo inválido: kestrel.updatedAt não é um texto"],
  ])("refuses %s", (_, input, message) => {
    expect(() => parseWorldFile(input)).toThrow(message);
  });

  it("reads a file with a byte-order mark and keeps unknown members", () => {
    const file = parseWorldFile("\uFEFF" + fileText({ schemaVersion: 1, extra: true }, { future: [1] } as Partial<World>));
    expect(file.kestrel.name).toBe("Saga");
    expect((file.kestrel as unknown as { future: number[] }).future).toEqual([1]);
  });
});
