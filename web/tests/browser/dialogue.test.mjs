// Writing Portuguese dialogue in a chapter on the built page with the fake
// host, typed with real keys: a line that starts with a hyphen stays a
// paragraph, [[ opens after an opening quotation mark and finds a name typed
// without its accents, the status bar counts words, and the chapter's tag
// field finds a tag without its accents and answers Down and Enter.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserSuite } from "./harness.mjs";
import { openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";
import { caretTo, inlineOf, settle } from "./editor-keys.mjs";
import { buildWorld, entityId, tagId } from "./world.mjs";

const suite = browserSuite(serveShellPage);
let page;

const file = "/home/user/Saga.kestrel";

/** Starts the page with the world, picks its chapter and puts the caret at the end of its text. */
async function openChapter() {
  const world = buildWorld({
    categories: ["Personagem", "Lugar"],
    entities: [{ name: "Árvore-Mãe", category: 1 }, { name: "Arvoredo Seco", category: 1 }, "Iara"],
    chapters: [{ title: "Capítulo 1", paragraphs: [""] }],
    tags: ["família", "guerra"],
  });
  const opened = await openShell(suite.browser, suite.server, {
    files: { [prefsFile]: prefs({ locale: "pt", lastOpenedFile: file }), [file]: worldFile(world) },
  });
  page = suite.track(opened.page, opened.consoleErrors);
  await page.locator(".chapter-row-title", { hasText: "Capítulo 1" }).click();
  await page.locator(".chapter-editor .ProseMirror").waitFor();
  await caretTo(page, "end");
}

/** Saves with Ctrl+S and answers the world as written to the file. */
async function saved() {
  await page.evaluate((f) => window.__kestrelonFake.files.delete(f), file);
  await page.keyboard.press("Control+s");
  await page.waitForFunction((f) => window.__kestrelonFake.files.has(f), file);
  return JSON.parse(await page.evaluate((f) => window.__kestrelonFake.fileText(f), file)).kestrel;
}

const rows = () => page.locator(".mention-popup .mention-item");

describe("writing dialogue", () => {
  it("keeps lines that start with a hyphen as paragraphs, mentions after a quotation mark, and counts words", async () => {
    await openChapter();
    await page.keyboard.type("- Vamos, disse ");
    await page.keyboard.type("[[iara");
    await rows().first().waitFor();
    await page.keyboard.press("Enter");
    await page.locator(".mention-popup").waitFor({ state: "detached" });
    await page.keyboard.type(".");
    await page.keyboard.press("Enter");
    // Typed without accents, after an opening quotation mark: both trees are
    // offered, the one without accents first.
    await page.keyboard.type("- “[[arvore");
    await page.locator(".mention-create", { hasText: '"arvore"' }).waitFor();
    assert.deepEqual(await rows().allInnerTexts(), [
      "Arvoredo Seco · Lugar",
      "Árvore-Mãe · Lugar",
      '+ criar entidade "arvore"',
    ]);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await page.locator(".mention-popup").waitFor({ state: "detached" });
    await page.keyboard.type("”, gritou.");
    await page.keyboard.press("Enter");
    await page.keyboard.type("* um item");
    await settle(page);
    // "-", "“" and "”," are no words: 3 + 2, and "um item".
    await page.locator(".status-bar", { hasText: "7 palavras" }).waitFor();
    const content = (await saved()).chapters[0].content;
    // The editor keeps an empty paragraph after a list.
    assert.deepEqual(
      content.content.map((b) => (b.content ? b.type : "empty")),
      ["paragraph", "paragraph", "bulletList", "empty"],
    );
    assert.deepEqual(inlineOf({ content: content.content.slice(0, 2) }), [
      { type: "text", text: "- Vamos, disse " },
      { type: "entityMention", attrs: { entityId: entityId("Iara"), label: null } },
      { type: "text", text: "." },
      { type: "text", text: "- “" },
      { type: "entityMention", attrs: { entityId: entityId("Árvore-Mãe"), label: null } },
      { type: "text", text: "”, gritou." },
    ]);
  });

  it("finds a tag typed without its accents and picks it with Down and Enter", async () => {
    await openChapter();
    const field = page.locator(".chapter-tags-row input");
    await field.click();
    await page.keyboard.type("familia");
    await page.locator(".tag-suggestion-item", { hasText: "família" }).waitFor();
    await page.keyboard.press("ArrowDown");
    await page.locator(".tag-suggestion-item.highlighted", { hasText: "família" }).waitFor();
    await page.keyboard.press("Enter");
    await page.locator(".tag-chip.removable", { hasText: "família" }).waitFor();
    const world = await saved();
    assert.deepEqual(
      world.tags.map((t) => t.name),
      ["família", "guerra"],
    );
    assert.deepEqual(world.chapters[0].tags, [tagId("família")]);
  });
});
