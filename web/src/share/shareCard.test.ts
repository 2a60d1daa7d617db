import { describe, expect, it } from "vitest";
import type { Entity, SharedExcerpt, World } from "../store";
import { splitCharacters, wideCharacters } from "../testing/text";
import { buildWorld, entityId, type WorldSpec } from "../testing/world";
import {
  cardAccent,
  cardContentFromExcerpt,
  cutCardText,
  entityCardContent,
  excerptDisplayText,
  milestoneCardContent,
  quoteCardContent,
  shareRecord,
  shareThemeById,
  shareThemes,
} from "./shareCard";

const t0 = "2024-05-01T09:00:00.000Z";
const accent = "oklch(58% .13 150)";
const world = (spec: WorldSpec = {}): World =>
  buildWorld({ categories: [{ name: "Personagem", color: accent }], entities: ["Ana Lima"], ...spec });
const ana = entityId("Ana Lima");
/** Ana Lima, the one entry of `world()`, changed by `over`. */
const entity = (over: Partial<Entity> = {}): Entity => ({ ...world().entities[0], ...over });
const excerpt = (over: Partial<SharedExcerpt>): SharedExcerpt => ({
  id: "x",
  text: "Ana Lima",
  kind: "entity",
  shareCount: 1,
  firstSharedAt: t0,
  lastSharedAt: t0,
  ...over,
});

/** A text of `length` characters whose only spaces stand at the given indexes. */
function spaced(length: number, spaces: number[]): string {
  const chars = Array.from({ length }, () => "a");
  for (const i of spaces) chars[i] = " ";
  return chars.join("");
}

describe("cutCardText", () => {
  it.each([
    ["1200 characters stay whole", spaced(1200, [600]), 1200, spaced(1200, [600])],
    ["white space collapses", " a\n\tb  \u00a0c\ufeff ", 1200, "a b c"],
    ["white space only", " \n\t ", 1200, ""],
    ["a space at 721 cuts there", spaced(1300, [100, 721]), 1200, spaced(721, [100]) + "…"],
    ["a space at 720 keeps 1200", spaced(1300, [100, 720]), 1200, spaced(1200, [100, 720]) + "…"],
    ["at 160, a space past 96", spaced(400, [97, 200]), 160, spaced(97, []) + "…"],
    ["at 160, a space at 96", spaced(400, [96, 200]), 160, spaced(160, [96]) + "…"],
    ["at 200, a space past 120", spaced(250, [121]), 200, spaced(121, []) + "…"],
  ])("%s", (_, text, max, expected) => {
    expect(cutCardText(text, max)).toBe(expected);
  });

  it.each(wideCharacters)("never ends in part of %s", (wide) => {
    // Wide characters without a space to cut at, the limit at every offset inside one.
    for (let shift = 0; shift < wide.length; shift++) {
      const text = "a".repeat(shift) + wide.repeat(700);
      for (const max of [160, 200, 1200]) {
        const cut = cutCardText(text, max);
        expect(cut.endsWith("…") && cut.length <= max + 1).toBe(true);
        expect(splitCharacters(cut.slice(0, -1), text)).toEqual([]);
      }
    }
  });
});

describe("card builders", () => {
  it.each([
    ["world and chapter", world(), "Capítulo 1", "Saga · Capítulo 1"],
    ["empty chapter title", world(), "", "Saga"],
    ["no chapter title", world(), undefined, "Saga"],
    ["unnamed world, untitled chapter", world({ name: "" }), "", ""],
  ])("quote attribution: %s", (_, w, title, attribution) => {
    expect(quoteCardContent(" um\n trecho ", w, title)).toEqual({ kind: "quote", body: "um trecho", attribution });
  });

  it("makes an entry card with its category, summary or world name", () => {
    const w = world();
    expect(entityCardContent(entity({ summary: "A viajante" }), w)).toEqual({
      kind: "entity",
      eyebrow: "Personagem",
      body: "Ana Lima",
      attribution: "A viajante",
      categoryColor: accent,
      sourceId: ana,
    });
    expect(entityCardContent(entity(), w).attribution).toBe("Saga");
    // A summary of white space is not empty: the card has no attribution.
    expect(entityCardContent(entity({ summary: "   " }), w).attribution).toBe("");
    const long = entityCardContent(entity({ name: "N".repeat(300), summary: spaced(400, [100]) }), w);
    expect([long.body.length, long.attribution]).toEqual([300, "a".repeat(100) + "…"]);
    const orphan = entityCardContent(entity({ categoryId: "gone" }), w);
    expect(orphan).toEqual({ kind: "entity", body: "Ana Lima", attribution: "Saga", sourceId: ana });
    expect(cardAccent(orphan, shareThemeById("categoria"))).toBe("#8a5a3a");
  });

  it("takes the category's colour as accent only under the category theme", () => {
    const card = entityCardContent(entity(), world());
    expect(shareThemes.map((th) => cardAccent(card, th))).toEqual(["#8a5a3a", "#c98a54", "#8fa8d8", accent]);
    expect(cardAccent(quoteCardContent("x", world()), shareThemeById("categoria"))).toBe("#8a5a3a");
    expect(shareThemeById("nenhum").id).toBe("pergaminho");
  });

  it("cuts a milestone at 200", () => {
    expect(milestoneCardContent(spaced(250, [121]), world())).toEqual({
      kind: "milestone",
      body: "a".repeat(121) + "…",
      attribution: "Saga",
    });
  });
});

describe("stored excerpts", () => {
  // "e1" was Ana Lima before she was renamed; "e2" took her old name.
  const w = world({
    entities: [
      { id: "e1", name: "Ana Souza", summary: "Nova" },
      { id: "e2", name: "Ana Lima" },
    ],
  });

  it.each([
    [
      "an entry by id gets its current name",
      excerpt({ sourceId: "e1" }),
      { body: "Ana Souza", attribution: "Nova", sourceId: "e1" },
    ],
    ["an entry without id is found by its name", excerpt({}), { body: "Ana Lima", sourceId: "e2" }],
    [
      "a deleted entry is a plain card",
      excerpt({ sourceId: "gone" }),
      { kind: "entity", body: "Ana Lima", attribution: "Saga" },
    ],
    [
      "a milestone",
      excerpt({ kind: "milestone", text: "10 capítulos", sourceTitle: "Velha" }),
      { kind: "milestone", body: "10 capítulos", attribution: "Saga" },
    ],
    [
      "a quote keeps its attribution",
      excerpt({ kind: "quote", text: "o mar", sourceTitle: "Saga · Cap" }),
      { kind: "quote", body: "o mar", attribution: "Saga · Cap" },
    ],
    [
      "a quote without one gets the world's name",
      excerpt({ kind: "quote", text: "o mar" }),
      { kind: "quote", body: "o mar", attribution: "Saga" },
    ],
    [
      "an unknown kind is a quote",
      excerpt({ kind: "poema" as "quote", text: "o mar" }),
      { kind: "quote", body: "o mar", attribution: "Saga" },
    ],
  ])("%s", (_, x, expected) => {
    const card = cardContentFromExcerpt(x, w);
    expect(card).toMatchObject(expected);
    if (!("sourceId" in expected)) expect(card.sourceId).toBeUndefined();
  });

  it.each([
    [excerpt({ sourceTitle: "Personagem" }), "Personagem · Ana Lima"],
    [excerpt({}), "Ana Lima"],
    [excerpt({ kind: "milestone", text: "Marco" }), "Marco"],
    [excerpt({ kind: "quote", text: "o mar" }), "“o mar”"],
  ])("lists %j as %s", (x, expected) => {
    expect(excerptDisplayText(x)).toBe(expected);
  });

  it("records what a saved card leaves: the eyebrow of an entry, else the attribution", () => {
    const card = entityCardContent(entity(), world());
    expect(shareRecord(card)).toEqual({ text: "Ana Lima", kind: "entity", sourceId: ana, sourceTitle: "Personagem" });
    expect(shareRecord(quoteCardContent("o mar", world(), "Cap"))).toEqual({
      text: "o mar",
      kind: "quote",
      sourceId: undefined,
      sourceTitle: "Saga · Cap",
    });
    // Shared again, a quote carries the same attribution.
    const again = cardContentFromExcerpt(
      excerpt({ kind: "quote", text: "o mar", sourceTitle: "Saga · Cap" }),
      world({ name: "Outro" }),
    );
    expect(shareRecord(again).sourceTitle).toBe("Saga · Cap");
  });
});
