// The font files an EPUB can carry: the page's own Lora and Public Sans
// WOFF files, four styles of each. Georgia is a system font and has none.

import lora400 from "@fontsource/lora/files/lora-latin-400-normal.woff?url";
import lora400i from "@fontsource/lora/files/lora-latin-400-italic.woff?url";
import lora700 from "@fontsource/lora/files/lora-latin-700-normal.woff?url";
import lora700i from "@fontsource/lora/files/lora-latin-700-italic.woff?url";
import sans400 from "@fontsource/public-sans/files/public-sans-latin-400-normal.woff?url";
import sans400i from "@fontsource/public-sans/files/public-sans-latin-400-italic.woff?url";
import sans700 from "@fontsource/public-sans/files/public-sans-latin-700-normal.woff?url";
import sans700i from "@fontsource/public-sans/files/public-sans-latin-700-italic.woff?url";
import type { EpubResource } from "./epub/epubTypes";

export interface ExportFontFile {
  /** The file's name inside the EPUB, also its URL in the stylesheet. */
  file: string;
  /** Where the page fetches it among its own assets. */
  url: string;
  weight: number;
  style: string;
}

const face = (file: string, url: string, weight: number, style: string): ExportFontFile =>
  Object.freeze({ file, url, weight, style });

export const exportFonts: Readonly<Record<string, readonly ExportFontFile[]>> = Object.freeze({
  Lora: Object.freeze([
    face("lora-400.woff", lora400, 400, "normal"),
    face("lora-400i.woff", lora400i, 400, "italic"),
    face("lora-700.woff", lora700, 700, "normal"),
    face("lora-700i.woff", lora700i, 700, "italic"),
  ]),
  "Public Sans": Object.freeze([
    face("public-sans-400.woff", sans400, 400, "normal"),
    face("public-sans-400i.woff", sans400i, 400, "italic"),
    face("public-sans-700.woff", sans700, 700, "normal"),
    face("public-sans-700i.woff", sans700i, 700, "italic"),
  ]),
});

export function isEmbeddableFont(family: string): boolean {
  return family === "Lora" || family === "Public Sans";
}

export function getFontFiles(family: string): ExportFontFile[] {
  return isEmbeddableFont(family) ? [...exportFonts[family]] : [];
}

/**
 * The family's files as EPUB resources, in table order, all requested at
 * once; a request that fails rejects the whole call.
 */
export async function loadFontResources(family: string): Promise<EpubResource[]> {
  const files = getFontFiles(family);
  return Promise.all(
    files.map(async (f) => {
      const answer = await fetch(f.url);
      const bytes = new Uint8Array(await answer.arrayBuffer());
      return { name: f.file, mime: "font/woff", bytes };
    }),
  );
}
