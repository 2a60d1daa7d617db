import { describe, expect, it } from "vitest";
import { getFontFiles } from "../exportFonts";
import { buildEpubStylesheet } from "./stylesheet";
import { settingsWith } from "../../testing/publish";

const base = settingsWith();
const typo = (fields: Partial<typeof base.typography>) => ({ ...base.typography, ...fields });
const epub = (fields: Partial<typeof base.epub>) => ({ ...base.epub, ...fields });

describe("EPUB stylesheet", () => {
  it("with the defaults: body, the 25 fixed rules, the page break and the drop cap, no final line feed", () => {
    const css = buildEpubStylesheet(base);
    const lines = css.split("\n");
    expect(lines).toHaveLength(28);
    expect(css.endsWith("\n")).toBe(false);
    expect(lines[0]).toBe(
      'body { font-family: "Lora", Georgia, "Times New Roman", serif; font-size: 11pt; line-height: 1.6; margin: 0 1em; overflow-wrap: break-word; word-wrap: break-word; }',
    );
    expect(lines[1]).toBe("p { margin: 0; text-indent: 1.2em; text-align: justify; }");
    expect(lines[25]).toBe(".glossary-summary, .glossary-fields { text-indent: 0; }");
    expect(lines[26]).toBe("h1 { page-break-before: always; break-before: page; }");
    expect(lines[27]).toBe(
      ".chapter-body > p:first-of-type::first-letter { float: left; font-size: 3em; line-height: 0.82; padding: 0.05em 0.08em 0 0; }",
    );
  });

  it("declares the embedded files first, under the family that opens the body's stack", () => {
    const lines = buildEpubStylesheet(base, getFontFiles("Lora")).split("\n");
    expect(lines).toHaveLength(32);
    expect(lines[0]).toBe(
      '@font-face { font-family: "Lora"; src: url("lora-400.woff") format("woff"); font-weight: 400; font-style: normal; }',
    );
    expect(lines[3]).toBe(
      '@font-face { font-family: "Lora"; src: url("lora-700i.woff") format("woff"); font-weight: 700; font-style: italic; }',
    );
    expect(lines.slice(4)).toEqual(buildEpubStylesheet(base).split("\n"));
    const sans = buildEpubStylesheet(
      { ...base, typography: typo({ font: "Public Sans" }) },
      getFontFiles("Public Sans"),
    );
    expect(
      sans
        .split("\n")
        .slice(0, 4)
        .every((l) => l.startsWith('@font-face { font-family: "Public Sans"; src: url("public-sans-')),
    ).toBe(true);
  });

  it.each([
    [
      "Georgia forced on the reader",
      { typography: typo({ font: "Georgia" }), epub: epub({ allowReaderFontChange: false }) },
      'body, p { font-family: Georgia, "Times New Roman", serif !important; }',
      29,
    ],
    [
      "small caps",
      { typography: typo({ chapterOpening: "smallCaps" }) },
      ".chapter-body > p:first-of-type::first-line { font-variant: small-caps; letter-spacing: 0.04em; }",
      28,
    ],
    [
      "no opening, no page break",
      { typography: typo({ chapterOpening: "none" }), chapterStartsOnNewPage: false },
      ".glossary-summary, .glossary-fields { text-indent: 0; }",
      26,
    ],
    [
      "a watermark",
      { epub: epub({ watermark: " Rita " }) },
      ".watermark { text-indent: 0; text-align: center; font-size: 0.75em; opacity: 0.6; }",
      29,
    ],
    ["a watermark of spaces", { epub: epub({ watermark: "   " }) }, expect.stringContaining("::first-letter"), 28],
    [
      "a watermark missing from an older record",
      { epub: { embedFonts: false, allowReaderFontChange: true, includeConnectionMap: false } },
      expect.stringContaining("::first-letter"),
      28,
    ],
  ])("%s", (_, fields, last, count) => {
    const lines = buildEpubStylesheet({ ...base, ...fields }).split("\n");
    expect([lines.length, lines.at(-1)]).toEqual([count, last]);
  });

  it("styles an unknown font as Lora and writes numbers in their shortest form", () => {
    const css = buildEpubStylesheet(
      { ...base, typography: typo({ font: "Comic", sizePt: 10.5, lineHeight: 2 }) },
      getFontFiles("Lora"),
    );
    expect(css).toContain('font-family: "Lora"; src: url("lora-400.woff")');
    expect(css).toContain(
      'body { font-family: "Lora", Georgia, "Times New Roman", serif; font-size: 10.5pt; line-height: 2; margin: 0 1em; overflow-wrap: break-word; word-wrap: break-word; }',
    );
  });
});
