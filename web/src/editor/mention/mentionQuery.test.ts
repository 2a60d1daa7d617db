import { describe, expect, it } from "vitest";
import type { Entity } from "../../store";
import { mentionCandidates, parseMentionQuery } from "./mentionQuery";

describe("parseMentionQuery", () => {
  it.each([
    ["", null, ""],
    ["Ivo", null, "Ivo"],
    ["  o rei ", null, "  o rei "],
    ["o rei::Iv", "o rei", "Iv"],
    [" o rei ::Iv", "o rei", "Iv"],
    ["Ivo::", "Ivo", "Ivo"],
    ["Ivo::   ", "Ivo", "Ivo"],
    ["Ivo:: x", "Ivo", " x"],
    ["::Iv", null, "Iv"],
    ["  ::Iv", null, "Iv"],
    ["::", null, ""],
    ["a::b::c", "a", "b::c"],
    ["a:b", null, "a:b"],
    ["Ivo]]", null, "Ivo]]"],
  ])("%j gives label %j and search %j", (query, label, search) => {
    expect(parseMentionQuery(query)).toEqual({ label, search });
  });
});

const entity = (name: string, aliases: string[] = []): Entity => ({
  id: name,
  categoryId: "c",
  name,
  aliases,
  summary: "",
  tags: [],
  customFields: [],
  relations: [],
  createdAt: "",
  updatedAt: "",
});

describe("mentionCandidates", () => {
  const world = [
    entity("Ana Lima"),
    entity("Rei Ivo", ["o rei", "Ivo I"]),
    entity("Lisboa"),
    entity("Ávila"),
    entity("avenida"),
    entity("Ivone"),
    entity("Cafe\u0301 Lume", ["ΟΔΟΣ"]),
  ];
  const all = world.map((e) => e.name);
  const portuguese = [
    entity("Árvore-Mãe", ["a Mãe"]),
    entity("Conceição"),
    entity("Açaí"),
    entity("São Jorge da Mata"),
    entity("Arvoredo Seco"),
    entity("Acai"),
  ];
  const accented = [...Array.from({ length: 8 }, (_, i) => entity(`Será ${i}`)), entity("Sera")];
  const many = Array.from({ length: 12 }, (_, i) => entity(`Casa ${i}`));

  it.each([
    ["every entity for a blank search", world, "", all],
    ["every entity for spaces", world, "   ", all],
    ["name or alias, any case, stored order", world, "IV", ["Rei Ivo", "Ivone"]],
    ["an alias alone", world, "o rei", ["Rei Ivo"]],
    ["two words as one substring", world, "na li", ["Ana Lima"]],
    ["words apart do not match", world, "ana lima x", []],
    ["the search is trimmed", world, "  lis ", ["Lisboa"]],
    ["accents need not be typed", world, "avi", ["Ávila"]],
    ["the accents typed first, then stored order", world, "ávi", ["Ávila"]],
    ["a search without accents ranks a name without them first", portuguese, "arvore", ["Arvoredo Seco", "Árvore-Mãe"]],
    ["a search with accents ranks a name with them first", portuguese, "árvore", ["Árvore-Mãe", "Arvoredo Seco"]],
    ["a cedilla and a tilde", portuguese, "conceicao", ["Conceição"]],
    ["an alias without accents", portuguese, "mae", ["Árvore-Mãe"]],
    ["several words", portuguese, "sao jorge", ["São Jorge da Mata"]],
    ["accents in the search find a name without them", portuguese, "açaí", ["Açaí", "Acai"]],
    [
      "the first 8, those with the accents typed first",
      accented,
      "sera",
      [...accented.slice(8), ...accented.slice(0, 7)].map((e) => e.name),
    ],
    ["a composed search finds a decomposed name", world, "CAFÉ", ["Cafe\u0301 Lume"]],
    ["a decomposed search finds a composed name", world, "a\u0301vila", ["Ávila"]],
    ["case folds beyond ASCII", world, "οδος", ["Cafe\u0301 Lume"]],
    ["brackets match nothing", world, "Ivo]]", []],
    ["the first 8 in stored order", many, "casa", many.slice(0, 8).map((e) => e.name)],
    ["the first 8 of a blank search", many, "", many.slice(0, 8).map((e) => e.name)],
    ["no entities", [], "a", []],
  ])("%s", (_, entities, search, names) => {
    expect(mentionCandidates(entities, search).map((e) => e.name)).toEqual(names);
  });

  it("sees a renamed entity in a new list", () => {
    const before = [entity("Ana")];
    expect(mentionCandidates(before, "bia")).toEqual([]);
    const after = [{ ...before[0], name: "Bia" }];
    expect(mentionCandidates(after, "bia").map((e) => e.name)).toEqual(["Bia"]);
  });
});
