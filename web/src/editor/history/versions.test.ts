import { afterEach, describe, expect, it } from "vitest";
import { messageTables } from "../../i18n";
import { doc, mention, para, text } from "../../testing/page";
import { splitCharacters, wideCharacters } from "../../testing/text";
import type { DocNode } from "../../store";
import {
  buildDiffSegments,
  buildVersionEntries,
  formatCount,
  localDayDifference,
  noTextChange,
  versionTimeLabel,
  wordDeltaLabel,
} from "./versions";

const { pt, en } = messageTables;
const words = (s: string): DocNode => doc(para(text(s)));
const names = (id: string) => ({ e1: "Rei Ivo" })[id] ?? "(entidade removida)";

describe("local day difference and time labels", () => {
  const originalTz = process.env.TZ;
  afterEach(() => {
    process.env.TZ = originalTz;
  });

  it.each([
    ["23:59 yesterday at 00:01", new Date(2024, 4, 1, 23, 59), new Date(2024, 4, 2, 0, 1), 1],
    ["same day", new Date(2024, 4, 2, 0, 0), new Date(2024, 4, 2, 23, 59), 0],
    ["two days whatever the hours", new Date(2024, 4, 1, 0, 0), new Date(2024, 4, 3, 23, 59), 2],
    ["later than now", new Date(2024, 4, 3, 10, 0), new Date(2024, 4, 2, 10, 0), -1],
  ])("%s", (_, earlier, later, days) => {
    expect(localDayDifference(earlier, later)).toBe(days);
  });

  it("counts a 23-hour and a 25-hour day as one day", () => {
    process.env.TZ = "Europe/Lisbon";
    // Summer time starts on 31 March 2024 and ends on 27 October 2024 there.
    expect(localDayDifference(new Date(2024, 2, 31, 12), new Date(2024, 3, 1, 12))).toBe(1);
    expect(localDayDifference(new Date(2024, 2, 30, 23, 59), new Date(2024, 2, 31, 0, 1))).toBe(1);
    expect(localDayDifference(new Date(2024, 9, 27, 12), new Date(2024, 9, 28, 12))).toBe(1);
    expect(localDayDifference(new Date(2024, 9, 26, 12), new Date(2024, 9, 28, 1))).toBe(2);
  });

  it.each([
    [pt, new Date(2024, 4, 2, 14, 5), "Hoje, 14:05"],
    [en, new Date(2024, 4, 2, 14, 5), /^Today, 02:05\sPM$/],
    [pt, new Date(2024, 4, 1, 23, 59), "Ontem, 23:59"],
    [en, new Date(2024, 4, 1, 9, 30), /^Yesterday, 09:30\sAM$/],
    [pt, new Date(2024, 3, 30, 1, 0), "2 dias atrás"],
    [en, new Date(2024, 3, 20, 1, 0), "12 days ago"],
    // Stamped after now, as after a clock change.
    [pt, new Date(2024, 4, 5, 8, 0), "Hoje, 08:00"],
  ])("labels %#", (t, at, expected) => {
    const label = versionTimeLabel(at.toISOString(), new Date(2024, 4, 2, 0, 1), t);
    if (typeof expected === "string") expect(label).toBe(expected);
    else expect(label).toMatch(expected);
  });

  it.each([
    [1234, en, "1,234"],
    [1234, pt, "1.234"],
    [0, pt, "0"],
  ])("formats %d", (n, t, expected) => {
    expect(formatCount(n, t)).toBe(expected);
  });

  it.each([
    [0, pt, "sem alteração"],
    [120, pt, "+120 palavras"],
    [-3, pt, "\u22123 palavras"],
    [1, en, "+1 words"],
    [-1234, en, "\u22121,234 words"],
  ])("word delta %d", (delta, t, expected) => {
    expect(wordDeltaLabel(delta, t)).toBe(expected);
  });
});

describe("version entries", () => {
  const now = new Date(2024, 4, 10, 12, 0);
  const at = (day: number) => new Date(2024, 4, day, 9, 0).toISOString();

  it("lists the current text alone when there is no history", () => {
    const rows = buildVersionEntries(words("um dois três"), [], now, pt, names);
    expect(rows.map((r) => [r.key, r.label, r.isCurrent, r.wordCount, r.deltaLabel])).toEqual([
      ["current", "Agora · versão atual", true, 3, "3 palavras"],
    ]);
  });

  it("sorts newest first and compares each version with the next older one", () => {
    const history = [
      { timestamp: at(8), content: words("a b c d e") },
      { timestamp: at(1), content: words("a b") },
      { timestamp: at(9), content: words("a b c d f") },
      { timestamp: at(10), content: words("a b c") },
    ];
    const rows = buildVersionEntries(words("x"), history, now, en, names);
    expect(rows.map((r) => [r.key, r.wordCount, r.deltaLabel])).toEqual([
      ["current", 1, "1 words"],
      [at(10), 3, "\u22122 words"],
      // The same number of words as the next older version, though other words.
      [at(9), 5, "no change"],
      [at(8), 5, "+3 words"],
      [at(1), 2, "first draft"],
    ]);
    expect(rows.slice(1).map((r) => r.label)).toEqual([
      expect.stringMatching(/^Today, /),
      expect.stringMatching(/^Yesterday, /),
      "2 days ago",
      "9 days ago",
    ]);
    expect(history[0].timestamp).toBe(at(8));
  });

  it("counts a mention as its label, else its entity's name, else the removed-entity text", () => {
    const content = doc(para(mention("e1"), text(" e "), mention("e1", "o velho rei"), text(" e "), mention("gone")));
    expect(buildVersionEntries(content, [], now, pt, names)[0].wordCount).toBe(2 + 1 + 3 + 1 + 2);
  });
});

describe("difference view", () => {
  const seg = (text: string, mark?: "added" | "removed") => ({
    text,
    added: mark === "added",
    removed: mark === "removed",
  });
  const nine = "w1 w2 w3 w4 w5 w6 w7 w8 w9";

  it.each([
    ["equal texts", "a b c", " a b c ", [seg(noTextChange())]],
    ["an empty earlier version", "", "tudo novo aqui", [seg("tudo novo aqui", "added")]],
    [
      "a change at the very start",
      "velho fim",
      "novo fim",
      [seg("velho", "removed"), seg("novo", "added"), seg(" fim")],
    ],
    [
      "a change at the very end",
      "o gato preto",
      "o gato branco",
      [seg("o gato "), seg("preto", "removed"), seg("branco", "added")],
    ],
    [
      "nine words of context before",
      `${nine} x`,
      `${nine} y`,
      [seg(`${nine} `), seg("x", "removed"), seg("y", "added")],
    ],
    [
      "ten words of context before",
      `w0 ${nine} x`,
      `w0 ${nine} y`,
      [seg(`… ${nine} `), seg("x", "removed"), seg("y", "added")],
    ],
    [
      "ten words of context after",
      `x w0 ${nine}`,
      `y w0 ${nine}`,
      [seg("x", "removed"), seg("y", "added"), seg(" w0 w1 w2 w3 w4 w5 w6 w7 w8 …")],
    ],
    [
      "unchanged text between two changes shows whole",
      "a 1 2 3 4 5 6 7 8 9 10 11 12 b",
      "A 1 2 3 4 5 6 7 8 9 10 11 12 B",
      [
        seg("a", "removed"),
        seg("A", "added"),
        seg(" 1 2 3 4 5 6 7 8 9 10 11 12 "),
        seg("b", "removed"),
        seg("B", "added"),
      ],
    ],
  ])("%s", (_, older, newer, expected) => {
    expect(buildDiffSegments(older, newer)).toEqual(expected);
  });

  // Whole characters only: an accent, a joined emoji or a flag is never struck out alone.
  it.each([
    [
      "an accent added",
      "o cafe quente",
      "o café quente",
      [seg("o "), seg("cafe", "removed"), seg("café", "added"), seg(" quente")],
    ],
    [
      "an accent typed as a combining mark",
      "o cafe quente",
      "o cafe\u0301 quente",
      [seg("o "), seg("cafe", "removed"), seg("café", "added"), seg(" quente")],
    ],
    ["the same letters typed another way", "o café", "o cafe\u0301", [seg(noTextChange())]],
    [
      "a family grown by a joiner",
      "a 👩‍👩 b",
      "a 👩‍👩‍👧 b",
      [seg("a "), seg("👩‍👩", "removed"), seg("👩‍👩‍👧", "added"), seg(" b")],
    ],
    ["a skin tone", "ok 👍 sim", "ok 👍🏽 sim", [seg("ok "), seg("👍", "removed"), seg("👍🏽", "added"), seg(" sim")]],
    ["another flag", "de 🇧🇷 a", "de 🇵🇹 a", [seg("de "), seg("🇧🇷", "removed"), seg("🇵🇹", "added"), seg(" a")]],
  ])("%s", (_, older, newer, expected) => {
    expect(buildDiffSegments(older, newer)).toEqual(expected);
  });

  it.each(wideCharacters)("cuts the context of %s between characters", (wide) => {
    const words = Array.from({ length: 14 }, (_, i) => `${wide}${i}${wide}`).join(" ");
    for (const [older, newer] of [
      [`${words} x`, `${words} y`],
      [`x ${words}`, `y ${words}`],
      [`${words} x\u0301 ${words}`, `${words} y ${words}`],
    ]) {
      const segments = buildDiffSegments(older, newer);
      for (const segment of segments)
        expect(splitCharacters(segment.text.replace(/^…|…$/g, ""), (older + " " + newer).normalize("NFC"))).toEqual([]);
      expect(segments.some((x) => x.text.includes("…"))).toBe(true);
    }
  });
});
