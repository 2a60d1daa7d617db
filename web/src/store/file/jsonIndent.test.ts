import { describe, expect, it } from "vitest";
import { compactJson, indentJson } from "./jsonIndent";

const utf8 = (s: string) => new TextEncoder().encode(s);
const indented = (value: unknown, width = 2) => indentJson(utf8(JSON.stringify(value)), width);

/** A value of every JSON shape, with strings holding what the scanner must pass over. */
function randomValue(next: () => number, depth: number): unknown {
  const pieces = [
    '"',
    "\\",
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    " ",
    "\n",
    "\u0001",
    "ç",
    "😀",
    "\ud800",
    "\udc00",
    "a",
    '\\"',
    "\u2028",
  ];
  const text = () =>
    Array.from({ length: Math.floor(next() * 6) }, () => pieces[Math.floor(next() * pieces.length)]).join("");
  const kind = Math.floor(next() * (depth > 3 ? 4 : 7));
  switch (kind) {
    case 0:
      return text();
    case 1:
      return [0, -1.5, 1e21, 3.14159, -0][Math.floor(next() * 5)];
    case 2:
      return [true, false, null][Math.floor(next() * 3)];
    case 3:
      return "";
    case 4:
      return Array.from({ length: Math.floor(next() * 4) }, () => randomValue(next, depth + 1));
    default: {
      const o: Record<string, unknown> = {};
      for (let i = Math.floor(next() * 4); i > 0; i--) o[text() + i] = randomValue(next, depth + 1);
      return o;
    }
  }
}

describe("indentJson and compactJson", () => {
  it.each([
    ["an empty object", {}],
    ["an empty array", []],
    ["empty ones inside", { a: {}, b: [], c: [{}, []], d: [[[]]] }],
    ["scalars alone", "texto"],
    ["nested members", { a: 1, b: [1, 2, { c: null, d: true }], "e f": { g: "h" } }],
    ["strings that look like structure", { '{"x":[1,2]}': "a,b:c[d]{e}", "\\": '"\\"', q: "\\\\" }],
    ["texts beyond ASCII", { ação: "😀 ç \u2028 \u0000 \ud800 \udfff", 日本: ["語"] }],
  ])("writes %s as JSON.stringify does with an indentation", (_name, value) => {
    for (const width of [2, 4]) {
      expect(indented(value, width)).toEqual(utf8(JSON.stringify(value, null, width)));
      expect(compactJson(indented(value, width))).toEqual(utf8(JSON.stringify(value)));
    }
  });

  it("agrees with JSON.stringify on many random values", () => {
    let seed = 12345;
    const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32;
    for (let i = 0; i < 500; i++) {
      const value = randomValue(next, 0);
      expect(indented(value)).toEqual(utf8(JSON.stringify(value, null, 2)));
      expect(compactJson(indented(value))).toEqual(utf8(JSON.stringify(value)));
    }
  });

  it("refuses a text whose last string is not closed", () => {
    expect(() => indentJson(utf8('{"a":"b'))).toThrow(/unterminated/);
    expect(() => indentJson(utf8('["a\\"]'))).toThrow(/unterminated/);
  });
});
