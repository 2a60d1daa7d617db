import { describe, expect, it } from "vitest";
import { wideCharacters } from "../testing/text";
import { boundaryAtOrAfter, boundaryAtOrBefore, cutText, foldText, graphemes } from "./text";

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
    for (const text of ["İİ e\u0301 ΣΑΣ", ...wideCharacters, "ǅ ß ﬁ"]) expect(foldText(text)).toHaveLength(text.normalize("NFC").length);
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
