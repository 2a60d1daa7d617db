import { describe, expect, it } from "vitest";
import { graphemes } from "../../store/text";
import { changedSegments, maxDiffEdits, wordChanges } from "./wordDiff";

// A small seeded source, so that a failing case can be run again.
function random(seed: number) {
  return () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
}

const odd = ["café", "cafe\u0301", "👩‍👩‍👧", "🇧🇷", "x\u0301", "naïve.", "—", "«sim»"];

/** A text of `length` words from a vocabulary of `kinds` words and a few odd ones, and a copy with random edits. */
function editedPair(rand: () => number, length: number, kinds: number, editEvery: number) {
  const word = () => (rand() < 0.03 ? odd[Math.floor(rand() * odd.length)] : `p${Math.floor(rand() * kinds)}`);
  const space = () => (rand() < 0.1 ? "  " : rand() < 0.05 ? "\n" : " ");
  const older: string[] = Array.from({ length }, word);
  const newer: string[] = [];
  for (const w of older) {
    const r = rand() * editEvery;
    if (r < 1)
      newer.push(word()); // replaced
    else if (r < 1.5)
      continue; // removed
    else if (r < 2)
      newer.push(w, word()); // one added after it
    else newer.push(w);
  }
  const join = (words: string[]) => words.reduce((text, w, i) => (i === 0 ? w : text + space() + w), "");
  return [join(older), join(newer)] as const;
}

const joined = (changes: { value: string; added?: boolean; removed?: boolean }[], leave: "added" | "removed") =>
  changes
    .filter((c) => !c[leave])
    .map((c) => c.value)
    .join("");
const words = (text: string) => text.split(/\s+/).filter(Boolean);

/**
 * The changes give back the newer text, and the older one's words: the
 * unchanged runs hold the newer text's white space, and the space beside
 * an added word goes with it.
 */
function expectBothTexts(
  changes: { value: string; added?: boolean; removed?: boolean }[],
  older: string,
  newer: string,
) {
  expect(joined(changes, "removed")).toBe(newer);
  expect(
    words(
      changes
        .filter((c) => !c.added)
        .map((c) => c.value)
        .join(" "),
    ),
  ).toEqual(words(older));
}

describe("word changes", () => {
  it("give back both texts, with whole characters and no two runs of one kind side by side, whole or cut at shared words", () => {
    const rand = random(11);
    for (let round = 0; round < 40; round++) {
      const [older, newer] = editedPair(
        rand,
        20 + Math.floor(rand() * 200),
        5 + Math.floor(rand() * 300),
        2 + rand() * 10,
      );
      // Cut at shared words from 10 words on, as long texts are.
      for (const wholeUpTo of [Infinity, 10]) {
        const changes = wordChanges(older, newer, wholeUpTo);
        expectBothTexts(changes, older, newer);
        changes.forEach((c, i) => {
          if (i > 0) expect([c.added, c.removed]).not.toEqual([changes[i - 1].added, changes[i - 1].removed]);
          // A run holds whole characters: split where its neighbour joins it, no character would change.
          if (i > 0)
            expect(graphemes(changes[i - 1].value + c.value).length).toBe(
              graphemes(changes[i - 1].value).length + graphemes(c.value).length,
            );
        });
      }
    }
  });

  it("mark a rewritten long chapter word by word, and one rewritten past the limit as removed and added whole", () => {
    // Every third word changed in 6,000 words: far more edits than one diff looks for, found stretch by stretch.
    const [older, newer] = editedPair(random(5), 6000, 4000, 3);
    const changes = wordChanges(older, newer);
    expectBothTexts(changes, older, newer);
    const removedWords = changes
      .filter((c) => c.removed)
      .reduce((n, c) => n + c.value.split(/\s+/).filter(Boolean).length, 0);
    // Half the words were replaced or removed; all 6,000 would be the whole text.
    expect(removedWords).toBeGreaterThan(2700);
    expect(removedWords).toBeLessThan(3500);
    expect(changes.length).toBeGreaterThan(1000);

    // Twelve words in all, so none is held once: no cut, and far too many edits for one diff.
    const [few, fewEdited] = editedPair(random(9), 3000, 12, 2);
    expect(wordChanges(few, fewEdited)).toEqual([
      { value: few, added: false, removed: true },
      { value: fewEdited, added: true, removed: false },
    ]);
    expect(maxDiffEdits).toBeLessThan(3000);
  });

  it("shows the context around the first and last change of a long text", () => {
    const words = Array.from({ length: 3000 }, (_, i) => `w${i}`);
    const older = words.join(" ");
    const newer = [...words.slice(0, 1500), "novo", ...words.slice(1500, 2000), ...words.slice(2001)].join(" ");
    expect(changedSegments(older, newer)).toEqual([
      { text: "… w1491 w1492 w1493 w1494 w1495 w1496 w1497 w1498 w1499 ", added: false, removed: false },
      { text: "novo ", added: true, removed: false },
      { text: expect.stringMatching(/^w1500 .* w1999 $/), added: false, removed: false },
      { text: "w2000 ", added: false, removed: true },
      { text: "w2001 w2002 w2003 w2004 w2005 w2006 w2007 w2008 w2009 w2010 …", added: false, removed: false },
    ]);
  });
});
