// Every character of every message-table text has a glyph in each interface
// face that the stylesheet declares: a character that no bundled face covers
// falls through to whatever the system has, which may be an empty box.

import fs from "node:fs";
import { fileURLToPath } from "node:url";
import opentype, { type Font } from "opentype.js";
import { describe, expect, it } from "vitest";
import { messageTables } from "./index";

const webDir = fileURLToPath(new URL("../../", import.meta.url));
const fontsCss = fs.readFileSync(`${webDir}src/styles/fonts.css`, "utf8");

interface Face {
  family: string;
  style: string;
  weight: string;
  file: string;
}

/** The stylesheet's font faces, each with its WOFF source. */
function declaredFaces(css: string): Face[] {
  return [...css.matchAll(/@font-face\s*\{([^}]*)\}/g)].map(([, body]) => {
    const prop = (name: string) => new RegExp(`${name}:\\s*"?([^";]+)"?;`).exec(body)?.[1].trim() ?? "";
    const woff = /url\("([^"]+\.woff)"\)/.exec(body)?.[1];
    if (!woff) throw new Error(`a face without a WOFF source: ${body}`);
    return { family: prop("font-family"), style: prop("font-style"), weight: prop("font-weight"), file: woff };
  });
}

const parsed = new Map<string, Font>();
function font(file: string): Font {
  let f = parsed.get(file);
  if (!f) {
    const bytes = fs.readFileSync(`${webDir}node_modules/${file}`);
    f = opentype.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer);
    parsed.set(file, f);
  }
  return f;
}

/**
 * The faces that serve one family, style and weight together (the Latin and
 * Latin Extended files of weight 400 have the same descriptors), each group
 * named as the stylesheet would select it.
 */
function faceGroups(faces: Face[]): Map<string, Font[]> {
  const groups = new Map<string, Font[]>();
  for (const face of faces) {
    const key = `${face.family} ${face.style} ${face.weight}`;
    groups.set(key, [...(groups.get(key) ?? []), font(face.file)]);
  }
  return groups;
}

const sampleArgs: readonly (string | number)[] = ["Ana", 1, 2, 12345];

/** Every text of a table entry: a text, each item of a list or map, and what a function gives for sample arguments. */
function entryTexts(value: unknown, at: string, out: Map<string, string>): void {
  if (typeof value === "string") {
    out.set(at, value);
  } else if (typeof value === "function") {
    const arity = value.length;
    let calls: (string | number)[][] = [[]];
    for (let i = 0; i < arity; i++) calls = calls.flatMap((c) => sampleArgs.map((a) => [...c, a]));
    calls.forEach((args, i) => {
      try {
        const text = (value as (...a: unknown[]) => unknown)(...args);
        if (typeof text === "string") out.set(`${at}(${i})`, text);
      } catch {
        // a text argument given where the entry counts, or the other way round
      }
    });
  } else if (Array.isArray(value)) {
    value.forEach((v, i) => entryTexts(v, `${at}[${i}]`, out));
  } else if (value && typeof value === "object") {
    for (const [k, v] of Object.entries(value)) entryTexts(v, at ? `${at}.${k}` : k, out);
  }
}

describe("the interface faces", () => {
  const faces = declaredFaces(fontsCss);
  const groups = faceGroups(faces);

  it("are the stylesheet's Lora and Public Sans faces", () => {
    expect(new Set(faces.map((f) => f.family))).toEqual(new Set(["Lora", "Public Sans"]));
    expect(groups.size).toBe(8);
  });

  it.each(["pt", "en"] as const)("cover every character of the %s table", (lang) => {
    const texts = new Map<string, string>();
    entryTexts(messageTables[lang], "", texts);
    expect(texts.size).toBeGreaterThan(500);
    const uncovered: string[] = [];
    for (const [key, text] of texts) {
      for (const ch of new Set(text)) {
        if (/\p{Cc}/u.test(ch)) continue;
        const missing = [...groups]
          .filter(([, fonts]) => fonts.every((f) => f.charToGlyphIndex(ch) === 0))
          .map(([name]) => name);
        if (missing.length)
          uncovered.push(
            `${key}: "${ch}" U+${ch.codePointAt(0)!.toString(16).toUpperCase()} not in ${missing.join(", ")}`,
          );
      }
    }
    expect(uncovered).toEqual([]);
  });

  it("tell a covered character from one they lack", () => {
    const [, fonts] = [...groups].find(([name]) => name === "Public Sans normal 400")!;
    expect(fonts.some((f) => f.charToGlyphIndex("ã") !== 0)).toBe(true);
    expect(fonts.some((f) => f.charToGlyphIndex("ő") !== 0)).toBe(true);
    expect(fonts.every((f) => f.charToGlyphIndex("\uFF0B") === 0)).toBe(true);
  });
});
