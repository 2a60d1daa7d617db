import fs from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { exportFonts, getFontFiles, isEmbeddableFont, loadFontResources } from "./exportFonts";

const webDir = path.resolve(__dirname, "../..");

afterEach(() => vi.unstubAllGlobals());

/**
 * Answers the page's own assets: the requests made in one turn are answered
 * together once it ends, the later ones first. `batches` gets how many each
 * answer held.
 */
function stubFetch(requests: string[], fail?: string, batches: number[] = []) {
  let waiting: (() => void)[] = [];
  vi.stubGlobal("fetch", (url: string) => {
    requests.push(url);
    if (waiting.length === 0)
      queueMicrotask(() => {
        const batch = waiting.reverse();
        waiting = [];
        batches.push(batch.length);
        for (const answer of batch) answer();
      });
    return new Promise<Response>((resolve, reject) =>
      waiting.push(() =>
        url === fail
          ? reject(new TypeError("Load failed"))
          : resolve(new Response(fs.readFileSync(path.join(webDir, url)))),
      ),
    );
  });
}

describe("export fonts", () => {
  it.each([
    ["Lora", true],
    ["Public Sans", true],
    ["Georgia", false],
    ["lora", false],
  ])("%s embeddable: %s", (family, expected) => {
    expect(isEmbeddableFont(family)).toBe(expected);
  });

  it("point at the page's WOFF 1.0 Latin files, regular, italic, bold, bold italic", () => {
    for (const [family, stem] of [
      ["Lora", "lora"],
      ["Public Sans", "public-sans"],
    ] as const) {
      const files = exportFonts[family];
      expect(files.map((f) => `${f.file} ${f.weight} ${f.style}`)).toEqual([
        `${stem}-400.woff 400 normal`,
        `${stem}-400i.woff 400 italic`,
        `${stem}-700.woff 700 normal`,
        `${stem}-700i.woff 700 italic`,
      ]);
      expect(files.map((f) => path.basename(f.url))).toEqual(
        ["400-normal", "400-italic", "700-normal", "700-italic"].map((s) => `${stem}-latin-${s}.woff`),
      );
      for (const f of files) {
        const bytes = fs.readFileSync(path.join(webDir, f.url));
        expect(bytes.subarray(0, 4).toString("latin1")).toBe("wOFF");
        expect(bytes.length).toBeGreaterThan(15_000);
      }
    }
  });

  it("load all files at once and give them in table order whatever order they arrive in", async () => {
    const requests: string[] = [];
    const batches: number[] = [];
    stubFetch(requests, undefined, batches);
    const resources = await loadFontResources("Lora");
    expect(requests).toHaveLength(4);
    expect(batches).toEqual([4]);
    expect(resources.map((r) => `${r.name} ${r.mime}`)).toEqual([
      "lora-400.woff font/woff",
      "lora-400i.woff font/woff",
      "lora-700.woff font/woff",
      "lora-700i.woff font/woff",
    ]);
    expect(resources[3].bytes).toEqual(new Uint8Array(fs.readFileSync(path.join(webDir, getFontFiles("Lora")[3].url))));
  });

  it("give nothing for Georgia without a request, and reject whole when one request fails", async () => {
    const requests: string[] = [];
    stubFetch(requests, getFontFiles("Public Sans")[2].url);
    expect(getFontFiles("Georgia")).toEqual([]);
    expect(await loadFontResources("Georgia")).toEqual([]);
    expect(requests).toEqual([]);
    await expect(loadFontResources("Public Sans")).rejects.toThrow("Load failed");
  });
});
