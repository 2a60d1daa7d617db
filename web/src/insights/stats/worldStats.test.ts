import { describe, expect, it } from "vitest";
import { messageTables } from "../../i18n";
import { buildMentionIndex } from "../../store/mentions";
import type { World } from "../../store/records";
import { buildSuggestions, computeWorldStats, mentionFigures } from "./worldStats";
import { buildWorld, chapterId, entityId, words, type WorldSpec } from "../../testing/world";

const en = messageTables.en;
const pt = messageTables.pt;

/** `n` chapters, each mentioning every one of `names` once. */
const chaptersMentioning = (names: string[], n: number, prefix = "ch") =>
  Array.from({ length: n }, (_, i) => ({
    title: `${prefix}${i}`,
    paragraphs: [names.map((x) => `[[${x}]]`).join(" ") + " and more"],
  }));

describe("computeWorldStats", () => {
  it("counts chapter words with mention names, sorts by order stably and maps every entry", () => {
    const world = buildWorld({
      entities: ["Ana Lima", "Bo", "Cy"],
      chapters: [
        { title: "Two", order: 1, paragraphs: ["[[Ana Lima]] and [[Ana Lima]] went", "then [[Bo]]"] },
        { title: "", order: 0, paragraphs: ["one two three"] },
        { title: "Also one", order: 1, paragraphs: [] },
        { title: "Gone", order: 2, paragraphs: ["[[Nobody]] left"] },
      ],
      // Bo's own description mentions Bo and Ana; descriptions count, but not as chapters.
    });
    world.entities[1].content = {
      type: "doc",
      content: [{ type: "paragraph", content: [{ type: "entityMention", attrs: { entityId: "e-Bo", label: null } }] }],
    };
    const stats = computeWorldStats(world);
    expect(stats.chapters).toEqual([
      { id: chapterId(""), title: "(sem título)", words: 3 },
      { id: chapterId("Two"), title: "Two", words: 8 },
      { id: chapterId("Also one"), title: "Also one", words: 0 },
      { id: chapterId("Gone"), title: "Gone", words: 3 },
    ]);
    expect(stats.totalWords).toBe(14);
    expect([...stats.mentionCountByEntity]).toEqual([
      [entityId("Ana Lima"), 1],
      [entityId("Bo"), 2],
      [entityId("Cy"), 0],
    ]);
    expect([...stats.chapterMentionsByEntity].map(([id, set]) => [id, [...set]])).toEqual([
      [entityId("Ana Lima"), [chapterId("Two")]],
      [entityId("Bo"), [chapterId("Two")]],
      [entityId("Cy"), []],
    ]);
  });
});

describe("mentionFigures", () => {
  /** The figures as the whole mention index gives them, worked out anew. */
  const fromIndex = (world: World) => {
    const index = buildMentionIndex(world);
    return world.entities.map((e) => {
      const links = index.get(e.id) ?? [];
      return [e.id, links.length, [...new Set(links.filter((l) => l.sourceType === "chapter").map((l) => l.sourceId))]];
    });
  };
  const figures = (world: World) => {
    const f = mentionFigures(world);
    return world.entities.map((e) => [
      e.id,
      f.mentionCountByEntity.get(e.id),
      [...f.chapterMentionsByEntity.get(e.id)!],
    ]);
  };

  it("agree with the mention index after edits that keep the untouched blocks, as the editor's do", () => {
    let world = buildWorld({
      entities: ["Ana", "Bo", "Cy"],
      chapters: [
        { title: "One", paragraphs: ["[[Ana]] and [[Bo]]", "[[Ana]] [[Ana]]", "none"] },
        { title: "Two", paragraphs: ["[[Cy]]"] },
      ],
    });
    expect(figures(world)).toEqual(fromIndex(world));
    const [one, two] = world.chapters;
    const blocks = one.content.content!;
    const edits: ((w: World) => World)[] = [
      // The first block now mentions Cy instead of Bo; the others stay the same objects.
      (w) => ({
        ...w,
        chapters: [
          { ...one, content: { ...one.content, content: [two.content.content![0], ...blocks.slice(1)] } },
          two,
        ],
      }),
      // A block dropped, one moved.
      (w) => ({
        ...w,
        chapters: [{ ...w.chapters[0], content: { ...one.content, content: [blocks[2], blocks[1]] } }, w.chapters[1]],
      }),
      // The entry list changed: Bo gone.
      (w) => ({ ...w, entities: w.entities.filter((e) => e.name !== "Bo") }),
    ];
    for (const edit of edits) {
      world = edit(world);
      expect(figures(world)).toEqual(fromIndex(world));
    }
  });
});

describe("buildSuggestions", () => {
  const ids = (spec: WorldSpec, messages = en) => buildSuggestions(buildWorld(spec), messages).map((s) => s.id);

  it.each<[string, WorldSpec, string[]]>([
    ["a new world", {}, ["share"]],
    ["one empty chapter", { chapters: ["Start"] }, [`write-${chapterId("Start")}`, "share"]],
    [
      "six undescribed entries in five chapters each: two describe items, first in stored order",
      { entities: ["A", "B", "C", "D", "E", "F"], chapters: chaptersMentioning(["A", "B", "C", "D", "E", "F"], 5) },
      [`describe-${entityId("A")}`, `describe-${entityId("B")}`, `relate-${entityId("A")}`, "cover"],
    ],
    [
      "an empty description document counts as described",
      { entities: [{ name: "A", description: [] }, "B"], chapters: chaptersMentioning(["A"], 4) },
      [`orphan-${entityId("B")}`, `relate-${entityId("A")}`, "cover"],
    ],
    [
      "a blank summary does not describe; a higher count sorts first",
      {
        entities: [{ name: "A", summary: "   " }, { name: "B", summary: "Quem" }, "C"],
        chapters: [...chaptersMentioning(["A", "B"], 3), ...chaptersMentioning(["C"], 4, "x")],
      },
      [`describe-${entityId("C")}`, `describe-${entityId("A")}`, `relate-${entityId("A")}`, "cover"],
    ],
    [
      "mentioned only in descriptions is not unmentioned, and can be the relate item",
      {
        entities: [
          { name: "A", description: ["[[A]] and [[B]]"] },
          { name: "B", relations: [["A", "x"]] },
        ],
      },
      [`relate-${entityId("A")}`, "share"],
    ],
    ["two unmentioned: one orphan item for the first", { entities: ["A", "B"] }, [`orphan-${entityId("A")}`, "share"]],
    ["three unmentioned: one orphans item", { entities: ["A", "B", "C"] }, ["orphans", "share"]],
    [
      "a single mentioned entry without relations: no relate",
      { entities: ["A"], chapters: chaptersMentioning(["A"], 1) },
      [`expand-${chapterId("ch0")}`, "share"],
    ],
    [
      "three chapters with words and no cover",
      {
        chapters: [
          { title: "a", paragraphs: ["x"] },
          { title: "b", paragraphs: ["x y"] },
          { title: "c", paragraphs: ["z"] },
        ],
      },
      ["cover", `expand-${chapterId("a")}`, "share"],
    ],
    [
      "a stored cover removes the item",
      {
        cover: true,
        chapters: [
          { title: "a", paragraphs: ["x"] },
          { title: "b", paragraphs: ["x"] },
          { title: "c", paragraphs: ["x"] },
        ],
      },
      [`expand-${chapterId("a")}`, "share"],
    ],
    [
      "four items before cover and write: both cut, no fill",
      {
        entities: ["A", "B", "C", "D"],
        chapters: [...chaptersMentioning(["A", "B", "C"], 3), "empty"],
      },
      [`describe-${entityId("A")}`, `describe-${entityId("B")}`, `orphan-${entityId("D")}`, `relate-${entityId("A")}`],
    ],
    [
      "two items before the fill: expand and share make four",
      {
        entities: ["A", "B"],
        chapters: [
          { title: "long", paragraphs: [`[[A]] ${words(9)}`] },
          { title: "short", paragraphs: [words(2)] },
        ],
      },
      [`orphan-${entityId("B")}`, `relate-${entityId("A")}`, `expand-${chapterId("short")}`, "share"],
    ],
    [
      "equal orders keep stored sequence: the first empty row in that sequence",
      {
        chapters: [
          { title: "b", order: 1 },
          { title: "a", order: 1 },
          { title: "z", order: 0, paragraphs: ["x"] },
        ],
      },
      [`write-${chapterId("b")}`, `expand-${chapterId("z")}`, "share"],
    ],
  ])("%s", (_name, spec, expected) => {
    expect(ids(spec)).toEqual(expected);
  });

  it("gives targets and finished texts in both languages", () => {
    const world = buildWorld({
      entities: ["Ana", "Bo", "Cy", "Di"],
      chapters: [...chaptersMentioning(["Ana"], 3), { title: "", paragraphs: [] }],
    });
    expect(buildSuggestions(world, en)).toEqual([
      {
        id: `describe-${entityId("Ana")}`,
        text: "Ana appears in 3 chapters and still has no description.",
        target: { type: "entity", id: entityId("Ana") },
      },
      {
        id: "orphans",
        text: "You have created 3 entries that no chapter mentions yet.",
        target: { type: "entity", id: entityId("Bo") },
      },
      {
        id: `relate-${entityId("Ana")}`,
        text: "Ana has no relationships with anything else yet.",
        target: { type: "entity", id: entityId("Ana") },
      },
      {
        id: "cover",
        text: "Your book has no cover yet — build one under Publish, with the title and your name.",
        target: { type: "book" },
      },
    ]);
    expect(buildSuggestions(world, pt).map((s) => s.text)).toEqual([
      "Ana aparece em 3 capítulos e ainda não tem descrição.",
      "Você criou 3 entidades que ainda não foram mencionadas em nenhum capítulo.",
      "Ana ainda não tem nenhuma relação com outras entidades.",
      "Seu livro ainda não tem capa — monte uma em Publicar, com o título e o seu nome.",
    ]);
    const small = buildWorld({
      entities: ["Ana", "Bo"],
      chapters: [
        { title: "", paragraphs: [] },
        { title: "Fim", paragraphs: ["[[Ana]] x"] },
      ],
    });
    expect(buildSuggestions(small, en)).toEqual([
      {
        id: `orphan-${entityId("Bo")}`,
        text: "Bo was created but does not appear in any chapter yet.",
        target: { type: "entity", id: entityId("Bo") },
      },
      {
        id: `relate-${entityId("Ana")}`,
        text: "Ana has no relationships with anything else yet.",
        target: { type: "entity", id: entityId("Ana") },
      },
      {
        id: `write-${chapterId("")}`,
        text: '"(sem título)" does not have a single word in it.',
        target: { type: "chapter", id: chapterId("") },
      },
    ]);
    expect(buildSuggestions(small, pt).map((s) => s.text)).toEqual([
      "Bo foi criada mas ainda não aparece em nenhum capítulo.",
      "Ana ainda não tem nenhuma relação com outras entidades.",
      '"(sem título)" está sem uma palavra sequer.',
    ]);
    const short = buildWorld({ chapters: [{ title: "Fim", paragraphs: ["x"] }] });
    expect(buildSuggestions(short, pt)).toEqual([
      {
        id: `expand-${chapterId("Fim")}`,
        text: '"Fim" é o seu capítulo mais curto — talvez peça mais algumas linhas.',
        target: { type: "chapter", id: chapterId("Fim") },
      },
      { id: "share", text: "Escolha um trecho de que você gosta e compartilhe como imagem." },
    ]);
    expect(buildSuggestions(short, en).map((s) => s.text)).toEqual([
      '"Fim" is your shortest chapter — it may be asking for a few more lines.',
      "Pick a passage you like and share it as an image.",
    ]);
  });

  it("computes the stats itself when none are given, and uses the ones given", () => {
    const world = buildWorld({ entities: ["A"] });
    const stats = computeWorldStats(world);
    stats.mentionCountByEntity.set(entityId("A"), 5);
    expect(buildSuggestions(world, en).map((s) => s.id)).toEqual([`orphan-${entityId("A")}`, "share"]);
    expect(buildSuggestions(world, en, stats).map((s) => s.id)).toEqual(["share"]);
  });
});
