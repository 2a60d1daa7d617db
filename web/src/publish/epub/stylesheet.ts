// The stylesheet of every EPUB, from the typography and EPUB settings.

import type { ExportFontFile } from "../exportFonts";
import { getFontStack, normalizePublishFont, type PublishSettings } from "../settings";

const fixedRules = [
  "p { margin: 0; text-indent: 1.2em; text-align: justify; }",
  "p.scene-break + p, blockquote + p, h1 + p, h2 + p, h3 + p { text-indent: 0; }",
  "p.scene-break { text-indent: 0; text-align: center; margin: 1.4em 0; }",
  "h1 { font-size: 1.5em; text-align: center; margin: 2em 0 1.2em; }",
  "blockquote { margin: 1em 2em; font-style: italic; }",
  ".titlepage { text-align: center; margin-top: 12%; }",
  ".titlepage-frame { border: 1px solid currentColor; padding: 2em 1.4em; margin: 0 auto; }",
  ".titlepage p, .titlepage-frame p, .titlepage-synopsis p { text-indent: 0; text-align: center; }",
  ".titlepage-series { font-variant: small-caps; letter-spacing: 0.12em; font-size: 0.8em; margin: 0 0 1.2em; }",
  ".titlepage-title { font-size: 1.9em; margin: 0; page-break-before: avoid; break-before: avoid; }",
  ".titlepage-subtitle { font-style: italic; margin: 0.6em 0 0; }",
  ".titlepage-rule { width: 30%; margin: 1.6em auto; border: 0; border-top: 1px solid currentColor; }",
  ".titlepage-author { font-size: 1.1em; letter-spacing: 0.06em; margin: 0; }",
  ".titlepage-contributor { font-size: 0.85em; margin: 0.4em 0 0; }",
  ".titlepage-role { font-variant: small-caps; opacity: 0.7; }",
  ".titlepage-publisher { font-size: 0.8em; font-variant: small-caps; margin: 1.6em 0 0; }",
  ".titlepage-synopsis { margin: 2.4em 1.5em 0; font-size: 0.9em; font-style: italic; text-align: center; }",
  ".rightspage p { text-indent: 0; font-size: 0.85em; margin-bottom: 0.8em; }",
  ".worldmap, .connectionmap { text-align: center; page-break-inside: avoid; break-inside: avoid; }",
  ".worldmap img, .connectionmap img { max-width: 100%; max-height: 95vh; }",
  ".dedication { text-align: center; margin-top: 30%; font-style: italic; }",
  ".dedication p { text-indent: 0; text-align: center; }",
  ".glossary h2 { font-size: 1.1em; margin: 1.4em 0 0.2em; }",
  ".glossary-meta { text-indent: 0; font-size: 0.85em; font-variant: small-caps; }",
  ".glossary-summary, .glossary-fields { text-indent: 0; }",
];

const openingRules: Record<string, string> = {
  dropCap:
    ".chapter-body > p:first-of-type::first-letter { float: left; font-size: 3em; line-height: 0.82; padding: 0.05em 0.08em 0 0; }",
  smallCaps: ".chapter-body > p:first-of-type::first-line { font-variant: small-caps; letter-spacing: 0.04em; }",
};

/** One @font-face rule per file, in the list's order. */
export function fontFaceRules(family: string, files: readonly ExportFontFile[]): string[] {
  return files.map(
    (f) =>
      `@font-face { font-family: "${family}"; src: url("${f.file}") format("woff"); font-weight: ${f.weight}; font-style: ${f.style}; }`,
  );
}

export function buildEpubStylesheet(settings: PublishSettings, fontFiles: readonly ExportFontFile[] = []): string {
  const { typography, epub } = settings;
  const family = normalizePublishFont(typography.font);
  const stack = getFontStack(family);
  const rules = [
    ...fontFaceRules(family, fontFiles),
    // A word or an address longer than the line breaks at its edge instead of running off the page.
    `body { font-family: ${stack}; font-size: ${typography.sizePt}pt; line-height: ${typography.lineHeight}; margin: 0 1em; overflow-wrap: break-word; word-wrap: break-word; }`,
    ...fixedRules,
  ];
  if (settings.chapterStartsOnNewPage) rules.push("h1 { page-break-before: always; break-before: page; }");
  if (Object.hasOwn(openingRules, typography.chapterOpening)) rules.push(openingRules[typography.chapterOpening]);
  if (!epub.allowReaderFontChange) rules.push(`body, p { font-family: ${stack} !important; }`);
  if ((epub.watermark ?? "").trim()) {
    rules.push(".watermark { text-indent: 0; text-align: center; font-size: 0.75em; opacity: 0.6; }");
  }
  return rules.join("\n");
}
