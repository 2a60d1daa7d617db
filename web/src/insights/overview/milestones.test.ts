import { describe, expect, it } from "vitest";
import { messageTables } from "../../i18n";
import { buildMilestones } from "./milestones";
import { buildWorld, words, type WorldSpec } from "../../testing/world";

const en = messageTables.en;
const pt = messageTables.pt;

/** Chapters that each mention the entries named in their line, with `n` extra words. */
const chapters = (...lines: [string[], number?][]) =>
  lines.map(([names, n = 1], i) => ({
    title: `C${i + 1}`,
    paragraphs: [[...names.map((x) => `[[${x}]]`), words(n)].join(" ")],
  }));

describe("buildMilestones", () => {
  it.each<[string, WorldSpec, string[]]>([
    ["no chapters, one category with entries", { entities: ["A", "B", "C"] }, []],
    [
      "an entry in exactly three chapters leads",
      { entities: ["A"], chapters: chapters([["A"]], [["A"]], [["A"]]) },
      ["most-present", "world-size"],
    ],
    ["two chapters are not enough", { entities: ["A"], chapters: chapters([["A"]], [["A"]]) }, ["world-size"]],
    [
      "the top two never meet",
      { entities: ["A", "B"], chapters: chapters([["A"]], [["A"]], [["B"]], [["B"]]) },
      ["never-together", "world-size"],
    ],
    [
      "the top two meet once: no pair further down is tried",
      {
        entities: ["A", "B", "C", "D"],
        chapters: chapters([["A", "B"]], [["A"]], [["B"], 1], [["C"]], [["C", "D"]], [["D"]]),
      },
      ["world-size"],
    ],
    [
      "250, 100 and 80 words: exactly 2.5 times",
      { chapters: chapters([[], 250], [[], 100], [[], 80]) },
      ["longest-chapter", "world-size"],
    ],
    ["249, 100 and 80 words", { chapters: chapters([[], 249], [[], 100], [[], 80]) }, ["world-size"]],
    ["categories of 3 and 0 entries", { categories: ["P", "L"], entities: ["A", "B", "C"] }, []],
    [
      "categories of 3 and 1: only world size and top category, world size first",
      {
        categories: ["P", "L"],
        entities: ["A", "B", "C", { name: "D", category: 1 }],
        chapters: chapters([[], 3], [[], 4]),
      },
      ["world-size", "top-category"],
    ],
  ])("%s", (_name, spec, expected) => {
    expect(buildMilestones(buildWorld(spec), en).map((m) => m.id)).toEqual(expected);
  });

  it("writes both wordings in both languages, with word numbers grouped by language", () => {
    const world = buildWorld({
      categories: ["Personagem", "Lugar"],
      entities: ["Ana", "Bo", { name: "Rio", category: 1 }, "Cy"],
      chapters: [
        { title: "Longo", paragraphs: [`[[Ana]] ${words(2998)}`] },
        { title: "", paragraphs: [`[[Ana]] ${words(3)}`] },
        { title: "C", paragraphs: [`[[Ana]] ${words(3)}`] },
        { title: "D", paragraphs: [`[[Bo]] [[Rio]] ${words(3)}`] },
      ],
    });
    expect(buildMilestones(world, en)).toEqual([
      {
        id: "most-present",
        text: "Ana is the personagem that runs through most of your world, across 3 chapters.",
        shareText: "Ana runs through 3 chapters of this story.",
      },
      {
        id: "longest-chapter",
        text: '"Longo" is more than twice the length of any other chapter of yours.',
        shareText: '"Longo" is the longest chapter of this story, at 2,999 words.',
      },
      {
        id: "world-size",
        text: "Your world already holds 3,012 words across 4 chapters, averaging 753 per chapter.",
        shareText: "3,012 words written, across 4 chapters.",
      },
      {
        id: "top-category",
        text: "Personagem is the most populated category in your world, with 3 entries.",
        shareText: "3 entries in Personagem — the most populated category of this story.",
      },
    ]);
    expect(buildMilestones(world, pt).flatMap((m) => [m.text, m.shareText])).toEqual([
      "Ana é o personagem mais presente do seu mundo, em 3 capítulos.",
      "Ana atravessa 3 capítulos desta história.",
      '"Longo" é mais que o dobro de qualquer outro capítulo seu.',
      '"Longo" é o capítulo mais longo desta história, com 2.999 palavras.',
      "Seu mundo já tem 3.012 palavras em 4 capítulos, uma média de 753 por capítulo.",
      "3.012 palavras escritas, em 4 capítulos.",
      "Personagem é a categoria mais povoada do seu mundo, com 3 registros.",
      "3 registros em Personagem — a categoria mais povoada desta história.",
    ]);
  });

  it("names an entry of a missing category 'one', and ties go to the entry stored first", () => {
    const world = buildWorld({
      entities: [{ name: "Zé", category: -1 }, "Ana"],
      chapters: chapters([["Zé"]], [["Zé"]], [["Zé"]], [["Ana"]], [["Ana"]], [["Ana"]]),
    });
    const [most, never] = buildMilestones(world, en);
    expect(most.text).toBe("Zé is the one that runs through most of your world, across 3 chapters.");
    expect(never).toEqual({
      id: "never-together",
      text: "Zé and Ana have never appeared in the same chapter.",
      shareText: "Zé and Ana have not met yet.",
    });
    expect(
      buildMilestones(world, pt)
        .slice(0, 2)
        .map((m) => m.text),
    ).toEqual([
      "Zé é a entidade mais presente do seu mundo, em 3 capítulos.",
      "Zé e Ana nunca apareceram no mesmo capítulo.",
    ]);
  });

  it("averages only chapters with words, halves rounding up", () => {
    const world = buildWorld({
      chapters: [{ title: "a", paragraphs: [words(1000)] }, { title: "b" }, { title: "c", paragraphs: [words(1)] }],
    });
    expect(buildMilestones(world, en)).toEqual([
      {
        id: "world-size",
        text: "Your world already holds 1,001 words across 2 chapters, averaging 501 per chapter.",
        shareText: "1,001 words written, across 2 chapters.",
      },
    ]);
  });
});
