// The publish workspace in the built page: opened from the top bar on a
// small world, a preset saved from the export footer's menu, and an EPUB
// exported from the footer. The fake host carries `export_epub` to the
// native host's command-line driver, so the written file is a real EPUB.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { browserSuite, readability } from "./harness.mjs";
import { driver, runHostCommand } from "./native-driver.mjs";
import { oneChapterWorld, openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";
import { buildWorld } from "./world.mjs";

const sagaFile = "/home/user/Saga.kestrel";
const epubFile = "/home/user/Livros/Saga.epub";

const suite = browserSuite(serveShellPage);
let tmp;

before(() => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelon-ws-out-"));
});
after(() => {
  fs.rmSync(tmp, { recursive: true, force: true });
});

async function openPublish(world) {
  const { page, consoleErrors } = await openShell(suite.browser, suite.server, {
    inside: true,
    files: { [prefsFile]: prefs(), [sagaFile]: worldFile(world) },
    pendingFile: sagaFile,
    saveAnswers: [epubFile],
  });
  if (driver) await page.exposeFunction("runHostCommand", runHostCommand);
  await page.locator(".top-bar [aria-label='Publicar']").first().click();
  await page.locator(".publish-page").waitFor();
  return { page, consoleErrors };
}

describe("publish workspace", () => {
  it("opens on the metadata section with the rail in the sidebar and the footer's summary", async () => {
    const world = oneChapterWorld("Saga", "Era uma vez um reino");
    const { page, consoleErrors } = await openPublish(world);
    assert.equal(await page.locator(".publish-center-header h1").textContent(), "Metadados");
    assert.equal(await page.locator(".publish-export-button").textContent(), "Exportar EPUB");
    assert.equal(await page.locator(".publish-footer-summary").textContent(), "1 capítulo · 5 palavras · ~320 kB");
    const rail = page.locator("nav.publish-rail");
    assert.deepEqual(await rail.locator(".publish-rail-name").allTextContents(), [
      "Metadados",
      "Capa",
      "Conteúdo",
      "Formato",
    ]);
    assert.equal(await rail.locator(".publish-rail-status-note").textContent(), "Falta: idioma definido.");

    await rail.locator(".publish-rail-item", { hasText: "Formato" }).click();
    assert.equal(await page.locator(".publish-center-header h1").textContent(), "Formato");
    assert.equal(await rail.locator(".publish-rail-item.active").getAttribute("aria-current"), "step");
    // The panel stands beside the form at this width.
    const box = await page.locator(".publish-panel").boundingBox();
    assert.equal(box.width, 300);
    await page.setViewportSize({ width: 1000, height: 800 });
    assert.equal((await page.locator(".publish-panel").boundingBox()).width, 260);
    await page.setViewportSize({ width: 960, height: 800 });
    const [centre, panel] = [
      await page.locator(".publish-center").boundingBox(),
      await page.locator(".publish-panel").boundingBox(),
    ];
    assert.ok(
      panel.y >= centre.y + centre.height - 1 && panel.width === centre.width,
      JSON.stringify({ centre, panel }),
    );
    assert.deepEqual(consoleErrors, []);
    await page.close();
  });

  it("shows every section of a world edited by hand: missing groups of its publish settings read as their defaults, any text an id", async () => {
    const world = buildWorld({
      name: "Saga",
      categories: [{ name: "Personagem", id: "__proto__" }],
      entities: ["Ana"],
      chapters: [{ paragraphs: ["Era [[Ana]]"] }],
    });
    world.publish = { format: "markdown", mentions: 5, chapterOrder: "x", presets: "x", epub: { embedFonts: true } };
    const { page, consoleErrors } = await openPublish(world);
    const rail = page.locator("nav.publish-rail");
    for (const section of ["Capa", "Conteúdo", "Formato", "Metadados"]) {
      await rail.locator(".publish-rail-item", { hasText: section }).click();
      assert.equal(await page.locator(".publish-center-header h1").textContent(), section);
    }
    assert.equal(await page.locator(".publish-export-button").textContent(), "Exportar Markdown");
    assert.equal(await page.locator(".error-boundary").count(), 0);
    assert.deepEqual(consoleErrors, []);
    await page.close();
  });

  it("draws the Rights chooser in the page's colours in both themes; an empty publication date shows nothing until it is typed in", async () => {
    const { page } = await openPublish(oneChapterWorld("Saga"));
    const rights = page.locator(".publish-field", { hasText: "Direitos" }).locator("select");
    const date = page.locator(".publish-field", { hasText: "Publicação" }).locator("input[type=date]");
    const ink = (locator) => locator.evaluate((el) => getComputedStyle(el).color);
    for (const theme of ["light", "dark"]) {
      await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
      const seen = await readability(rights);
      assert.equal(seen.appearance, "none", theme);
      assert.ok(seen.contrast >= 4.5, `${theme}: contrast ${seen.contrast}`);
      const option = await readability(rights.locator("option").first());
      assert.ok(option.contrast >= 4.5, `${theme} list: contrast ${option.contrast}`);
      assert.equal(await ink(date), "rgba(0, 0, 0, 0)", `${theme}: the empty date shows nothing`);
    }
    await date.focus();
    assert.notEqual(await ink(date), "rgba(0, 0, 0, 0)", "its fields show while it is being typed in");
    await date.blur();
    assert.equal(await ink(date), "rgba(0, 0, 0, 0)");
    await date.fill("2024-05-01");
    await date.blur();
    const { contrast } = await readability(date);
    assert.ok(contrast >= 4.5, `a stored date in full ink: contrast ${contrast}`);
    await page.keyboard.press("Control+s");
    await page.waitForFunction((file) => window.__kestrelonFake.fileText(file).includes('"publishedAt"'), sagaFile);
    const stored = JSON.parse(await page.evaluate((file) => window.__kestrelonFake.fileText(file), sagaFile)).kestrel;
    assert.equal(stored.metadata.publishedAt, "2024-05-01");
    await page.close();
  });

  it("saves a preset from the footer's menu into the world", async () => {
    const { page } = await openPublish(oneChapterWorld("Saga"));
    await page.locator(".publish-split-button").click();
    assert.equal(await page.locator(".publish-split-button").getAttribute("aria-expanded"), "true");
    await page.getByRole("menuitem", { name: "Salvar como predefinição…" }).click();
    assert.equal(await page.locator(".publish-split-menu").count(), 0);
    const input = page.getByPlaceholder("Nome da predefinição");
    assert.equal(await input.evaluate((el) => el === document.activeElement), true);
    await input.fill("  Impressão  ");
    await input.press("Enter");
    assert.equal(await page.locator(".publish-preset.active").textContent(), "Impressão");
    await page.keyboard.press("Control+s");
    await page.waitForFunction((file) => window.__kestrelonFake.fileText(file).includes("Impress"), sagaFile);
    const saved = JSON.parse(await page.evaluate((file) => window.__kestrelonFake.fileText(file), sagaFile)).kestrel
      .publish;
    assert.deepEqual(
      saved.presets.map((p) => [p.name, p.settings.format, "presets" in p.settings]),
      [["Impressão", "epub", false]],
    );
    assert.equal(saved.activePresetId, saved.presets[0].id);
    assert.equal(await page.locator(".publish-preset.add").textContent(), "+ Salvar atual…");
    await page.close();
  });

  it("imports a world map from a picked PNG, scaled to 1600 pixels wide, and turns its page on", async () => {
    const { page, consoleErrors } = await openPublish(oneChapterWorld("Saga"));
    await page.locator(".publish-rail-item", { hasText: "Conteúdo" }).click();
    await page.evaluate(async () => {
      const canvas = Object.assign(document.createElement("canvas"), { width: 3200, height: 2000 });
      const ctx = canvas.getContext("2d");
      ctx.fillStyle = "#c03020";
      ctx.fillRect(0, 0, 3200, 2000);
      const blob = await new Promise((r) => canvas.toBlob(r, "image/png"));
      // A PNG under a JPEG name: the bytes decide.
      window.__kestrelonFake.files.set("/home/user/mapa.jpg", new Uint8Array(await blob.arrayBuffer()));
      window.__kestrelonFake.openAnswers.push("/home/user/mapa.jpg");
    });
    const mapBox = page.getByRole("checkbox", { name: "Mapa do mundo (imagem)" });
    assert.equal(await mapBox.isDisabled(), true);
    await page.getByRole("button", { name: "Escolher imagem" }).click();
    const thumb = page.locator(".publish-map-thumb");
    await thumb.waitFor();
    const picture = await thumb.evaluate(async (img) => {
      await img.decode();
      const ctx = Object.assign(document.createElement("canvas"), { width: 1, height: 1 }).getContext("2d");
      ctx.drawImage(img, 800, 500, 1, 1, 0, 0, 1, 1);
      return {
        src: img.src.slice(0, 23),
        size: [img.naturalWidth, img.naturalHeight],
        pixel: Array.from(ctx.getImageData(0, 0, 1, 1).data),
      };
    });
    assert.equal(picture.src, "data:image/jpeg;base64,");
    assert.deepEqual(picture.size, [1600, 1000]);
    assert.ok(Math.abs(picture.pixel[0] - 0xc0) < 8 && Math.abs(picture.pixel[1] - 0x30) < 8, String(picture.pixel));
    assert.equal(await mapBox.isChecked(), true);
    assert.equal(await mapBox.isDisabled(), false);
    await page.getByRole("button", { name: "Remover o mapa" }).click();
    assert.equal(await mapBox.isChecked(), false);
    assert.equal(await page.locator(".publish-map-thumb").count(), 0);
    assert.deepEqual(consoleErrors, []);
    await page.close();
  });

  it("drags the title over the cover with the mouse and keeps it inside the cover", async () => {
    const { page, consoleErrors } = await openPublish(oneChapterWorld("Saga"));
    await page.locator(".publish-rail-item", { hasText: "Capa" }).click();
    const stage = page.locator(".publish-cover-stage > .cover-preview");
    const box = await stage.boundingBox();
    assert.deepEqual([box.width, box.height], [300, 399]);
    const title = stage.locator(".cover-text", { hasText: "Saga" });
    const from = await title.boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.keyboard.down("Alt");
    await page.mouse.down();
    await page.mouse.move(box.x + 75, box.y + 0.75 * 399, { steps: 4 });
    assert.match(await stage.getAttribute("class"), /with-guides/);
    await page.mouse.move(box.x + 75, box.y - 200);
    await page.mouse.up();
    await page.keyboard.up("Alt");
    assert.doesNotMatch(await stage.getAttribute("class"), /with-guides/);
    const at = await title.evaluate((el) => [el.style.left, el.style.top]);
    assert.deepEqual(at, ["75px", "0px"]);
    assert.equal(
      await page
        .locator(".publish-rail-badge")
        .nth(1)
        .evaluate((el) => el.classList.contains("done")),
      true,
    );
    assert.equal(await page.locator(".publish-cover-aside b").textContent(), "atinge AA");
    assert.deepEqual(consoleErrors, []);
    await page.close();
  });

  it("sets a picked square image as the cover background, cropped to 1600 × 2560", async () => {
    const { page, consoleErrors } = await openPublish(oneChapterWorld("Saga"));
    await page.locator(".publish-rail-item", { hasText: "Capa" }).click();
    await page.evaluate(async () => {
      // A square picture in three upright bands: red, green and blue.
      const canvas = Object.assign(document.createElement("canvas"), { width: 900, height: 900 });
      const ctx = canvas.getContext("2d");
      ["#ff0000", "#00ff00", "#0000ff"].forEach((colour, i) => {
        ctx.fillStyle = colour;
        ctx.fillRect(300 * i, 0, 300, 900);
      });
      const blob = await new Promise((r) => canvas.toBlob(r, "image/png"));
      window.__kestrelonFake.files.set("/home/user/capa.png", new Uint8Array(await blob.arrayBuffer()));
      window.__kestrelonFake.openAnswers.push("/home/user/capa.png");
    });
    await page.getByRole("button", { name: "Escolher imagem" }).click();
    await page.getByRole("button", { name: "Remover imagem" }).waitFor();
    const columns = [100, 450, 800, 1150, 1500];
    const picture = await page.locator(".publish-cover-stage > .cover-preview").evaluate(async (el, columns) => {
      const url = getComputedStyle(el).backgroundImage.slice(5, -2);
      const img = new Image();
      img.src = url;
      await img.decode();
      const ctx = Object.assign(document.createElement("canvas"), { width: 1600, height: 2560 }).getContext("2d");
      ctx.drawImage(img, 0, 0);
      // The strongest channel of a pixel: 0 red, 1 green, 2 blue.
      const band = (x, y) => {
        const px = Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3));
        return px.indexOf(Math.max(...px));
      };
      return {
        type: url.slice(0, 23),
        size: [img.naturalWidth, img.naturalHeight],
        middle: columns.map((x) => band(x, 1280)),
        top: columns.map((x) => band(x, 10)),
        bottom: columns.map((x) => band(x, 2550)),
      };
    }, columns);
    assert.equal(picture.type, "data:image/jpeg;base64,");
    assert.deepEqual(picture.size, [1600, 2560]);
    // The centred crop keeps the middle 562.5 of the 900 columns, at full
    // height: a sliver of red and of blue at the sides, green between. A
    // stretched picture would show red up to 533 and blue from 1067.
    const cropped = [0, 1, 1, 1, 2];
    assert.deepEqual(picture, { ...picture, middle: cropped, top: cropped, bottom: cropped });
    assert.equal(await page.locator(".publish-cover-aside b").textContent(), "não verificável");
    assert.deepEqual(consoleErrors, []);
    await page.close();
  });

  it(
    "exports the book as an EPUB from the footer's main button",
    { skip: !driver && "the native command-line driver is not built" },
    async () => {
      const { page, consoleErrors } = await openPublish(oneChapterWorld("Saga", "Era uma vez um reino"));
      await page.evaluate(() => {
        window.__kestrelonFake.commands.set("export_epub", (args) =>
          // Byte arrays cross to the driver as numbers, as on the script-message road.
          window.runHostCommand(
            "export_epub",
            JSON.parse(JSON.stringify(args, (_k, v) => (ArrayBuffer.isView(v) ? Array.from(v) : v))),
          ),
        );
      });
      await page.locator(".publish-export-button").click();
      await page.waitForFunction((file) => window.__kestrelonFake.files.has(file), epubFile);
      await page.locator(".publish-export-button:not([disabled])").waitFor();
      assert.equal(await page.locator(".publish-export-button").textContent(), "Exportar EPUB");
      const { bytes, dialogs, messages } = await page.evaluate((file) => {
        const fake = window.__kestrelonFake;
        return { bytes: Array.from(fake.files.get(file)), dialogs: fake.dialogCalls, messages: fake.messages };
      }, epubFile);
      assert.deepEqual(messages, []);
      assert.equal(dialogs.length, 1);
      assert.equal(dialogs[0].kind, "save");
      assert.match(String(dialogs[0].options.defaultPath), /Saga\.epub$/);
      const out = path.join(tmp, "Saga.epub");
      fs.writeFileSync(out, Buffer.from(bytes));
      assert.equal(execFileSync("unzip", ["-p", out, "mimetype"], { encoding: "utf8" }), "application/epub+zip");
      const listing = execFileSync("unzip", ["-Z1", out], { encoding: "utf8" });
      const opf = listing.split("\n").find((name) => name.endsWith(".opf"));
      assert.match(execFileSync("unzip", ["-p", out, opf], { encoding: "utf8" }), /<dc:title[^>]*>Saga<\/dc:title>/);
      const body = listing
        .split("\n")
        .filter((name) => name.endsWith(".xhtml"))
        .map((name) => execFileSync("unzip", ["-p", out, name], { encoding: "utf8" }))
        .join("\n");
      assert.match(body, /Era uma vez um reino|ra uma vez um reino/);
      assert.deepEqual(consoleErrors, []);
      await page.close();
    },
  );
});
