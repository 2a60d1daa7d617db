import { describe, expect, it } from "vitest";
import type { SharedExcerpt } from "../store/records";
import { cardContentFromExcerpt, cutCardText, excerptDisplayText, milestoneCardContent } from "./shareContent";
import { buildWorld, entityId } from "./testWorld";

const excerpt = (fields: Partial<SharedExcerpt>): SharedExcerpt => ({
  id: "x",
  text: "Texto",
  kind: "quote",
  shareCount: 1,
  firstSharedAt: "2024-05-01T10:00:00.000Z",
  lastSharedAt: "2024-05-01T10:00:00.000Z",
  ...fields,
});

describe("cutCardText", () => {
  const spaced = (at: number, length: number) => "a".repeat(at) + " " + "b".repeat(length - at - 1);
  it.each<[string, string, number, string]>([
    ["200 characters stay whole", "c".repeat(200), 200, "c".repeat(200)],
    ["white space collapses", " um\n\tdois   três \u00a0", 200, "um dois três"],
    ["cut at a space past 60 %", spaced(121, 250), 200, `${"a".repeat(121)}…`],
    ["a space at exactly 60 % cuts inside the word", spaced(120, 250), 200, `${"a".repeat(120)} ${"b".repeat(79)}…`],
    ["1200: the space at 721", spaced(721, 1300), 1200, `${"a".repeat(721)}…`],
    ["only white space", " \n ", 200, ""],
  ])("%s", (_name, text, max, expected) => {
    expect(cutCardText(text, max)).toBe(expected);
  });
});

describe("cards for the overview", () => {
  const world = buildWorld({
    name: "Saga",
    categories: ["Personagem"],
    entities: [{ name: "Ana", summary: "A viajante" }, { name: "Bo", category: -1 }],
  });

  it("puts a milestone's text, cut at 200, over the world's name", () => {
    expect(milestoneCardContent("Ana  atravessa\n3 capítulos.", world)).toEqual({ kind: "milestone", body: "Ana atravessa 3 capítulos.", attribution: "Saga" });
    expect(milestoneCardContent("x ".repeat(150), world).body).toHaveLength(200);
  });

  it.each<[string, Partial<SharedExcerpt>, object]>([
    [
      "an entry by id, rebuilt with its current name and category",
      { kind: "entity", text: "Old name", sourceId: entityId("Ana"), sourceTitle: "Personagem" },
      { kind: "entity", eyebrow: "Personagem", body: "Ana", attribution: "A viajante", categoryColor: "oklch(58% .13 0)", sourceId: entityId("Ana") },
    ],
    [
      "an entry by name when there is no id; a missing category leaves eyebrow and colour out",
      { kind: "entity", text: "Bo" },
      { kind: "entity", body: "Bo", attribution: "Saga", sourceId: entityId("Bo") },
    ],
    ["a deleted entry", { kind: "entity", text: "Ana", sourceId: "e-gone" }, { kind: "entity", body: "Ana", attribution: "Saga" }],
    ["a milestone", { kind: "milestone", text: "Um fato." }, { kind: "milestone", body: "Um fato.", attribution: "Saga" }],
    ["a quote keeps the attribution it was saved with", { kind: "quote", text: "Era uma vez", sourceTitle: "Velha · Cap 1" }, {
      kind: "quote",
      body: "Era uma vez",
      attribution: "Velha · Cap 1",
    }],
    ["a quote without source title", { kind: "quote", text: "Era" }, { kind: "quote", body: "Era", attribution: "Saga" }],
    ["an unknown kind is a quote", { kind: "poem" as "quote", text: "Era" }, { kind: "quote", body: "Era", attribution: "Saga" }],
  ])("rebuilds %s", (_name, fields, expected) => {
    expect(cardContentFromExcerpt(excerpt(fields), world)).toEqual(expected);
  });

  it.each<[Partial<SharedExcerpt>, string]>([
    [{ kind: "entity", text: "Ana", sourceTitle: "Personagem" }, "Personagem · Ana"],
    [{ kind: "entity", text: "Ana" }, "Ana"],
    [{ kind: "milestone", text: "Um fato." }, "Um fato."],
    [{ kind: "quote", text: "Era uma vez" }, "“Era uma vez”"],
  ])("lists %o as %s", (fields, expected) => {
    expect(excerptDisplayText(excerpt(fields))).toBe(expected);
  });
});
