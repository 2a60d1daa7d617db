import { beforeEach, describe, expect, it } from "vitest";
import { i18nStore } from "../../i18n";
import { freshEntryWorld, openWorld } from "../../testing/page";
import type { Entity } from "../../store";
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

let add: (name: string) => Entity;
let get: (id: string) => Entity;
beforeEach(() => {
  ({ add, get } = freshEntryWorld());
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

  it.each([
    ["a name with accents for a search without", "conceicao", ["Conceição"]],
    ["the accents typed first", "sao", ["Sao Paulo", "São Jorge da Mata"]],
    ["a search with accents finds a name without", "são paulo", ["Sao Paulo"]],
  ])("offers %s", (_, query, expected) => {
    const others = ["Conceição", "São Jorge da Mata", "Sao Paulo"].map((n) => add(n));
    expect(relationTargetMatches(others, query).map((e) => e.name)).toEqual(expected);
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
