import { beforeEach, describe, expect, it } from "vitest";
import { freshEntryWorld, openWorld } from "../../testing/page";
import { kestrelStore, type Entity, type Tag } from "../../store";
import { addEntityTag, removeEntityTag, tagSuggestions } from "./tags";

let add: (name: string) => Entity;
let get: (id: string) => Entity;
beforeEach(() => {
  ({ add, get } = freshEntryWorld());
});

describe("tag suggestions", () => {
  const tags: Tag[] = ["Magia", "Trage\u0301dia", "ag1", "ag2", "AG3", "ag4", "ag5", " ag6 "].map((name, i) => ({
    id: `t${i}`,
    name,
  }));
  it.each([
    ["a blank query", "   ", [], []],
    ["a substring anywhere, ignoring case, first six in order", " AG ", [], ["t0", "t1", "t2", "t3", "t4", "t5"]],
    ["the item's own tags left out", "ag", ["t0", "t2"], ["t1", "t3", "t4", "t5", "t6", "t7"]],
    ["only tags the item has", "magia", ["t0"], []],
    ["names are not trimmed", "ag6 ", [], ["t7"]],
    ["one normal form: a composed query finds a decomposed name", "TRAGÉ", [], ["t1"]],
    ["a name with accents for a query without", "tragedia", [], ["t1"]],
  ])("%s", (_, query, selected, expected) => {
    expect(tagSuggestions(tags, query, selected).map((t) => t.id)).toEqual(expected);
  });

  it("offers the tag with the accents typed first, and a typed name still makes its own tag", () => {
    const familyTags: Tag[] = ["família", "Familia Real", "famílias"].map((name, i) => ({ id: `f${i}`, name }));
    expect(tagSuggestions(familyTags, "familia", []).map((t) => t.name)).toEqual([
      "Familia Real",
      "família",
      "famílias",
    ]);
    expect(tagSuggestions(familyTags, "FAMÍLIA", []).map((t) => t.name)).toEqual([
      "família",
      "famílias",
      "Familia Real",
    ]);
    const ana = add("Ana");
    addEntityTag(ana.id, "família");
    addEntityTag(ana.id, "Familia");
    // Only case makes two names the same tag; the suggestion is what finds the other.
    expect(openWorld().tags.map((t) => t.name)).toEqual(["família", "Familia"]);
  });

  it("adds an existing tag whatever its case, once, and a new one at the end", () => {
    const ana = add("Ana");
    const magia = kestrelStore.getState().ensureTag("magia");
    addEntityTag(ana.id, "Magia");
    addEntityTag(ana.id, "MAGIA");
    addEntityTag(ana.id, "Guerra");
    // The same tag, typed composed or decomposed.
    addEntityTag(ana.id, "Café");
    addEntityTag(ana.id, "CAFE\u0301");
    const world = openWorld();
    expect(world.tags.map((t) => t.name)).toEqual(["magia", "Guerra", "Café"]);
    expect(get(ana.id).tags).toEqual([magia.id, world.tags[1].id, world.tags[2].id]);
    removeEntityTag(ana.id, magia.id);
    expect(get(ana.id).tags).toEqual([world.tags[1].id, world.tags[2].id]);
    expect(openWorld().tags).toHaveLength(3);
  });
});
