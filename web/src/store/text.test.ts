import { describe, expect, it } from "vitest";
import { wideCharacters } from "../testing/text";
import {
  boundaryAtOrAfter,
  boundaryAtOrBefore,
  cutText,
  foldAccents,
  foldedText,
  foldText,
  graphemes,
  itemsHolding,
} from "./text";

describe("foldText", () => {
  it.each([
    ["composes and lower-cases", "CAFE\u0301", "café"],
    ["keeps accents", "João", "joão"],
    ["final sigma as sigma", "ΟΔΟΣ οδος", "οδοσ οδοσ"],
    ["the dotted capital I keeps its length", "İstanbul", "istanbul"],
    ["letters beyond the first plane", "𐐀𐐁", "𐐨𐐩"],
  ])("%s", (_, text, folded) => {
    expect(foldText(text)).toBe(folded);
  });

  it("has the length of the composed text, so offsets carry over", () => {
    for (const text of ["İİ e\u0301 ΣΑΣ", ...wideCharacters, "ǅ ß ﬁ"])
      expect(foldText(text)).toHaveLength(text.normalize("NFC").length);
  });
});

describe("foldAccents", () => {
  it.each([
    ["accents and case", "Árvore-Mãe", "arvore-mae"],
    ["a cedilla and a tilde", "CONCEIÇÃO", "conceicao"],
    ["a decomposed text", "Ac\u0327ai\u0301", "acai"],
    ["other scripts' accents", "Ὀδυσσεύς Łódź", "οδυσσευσ łodz"],
    ["letters that are not an accented letter stay", "ß æ ø ﬁ", "ß æ ø ﬁ"],
    ["a mark no letter takes in stays", "x\u0303", "x\u0303"],
    ["a Hangul syllable stays", "한국", "한국"],
  ])("%s", (_, text, folded) => {
    expect(foldAccents(text)).toBe(folded);
  });

  it("has the length of the composed text, so offsets carry over", () => {
    for (const text of ["İİ e\u0301 ΣΑΣ ǅ", ...wideCharacters, "한 x\u0303\u0301"])
      expect(foldAccents(text)).toHaveLength(text.normalize("NFC").length);
  });
});

describe("itemsHolding", () => {
  const names = ["Árvore-Mãe", "Arvoredo", "arvore", "Pão", "pao", "Pao de Açúcar"];
  const texts = (name: string) => [foldedText(name)];
  it.each([
    ["without accents, those without first", "ARVORE", 8, ["Arvoredo", "arvore", "Árvore-Mãe"]],
    ["with accents, those with them first", "árvore", 8, ["Árvore-Mãe", "Arvoredo", "arvore"]],
    ["the accents typed, not any", "pão", 8, ["Pão", "pao", "Pao de Açúcar"]],
    ["a decomposed query", "pa\u0303o", 8, ["Pão", "pao", "Pao de Açúcar"]],
    ["at most max, the accents typed first", "pao", 2, ["pao", "Pao de Açúcar"]],
    ["nothing for an empty query", "", 8, []],
    ["nothing that does not hold it", "mae x", 8, []],
  ])("%s", (_, query, max, expected) => {
    expect(itemsHolding(names, texts, query, max)).toEqual(expected);
  });
});

describe("cuts between characters", () => {
  it.each(wideCharacters)("%s is never split", (wide) => {
    const text = "ab" + wide + "cd";
    const inside = Array.from({ length: wide.length - 1 }, (_, i) => 3 + i);
    for (const i of inside) {
      expect(boundaryAtOrBefore(text, i)).toBe(2);
      expect(boundaryAtOrAfter(text, i)).toBe(2 + wide.length);
      expect(cutText(text, i)).toBe("ab");
    }
    expect(cutText(text, 2 + wide.length)).toBe("ab" + wide);
    expect(graphemes(text)).toEqual(["a", "b", wide, "c", "d"]);
  });

  it("takes a short text whole and clamps offsets", () => {
    expect(cutText("abc", 10)).toBe("abc");
    expect(cutText("abc", 0)).toBe("");
    expect(boundaryAtOrBefore("abc", -2)).toBe(0);
    expect(boundaryAtOrAfter("abc", 9)).toBe(3);
  });
});
