import { beforeEach, describe, expect, it } from "vitest";
import { i18nStore } from "../i18n";
import { freshPage, openWorld } from "../testing/page";
import { kestrelStore, type Entity, type Tag } from "../store";
import {
  addCustomField,
  addRelation,
  relationTargetMatches,
  removeCustomField,
  removeRelation,
  setRelationLabel,
  toggleCustomFieldPrivate,
  updateCustomField,
} from "./entityPage";
import { addEntityTag, removeEntityTag, tagSuggestions } from "./tags";

let cat: string;
beforeEach(() => {
  freshPage();
  kestrelStore.getState().newKestrel("Mundo");
  cat = openWorld().categories[0].id;
});

const add = (name: string) => kestrelStore.getState().addEntity(cat, name);
const get = (id: string) => openWorld().entities.find((e) => e.id === id)!;

describe("tag suggestions", () => {
  const tags: Tag[] = ["Magia", "Trage\u0301dia", "ag1", "ag2", "AG3", "ag4", "ag5", " ag6 "].map((name, i) => ({ id: `t${i}`, name }));
  it.each([
    ["a blank query", "   ", [], []],
    ["a substring anywhere, ignoring case, first six in order", " AG ", [], ["t0", "t1", "t2", "t3", "t4", "t5"]],
    ["the item's own tags left out", "ag", ["t0", "t2"], ["t1", "t3", "t4", "t5", "t6", "t7"]],
    ["only tags the item has", "magia", ["t0"], []],
    ["names are not trimmed", "ag6 ", [], ["t7"]],
    ["one normal form: a composed query finds a decomposed name", "TRAGÉ", [], ["t1"]],
  ])("%s", (_, query, selected, expected) => {
    expect(tagSuggestions(tags, query, selected).map((t) => t.id)).toEqual(expected);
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

describe("relationships", () => {
  it("writes one relation on each entry with the trimmed label and ids of their own", () => {
    const a = add("Ana");
    const b = add("Bia");
    expect(addRelation(a.id, b.id, "  filho de ")).toBe(true);
    const [ra] = get(a.id).relations;
    const [rb] = get(b.id).relations;
    expect([ra.targetEntityId, ra.label, rb.targetEntityId, rb.label]).toEqual([b.id, "filho de", a.id, "filho de"]);
    expect(ra.id).not.toBe(rb.id);
    // Each side is edited and removed on its own.
    setRelationLabel(a.id, ra.id, "mãe de");
    expect(get(b.id).relations[0].label).toBe("filho de");
    removeRelation(a.id, ra.id);
    expect([get(a.id).relations.length, get(b.id).relations.length]).toEqual([0, 1]);
    // Adding again to the same entry gives a second relation.
    addRelation(a.id, b.id, "x");
    addRelation(a.id, b.id, "x");
    expect(get(a.id).relations).toHaveLength(2);
  });

  it.each([
    ["a blank label", "   ", "b"],
    ["no target", "filho", null],
    ["itself", "filho", "a"],
    ["a deleted target", "filho", "gone"],
  ])("adds nothing for %s", (_, label, target) => {
    const a = add("Ana");
    const b = add("Bia");
    const before = openWorld();
    const targetId = target === "a" ? a.id : target === "b" ? b.id : target;
    expect(addRelation(a.id, targetId, label)).toBe(false);
    expect(openWorld()).toBe(before);
  });

  it("offers other entries whose name holds the query, six at most, names only", () => {
    const names = ["Ana", "Banana", "Joana", "Juliana", "Mariana", "Ivana", "Luana", "Diana", "Zé"];
    const others: Entity[] = names.map((n) => add(n));
    others[8] = { ...others[8], aliases: ["ana"] };
    expect(relationTargetMatches(others, " AN ").map((e) => e.name)).toEqual(names.slice(0, 6));
    expect(relationTargetMatches(others, "na").map((e) => e.name)[0]).toBe("Ana");
    expect(relationTargetMatches(others, "  ")).toEqual([]);
    expect(relationTargetMatches(others, "ZE\u0301").map((e) => e.name)).toEqual(["Zé"]);
  });
});

describe("custom fields", () => {
  it("adds, edits by position, toggles privacy and removes", () => {
    const a = add("Ana");
    addCustomField(a.id);
    i18nStore.getState().setLocale("en");
    addCustomField(a.id);
    expect(get(a.id).customFields).toEqual([
      { label: "Campo", value: "" },
      { label: "Field", value: "" },
    ]);
    updateCustomField(a.id, 1, { value: "azul" });
    updateCustomField(a.id, 0, { label: "" });
    toggleCustomFieldPrivate(a.id, 1);
    expect(get(a.id).customFields[1]).toEqual({ label: "Field", value: "azul", private: true });
    toggleCustomFieldPrivate(a.id, 1);
    expect(get(a.id).customFields[1].private).toBe(false);
    removeCustomField(a.id, 0);
    expect(get(a.id).customFields).toEqual([{ label: "Field", value: "azul", private: false }]);
  });
});
