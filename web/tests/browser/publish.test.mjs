// The cover renderer on a real canvas with the page's own fonts, and an
// EPUB exported from the page through the real `export_epub` command
// (run by the host's command-line driver) and checked with epubcheck.

import { before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { browserSuite, serve } from "./harness.mjs";
import { driver, runHostCommand } from "./native-driver.mjs";
import { buildPublishPage } from "./publish-page/build.mjs";
import { buildWorld } from "./world.mjs";

const suite = browserSuite(async () => serve(await buildPublishPage(), { removeOnClose: true }));
let page;

before(async () => {
  await suite.ready;
  page = await suite.browser.newPage();
  if (driver) await page.exposeFunction("runHostCommand", runHostCommand);
  await page.goto(suite.server.url);
  await page.waitForFunction(() => document.title === "ready");
});

/** The world "Saga" with one category, these entries and chapters, and the other fields put over it. */
function world({ entities = [], chapters = [], ...fields } = {}) {
  return {
    ...buildWorld({ categories: [{ id: "cat", name: "Personagem", color: "red" }], entities, chapters }),
    ...fields,
  };
}

/**
 * Renders the world's cover in the page and reads it back: its size, the
 * colour of some pixels, and the rows (of those asked) that hold near-white ink.
 */
function renderAndRead(w, { pixels = [], rows = [] } = {}) {
  return page.evaluate(
    async ({ w, pixels, rows }) => {
      const bytes = await window.kestrelon.publish.renderCoverPng(w);
      if (!bytes) return null;
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: "image/png" }));
      const canvas = document.createElement("canvas");
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const ctx = canvas.getContext("2d");
      ctx.drawImage(bitmap, 0, 0);
      const at = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data);
      const inked = rows.filter((y) => {
        const row = ctx.getImageData(0, y, bitmap.width, 1).data;
        for (let i = 0; i < row.length; i += 4)
          if (row[i] > 200 && row[i + 1] > 200 && row[i + 2] > 200 && row[i + 3] > 200) return true;
        return false;
      });
      return {
        head: bytes.slice(0, 8),
        width: bitmap.width,
        height: bitmap.height,
        pixels: pixels.map(([x, y]) => at(x, y)),
        inked,
      };
    },
    { w, pixels, rows },
  );
}

/** A CSS colour as the canvas paints it. */
function painted(color) {
  return page.evaluate((color) => {
    const ctx = Object.assign(document.createElement("canvas"), { width: 1, height: 1 }).getContext("2d");
    ctx.fillStyle = color;
    ctx.fillRect(0, 0, 1, 1);
    return Array.from(ctx.getImageData(0, 0, 1, 1).data);
  }, color);
}

describe("cover renderer", () => {
  it("paints the default design: background, and the title alone in Lora", async () => {
    const y = Math.round(0.34 * 2128);
    const out = await renderAndRead(world({ name: "Saga" }), {
      pixels: [[5, 5]],
      rows: [y, Math.round(0.82 * 2128), 200],
    });
    assert.deepEqual(out.head, [137, 80, 78, 71, 13, 10, 26, 10]);
    assert.deepEqual([out.width, out.height], [1600, 2128]);
    assert.deepEqual(out.pixels[0], await painted("oklch(32% .04 60)"));
    assert.deepEqual(out.inked, [y]);
    assert.equal(await page.evaluate(() => document.fonts.check("600 96px Lora")), true);
  });

  it("breaks a wide title into two lines 180 pixels apart", async () => {
    const y = Math.round(0.34 * 2128);
    const out = await renderAndRead(world({ name: "Tempestade sobre Lisboa antiga" }), { rows: [y - 90, y, y + 90] });
    assert.deepEqual(out.inked, [y - 90, y + 90]);
  });

  it("leaves the background transparent when its picture does not decode, and still paints the layers", async () => {
    const cover = {
      ratio: 1.6,
      background: { kind: "image", dataUrl: "data:image/png;base64,AAAA" },
      texts: [{ id: "title", x: 0.5, y: 0.5, align: "center", size: 0.09, color: "#ffffff", visible: true }],
    };
    const out = await renderAndRead(world({ cover }), { pixels: [[5, 5]], rows: [1280] });
    assert.deepEqual([out.width, out.height, out.pixels[0][3], out.inked], [1600, 2560, 0, [1280]]);
  });

  it("draws the middle band of a taller picture for the ratio 1.5", async () => {
    const dataUrl = await page.evaluate(() => {
      const c = Object.assign(document.createElement("canvas"), { width: 1600, height: 2560 });
      const ctx = c.getContext("2d");
      ctx.fillStyle = "#0000ff";
      ctx.fillRect(0, 0, 1600, 2560);
      ctx.fillStyle = "#ff0000";
      ctx.fillRect(0, 0, 1600, 80);
      ctx.fillRect(0, 2480, 1600, 80);
      return c.toDataURL("image/png");
    });
    const out = await renderAndRead(
      world({ cover: { ratio: 1.5, background: { kind: "image", dataUrl }, texts: [] } }),
      {
        pixels: [
          [800, 1],
          [800, 2398],
        ],
      },
    );
    assert.deepEqual([out.width, out.height], [1600, 2400]);
    for (const [r, g, b] of out.pixels) assert.ok(r < 40 && g < 40 && b > 200, `${r},${g},${b} is blue`);
  });
});

describe("cover encoding", () => {
  it("gives in its worker the very bytes the page's own encoder gives, half-transparent ink over a clear background included", async () => {
    const out = await page.evaluate(
      async (w) => {
        const { paintCover, getCoverDesign, canvasToPngBytes, lastCoverEncodedIn } = window.kestrelon.publish;
        const canvas = Object.assign(document.createElement("canvas"), { width: 1600, height: 2400 });
        const ctx = canvas.getContext("2d");
        await paintCover(ctx, w, { ...getCoverDesign(w), background: undefined }, 2400);
        ctx.fillStyle = "rgba(30, 140, 220, 0.37)";
        ctx.fillRect(100, 100, 700, 900);
        const worker = await canvasToPngBytes(canvas);
        const where = lastCoverEncodedIn();
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
        const here = Array.from(new Uint8Array(await blob.arrayBuffer()));
        return {
          where,
          length: here.length,
          same: worker.length === here.length && worker.every((b, i) => b === here[i]),
        };
      },
      world({ name: "Tempestade sobre Lisboa" }),
    );
    assert.equal(out.where, "worker");
    assert.ok(out.length > 1000);
    assert.equal(out.same, true);
  });
});

describe("pictures the user imports", () => {
  it("are stored on white where they are transparent, the world map and the cover background alike", async () => {
    const corners = await page.evaluate(async () => {
      const { imageImport, host } = window.kestrelon;
      const picture = Object.assign(document.createElement("canvas"), { width: 40, height: 64 });
      const ctx = picture.getContext("2d");
      ctx.fillStyle = "#cc0000";
      ctx.fillRect(15, 25, 10, 14);
      const blob = await new Promise((resolve) => picture.toBlob(resolve, "image/png"));
      host.files.set("/map.png", new Uint8Array(await blob.arrayBuffer()));
      const corner = async (url) => {
        const image = new Image();
        image.src = url;
        await image.decode();
        const read = Object.assign(document.createElement("canvas"), {
          width: image.width,
          height: image.height,
        }).getContext("2d");
        read.drawImage(image, 0, 0);
        return [
          Array.from(read.getImageData(1, 1, 1, 1).data),
          Array.from(read.getImageData(image.width / 2, image.height / 2, 1, 1).data),
        ];
      };
      host.openAnswers.push("/map.png", "/map.png");
      return [
        await corner(await imageImport.importWorldMapImage()),
        await corner(await imageImport.importCoverImage()),
      ];
    });
    for (const [[r, g, b], [mr, mg, mb]] of corners) {
      assert.ok(r > 240 && g > 240 && b > 240, `${r},${g},${b} is white`);
      assert.ok(mr > 150 && mg < 60 && mb < 60, `${mr},${mg},${mb} is red`);
    }
  });
});

describe("EPUB from the page", { skip: !driver && process.env.CI !== "true" }, () => {
  it("carries the rendered cover, the page's font files and the connection map, and passes epubcheck", async () => {
    const bytes = await page.evaluate(
      async ({ w }) => {
        const { publish, kestrelStore, host } = window.kestrelon;
        const settings = publish.defaultPublishSettings();
        settings.epub.embedFonts = true;
        settings.epub.includeConnectionMap = true;
        kestrelStore.getState().setKestrel({ ...w, publish: settings }, "/home/user/Saga.kestrel");
        host.saveAnswers.push("/out/Saga.epub");
        if (!(await publish.exportEpub())) return null;
        return Array.from(host.files.get("/out/Saga.epub"));
      },
      {
        w: world({
          metadata: { author: "Eva", language: "pt-BR" },
          entities: [
            { id: "ana", name: "Ana" },
            { id: "rui", name: "Rui" },
          ],
          chapters: [{ id: "c1", title: "Partida", paragraphs: ["[[Ana]] e [[Rui]]: era uma vez — ç."] }],
        }),
      },
    );
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelon-epub-"));
    const file = path.join(dir, "Saga.epub");
    fs.writeFileSync(file, Buffer.from(bytes));
    const check = spawnSync("java", ["-jar", "/usr/share/java/epubcheck.jar", file], { encoding: "utf8" });
    const findings = `${check.stdout}\n${check.stderr}`.split("\n").filter((l) => /^(ERROR|WARNING|FATAL)/.test(l));
    assert.deepEqual(findings, []);
    assert.equal(check.status, 0);
    const names = spawnSync("unzip", ["-Z1", file], { encoding: "utf8" }).stdout.split("\n");
    for (const font of ["lora-400.woff", "lora-400i.woff", "lora-700.woff", "lora-700i.woff"]) {
      assert.ok(
        names.some((n) => n.endsWith(`/${font}`)),
        font,
      );
    }
    const cover = names.find((n) => /cover.*\.png$/i.test(n));
    assert.ok(cover, names.join(" "));
    const png = spawnSync("unzip", ["-p", file, cover]).stdout;
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1600, 2128]);
    const map = names.find((n) => n.endsWith("/connectionmap.png"));
    assert.ok(map, names.join(" "));
    const mapPng = spawnSync("unzip", ["-p", file, map]).stdout;
    assert.deepEqual([mapPng.readUInt32BE(16), mapPng.readUInt32BE(20)], [2000, 1280]);
    fs.rmSync(dir, { recursive: true, force: true });
  });
});
