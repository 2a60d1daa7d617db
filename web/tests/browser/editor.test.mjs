// The chapter editor on the built page with the fake host, driven with the
// keyboard: the `[[` menu, mentions, create-from-selection, sharing, the
// toolbar and links. A world file is opened at start-up and its chapter is
// picked in the sidebar, as a user would.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserSuite } from "./harness.mjs";
import { openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";
import { caretTo, inlineOf, mentionOf, paragraph, press, resolveMentions, settle, textNode } from "./editor-keys.mjs";
import { buildWorld, entityId } from "./world.mjs";

const suite = browserSuite(serveShellPage);
let page;

const file = "/home/user/Saga.kestrel";
const categories = [
  { id: "k-personagem", name: "Personagem", color: "oklch(58% .13 35)" },
  { id: "k-lugar", name: "Lugar", color: "oklch(58% .13 150)" },
  { id: "k-objeto", name: "Objeto", color: "oklch(60% .13 85)" },
];

const people = [
  { name: "Ana Lima", summary: "A viajante" },
  { name: "Rei Ivo", aliases: ["o rei"] },
  { name: "Lisboa", category: 1 },
];

/**
 * Starts the page with a world of these entities (name, category index,
 * aliases, summary) and one chapter holding `content` (or `paragraphs`),
 * picks the chapter in the sidebar and puts the caret at the end of the
 * text. Answers the entities' ids by name.
 */
async function openChapter({ entities = [], content, paragraphs, locale = "pt" } = {}) {
  const ids = Object.fromEntries(entities.map((e) => [e.name, entityId(e.name)]));
  const world = buildWorld({
    categories,
    entities,
    chapters: [
      {
        title: "Capítulo 1",
        ...(content ? { content: resolveMentions(content, ids) } : { paragraphs: paragraphs ?? [""] }),
      },
    ],
  });
  const opened = await openShell(suite.browser, suite.server, {
    files: { [prefsFile]: prefs({ locale, lastOpenedFile: file }), [file]: worldFile(world) },
  });
  page = suite.track(opened.page, opened.consoleErrors);
  await page.locator(".chapter-row-title", { hasText: "Capítulo 1" }).click();
  await page.locator(".chapter-editor .ProseMirror").waitFor();
  await caretTo(page, "end");
  return ids;
}

/** Saves with Ctrl+S and answers the world as written to the file. */
async function saved() {
  await page.evaluate((f) => window.__kestrelonFake.files.delete(f), file);
  await page.keyboard.press("Control+s");
  await page.waitForFunction((f) => window.__kestrelonFake.files.has(f), file);
  return JSON.parse(await page.evaluate((f) => window.__kestrelonFake.fileText(f), file)).kestrel;
}

/**
 * Selects from the start of the text with Shift+ArrowRight, n times, until
 * the editor's selection holds `text` (blocks joined by a space). Under load,
 * headless Chromium now and then drops a caret move sent in quick
 * succession; the selection is then made again, at most three times.
 */
async function selectFromStart(n, text) {
  for (let attempt = 0; attempt < 3; attempt++) {
    await caretTo(page, "start");
    await page.keyboard.down("Shift");
    await press(page, "ArrowRight", n);
    await page.keyboard.up("Shift");
    const got = await page.evaluate(() => {
      const { state } = document.querySelector(".ProseMirror").editor;
      return state.doc.textBetween(state.selection.from, state.selection.to, " ");
    });
    if (got === text) return;
  }
  assert.fail(`could not select "${text}"`);
}

const savedChapter = async () => (await saved()).chapters[0].content;
const editorText = () => page.locator(".ProseMirror").innerText();
const menu = () => page.locator(".mention-popup");
const header = () => page.locator(".mention-popup-header");
const rows = () => page.locator(".mention-popup .mention-item");
const highlightedRow = () => page.locator(".mention-popup .mention-item.highlighted");
const button = (text) => page.locator(".editor-toolbar-button", { hasText: text });

/** Waits for the menu; when it stays shut, says where the keys went and what the editor holds. */
async function menuOpens() {
  try {
    await menu().waitFor();
  } catch (error) {
    const state = await page.evaluate(() => {
      const editor = document.querySelector(".ProseMirror")?.editor;
      const active = document.activeElement;
      return {
        focus: active ? `${active.tagName}.${active.className}` : null,
        doc: editor?.getJSON(),
        selection: editor?.state.selection.toJSON(),
        popups: document.querySelectorAll(".mention-popup").length,
        decorations: document.querySelectorAll(".suggestion").length,
        dialogs: [...document.querySelectorAll("[role=dialog], [role=alertdialog]")].map((d) =>
          d.textContent.slice(0, 120),
        ),
      };
    });
    throw new Error(`the [[ menu stayed shut: ${JSON.stringify(state)}`, { cause: error });
  }
}

describe("the [[ menu", () => {
  it("opens after a space or at the start of a paragraph, not after a letter", async () => {
    await openChapter({ entities: people });
    await page.keyboard.type("palavra[[");
    await settle(page);
    assert.equal(await menu().count(), 0);
    await page.keyboard.press("Enter");
    await page.keyboard.type("[[");
    await menuOpens();
    assert.equal(await header().textContent(), 'vincular "" · 3 resultado(s)');
    await page.keyboard.press("Escape");
    await page.keyboard.type(" e [[li");
    await page.locator(".mention-create", { hasText: '"li"' }).waitFor();
    assert.deepEqual(await rows().allInnerTexts(), [
      "Ana Lima · Personagem\nA viajante",
      "Lisboa · Lugar",
      '+ criar entidade "li"',
    ]);
    // The menu hangs below the typed trigger.
    const [trigger, popup] = await Promise.all([page.locator(".suggestion").boundingBox(), menu().boundingBox()]);
    assert.ok(
      popup.y >= trigger.y + trigger.height && Math.abs(popup.x - trigger.x) < 2,
      JSON.stringify({ trigger, popup }),
    );
  });

  it("moves the highlight around the create row with the arrows", async () => {
    await openChapter({ entities: people });
    await page.keyboard.type("[[");
    await menu().waitFor();
    assert.match(await highlightedRow().innerText(), /^Ana Lima/);
    await page.keyboard.press("ArrowUp");
    assert.equal(await highlightedRow().innerText(), '+ criar entidade ""');
    await page.keyboard.press("ArrowDown");
    assert.match(await highlightedRow().innerText(), /^Ana Lima/);
    await page.keyboard.press("ArrowDown");
    // Only the highlighted row shows a summary, and an empty one shows none.
    assert.equal(await highlightedRow().innerText(), "Rei Ivo · Personagem");
    assert.equal(await page.locator(".mention-item-summary").count(), 0);
  });

  it("inserts the chosen entity and one space with Enter, keeping the text after the caret", async () => {
    const ids = await openChapter({ entities: people, paragraphs: ["Viu  ontem."] });
    await press(page, "ArrowLeft", 7);
    await page.keyboard.type("[[o rei");
    await page.locator(".mention-create", { hasText: '"o rei"' }).waitFor();
    assert.equal(await rows().count(), 2);
    await page.keyboard.press("Enter");
    await menu().waitFor({ state: "detached" });
    await page.keyboard.type("x");
    assert.equal(await editorText(), "Viu Rei Ivo x ontem.");
    assert.deepEqual(inlineOf(await savedChapter()), [
      textNode("Viu "),
      { type: "entityMention", attrs: { entityId: ids["Rei Ivo"], label: null } },
      textNode(" x ontem."),
    ]);
    // In the category's colour, under the entity's id.
    const chip = page.locator(".entity-mention");
    assert.equal(await chip.getAttribute("data-entity-id"), ids["Rei Ivo"]);
    assert.equal(await chip.evaluate((el) => el.style.getPropertyValue("--mention-color")), categories[0].color);
  });

  it("lets a space or a full stop typed right after the chosen entity take the place of its space", async () => {
    const ids = await openChapter({ entities: people, paragraphs: ["Viu "] });
    await page.keyboard.type("[[ana");
    await highlightedRow().filter({ hasText: "Ana Lima" }).waitFor();
    await page.keyboard.press("Enter");
    await menu().waitFor({ state: "detached" });
    await page.keyboard.type(" e [[rei");
    await highlightedRow().filter({ hasText: "Rei Ivo" }).waitFor();
    await page.keyboard.press("Enter");
    await menu().waitFor({ state: "detached" });
    await page.keyboard.type(". Fim");
    assert.equal(await editorText(), "Viu Ana Lima e Rei Ivo. Fim");
    assert.deepEqual(inlineOf(await savedChapter()), [
      textNode("Viu "),
      { type: "entityMention", attrs: { entityId: ids["Ana Lima"], label: null } },
      textNode(" e "),
      { type: "entityMention", attrs: { entityId: ids["Rei Ivo"], label: null } },
      textNode(". Fim"),
    ]);
  });

  it("shows a label written before :: in place of the name", async () => {
    const ids = await openChapter({ entities: people });
    await page.keyboard.type("[[o velho::ivo");
    await header().filter({ hasText: "1 resultado" }).waitFor();
    assert.equal(await header().textContent(), 'exibir "o velho" · vincular a "ivo" · 1 resultado(s)');
    await page.keyboard.press("Enter");
    await menu().waitFor({ state: "detached" });
    assert.equal(await page.locator(".entity-mention").innerText(), "o velho");
    assert.deepEqual(inlineOf(await savedChapter()), [
      { type: "entityMention", attrs: { entityId: ids["Rei Ivo"], label: "o velho" } },
      textNode(" "),
    ]);
  });

  it("leaves plain text after Escape, and opens again when the caret comes back", async () => {
    await openChapter({ entities: people });
    await page.keyboard.type("Um [[An");
    await menu().waitFor();
    await page.keyboard.press("Escape");
    await menu().waitFor({ state: "detached" });
    await page.keyboard.type("a Lima]]");
    await settle(page);
    assert.equal(await menu().count(), 0);
    assert.equal(await editorText(), "Um [[Ana Lima]]");
    // Away to where no trigger is, and back into the query.
    await press(page, "ArrowLeft", 12);
    await press(page, "ArrowRight", 12);
    // "]]" stays in the query: only the create row is left.
    await page.locator(".mention-create", { hasText: '"Ana Lima]]"' }).waitFor();
    assert.deepEqual(await rows().allInnerTexts(), ['+ criar entidade "Ana Lima]]"']);
    await page.keyboard.press("Escape");
    assert.deepEqual(inlineOf(await savedChapter()), [textNode("Um [[Ana Lima]]")]);
  });

  it("creates an entity in the chosen category from the create row and mentions it", async () => {
    await openChapter({ entities: people });
    await page.keyboard.type("[[ Bia ");
    await menu().waitFor();
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await page.locator(".mention-category-picker").waitFor();
    assert.equal(await header().textContent(), "Nova entidade:  Bia ");
    assert.deepEqual(await page.locator(".category-pill").allInnerTexts(), ["Personagem", "Lugar", "Objeto"]);
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.locator(".category-pill.highlighted").innerText(), "Lugar");
    await page.keyboard.press("Enter");
    await menu().waitFor({ state: "detached" });
    assert.equal(await page.locator(".entity-mention").innerText(), "Bia");
    const world = await saved();
    const made = world.entities.at(-1);
    assert.deepEqual([made.name, made.categoryId], ["Bia", categories[1].id]);
    assert.deepEqual(inlineOf(world.chapters[0].content), [
      { type: "entityMention", attrs: { entityId: made.id, label: null } },
      textNode(" "),
    ]);
  });

  it("names an entity made from a blank search in the interface's language: New entry in English", async () => {
    await openChapter({ locale: "en" });
    await page.keyboard.type("[[");
    await menu().waitFor();
    assert.equal(await header().textContent(), 'link "" · 0 result(s)');
    assert.equal(await highlightedRow().innerText(), '+ create entry ""');
    await page.keyboard.press("Enter");
    assert.equal(await header().textContent(), "New entry: unnamed");
    await page.keyboard.press("Enter");
    await menu().waitFor({ state: "detached" });
    assert.equal((await saved()).entities[0].name, "New entry");
  });

  it("closes and stays closed after a press on the toolbar", async () => {
    await openChapter({ entities: people });
    await page.keyboard.type("[[Ana");
    await menu().waitFor();
    await button(/^B$/).click();
    await menu().waitFor({ state: "detached" });
    await page.keyboard.type("x");
    await settle(page);
    assert.equal(await menu().count(), 0);
  });
});

describe("mentions", () => {
  const story = {
    type: "doc",
    content: [
      paragraph(
        mentionOf("Ana Lima"),
        textNode(" e "),
        mentionOf("Ana Lima", "a moça"),
        textNode(" em "),
        mentionOf("Lisboa"),
        textNode(" com "),
        mentionOf("Ninguém"),
      ),
    ],
  };

  it("show the entity's current name, the label, or a broken chip for a missing entity", async () => {
    await openChapter({ entities: people, content: story });
    assert.deepEqual(await page.locator(".entity-mention").allInnerTexts(), [
      "Ana Lima",
      "a moça",
      "Lisboa",
      "entidade removida",
    ]);
    const broken = page.locator(".entity-mention-broken");
    assert.equal(await broken.count(), 1);
    assert.equal(await broken.getAttribute("data-entity-id"), null);
    assert.equal(await broken.evaluate((el) => getComputedStyle(el).fontStyle), "italic");
    // A chip that opens names the key that opens it; a broken one opens nothing.
    assert.deepEqual(
      await page
        .locator(".entity-mention")
        .evaluateAll((chips) => chips.map((c) => c.getAttribute("aria-keyshortcuts"))),
      ["Control+Enter", "Control+Enter", "Control+Enter", null],
    );
  });

  it("open their entity on a click, and show its new name after a rename", async () => {
    await openChapter({ entities: people, content: story });
    const before = (await saved()).chapters[0].content;
    await page.locator(".entity-mention", { hasText: "Lisboa" }).click();
    const name = page.locator(".entity-name-input");
    await name.waitFor();
    assert.equal(await name.inputValue(), "Lisboa");
    await name.fill("Porto");
    await page.locator(".chapter-row-title", { hasText: "Capítulo 1" }).click();
    await page.locator(".entity-mention", { hasText: "Porto" }).waitFor();
    assert.deepEqual(await page.locator(".entity-mention").allInnerTexts(), [
      "Ana Lima",
      "a moça",
      "Porto",
      "entidade removida",
    ]);
    assert.deepEqual((await saved()).chapters[0].content, before);
  });
});

describe("create from the selection", () => {
  it("names the entity by the text across two paragraphs and joins them at the mention", async () => {
    await openChapter({ entities: people, paragraphs: ["Ana", "Lima chegou."] });
    assert.equal(await button("Nova entidade").isDisabled(), true);
    // "Ana", the paragraph break and "Lima".
    await selectFromStart(8, "Ana Lima");
    assert.equal(
      await button("Nova entidade").getAttribute("title"),
      "Criar entidade com o texto selecionado (Ctrl+Shift+E)",
    );
    await page.keyboard.press("Control+Shift+E");
    await page.locator(".entity-mention").waitFor();
    // The caret is after the mention.
    await page.keyboard.type("!");
    assert.equal(await editorText(), "Ana Lima! chegou.");
    const world = await saved();
    const made = world.entities.at(-1);
    assert.deepEqual([made.name, made.categoryId, world.entities.length], ["Ana Lima", categories[0].id, 4]);
    assert.deepEqual(world.chapters[0].content, {
      type: "doc",
      content: [paragraph({ type: "entityMention", attrs: { entityId: made.id, label: null } }, textNode("! chegou."))],
    });
  });

  it("does nothing with an empty selection, nor with white space alone", async () => {
    await openChapter({ paragraphs: ["um   dois"] });
    await page.keyboard.press("Control+Shift+E");
    await press(page, "ArrowLeft", 4);
    await page.keyboard.down("Shift");
    await press(page, "ArrowLeft", 3);
    await page.keyboard.up("Shift");
    assert.equal(await button("Nova entidade").isEnabled(), true);
    await page.keyboard.press("Control+Shift+E");
    await settle(page);
    const world = await saved();
    assert.deepEqual(
      [world.entities.length, world.chapters[0].content],
      [0, { type: "doc", content: [paragraph(textNode("um   dois"))] }],
    );
  });

  it("shares the selected passage with each mention as its entity's name", async () => {
    await openChapter({
      entities: people,
      content: {
        type: "doc",
        content: [paragraph(textNode("o "), mentionOf("Rei Ivo", "o velho"), textNode(" chegou"))],
      },
    });
    await page.keyboard.press("Control+a");
    await settle(page);
    await page.locator(".editor-toolbar-share").click();
    // The passage is what a saved card records.
    await page.evaluate(() => window.__kestrelonFake.saveAnswers.push("/home/user/trecho.png"));
    await page.getByRole("button", { name: "Salvar imagem" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    assert.equal((await saved()).sharedExcerpts[0].text, "o Rei Ivo chegou");
  });
});

describe("the toolbar and links", () => {
  it("toggles formats and shows which are active at the caret", async () => {
    await openChapter();
    await button(/^B$/).click();
    await page.keyboard.type("forte");
    assert.match(await button(/^B$/).getAttribute("class"), /\bactive\b/);
    await button(/^H1$/).click();
    assert.match(await button(/^H1$/).getAttribute("class"), /\bactive\b/);
    assert.deepEqual((await savedChapter()).content[0], {
      type: "heading",
      attrs: { level: 1 },
      content: [textNode("forte", [{ type: "bold" }])],
    });
  });

  it("leaves the shell's keys to the shell: Ctrl+Shift+S asks where to save and strikes nothing through", async () => {
    await openChapter({ paragraphs: ["Era uma vez"] });
    await selectFromStart(3, "Era");
    await page.keyboard.press("Control+Shift+S");
    await page.waitForFunction(() => window.__kestrelonFake.dialogCalls.some((c) => c.kind === "save"));
    await settle(page);
    assert.equal(await page.locator(".ProseMirror s").count(), 0);
    const selected = await page.evaluate(() => {
      const { state } = document.querySelector(".ProseMirror").editor;
      return state.doc.textBetween(state.selection.from, state.selection.to, " ");
    });
    assert.equal(selected, "Era");
    assert.deepEqual((await savedChapter()).content, [paragraph(textNode("Era uma vez"))]);
  });

  it("opens a link with the URL opener and never in the page", async () => {
    const link = {
      type: "link",
      attrs: {
        href: "https://example.org/a",
        target: "_blank",
        rel: "noopener noreferrer nofollow",
        class: null,
        title: null,
      },
    };
    await openChapter({ content: { type: "doc", content: [paragraph(textNode("site", [link]))] } });
    const at = page.url();
    const pages = suite.browser.context.pages().length;
    await page.locator(".ProseMirror a").click();
    await page.waitForFunction(() => window.__kestrelonFake.openedUrls.length > 0);
    await settle(page);
    assert.deepEqual(await page.evaluate(() => window.__kestrelonFake.openedUrls), ["https://example.org/a"]);
    assert.equal(page.url(), at);
    assert.equal(suite.browser.context.pages().length, pages);
  });
});

describe("pasting", () => {
  it("takes a web page's table as lines, one a row, its cells apart", async () => {
    await openChapter({ paragraphs: ["Elenco:"] });
    await page.keyboard.press("Enter");
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData(
        "text/html",
        '<meta charset="utf-8"><table><thead><tr><th>Nome</th><th>Idade</th></tr></thead><tbody><tr><td><a href="https://example.org/ana">Ana</a> Lima</td><td>30</td></tr></tbody></table>',
      );
      data.setData("text/plain", "Nome\tIdade\nAna Lima\t30");
      document
        .querySelector(".ProseMirror")
        .dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.locator(".ProseMirror", { hasText: "Idade" }).waitFor();
    const lines = (await savedChapter()).content.map((b) => (b.content ?? []).map((n) => n.text).join(""));
    assert.deepEqual(
      lines.filter((l) => l !== ""),
      ["Elenco:", "Nome Idade", "Ana Lima 30"],
    );
    assert.equal(await page.locator(".ProseMirror a").getAttribute("href"), "https://example.org/ana");
  });
});

describe("a chapter holding what the editor has not", () => {
  it("shows its text and keeps it when typed in and saved", async () => {
    await openChapter({
      content: {
        type: "doc",
        content: [
          paragraph(textNode("Antes da imagem.")),
          { type: "image", attrs: { src: "mapa.png" } },
          paragraph({ type: "text", marks: [{ type: "highlight" }], text: "Fim" }, { type: "text", text: "" }),
        ],
      },
    });
    assert.equal(await editorText(), "Antes da imagem.\n\nFim");
    await page.keyboard.type("!");
    assert.deepEqual((await savedChapter()).content, [
      paragraph(textNode("Antes da imagem.")),
      paragraph(textNode("Fim!")),
    ]);
  });
});

describe("picking a chapter", () => {
  it("shows it from its top, whatever the panel's scroll in the chapter before", async () => {
    const long = (word) => Array.from({ length: 120 }, (_, i) => `${word} ${i}.`);
    const world = buildWorld({
      categories,
      chapters: [
        { title: "Primeiro", paragraphs: long("Névoa") },
        { title: "Segundo", paragraphs: long("Porto") },
      ],
    });
    const opened = await openShell(suite.browser, suite.server, {
      files: { [prefsFile]: prefs({ locale: "pt", lastOpenedFile: file }), [file]: worldFile(world) },
    });
    page = suite.track(opened.page, opened.consoleErrors);
    const panelTop = () => page.evaluate(() => document.querySelector(".main-panel-content").scrollTop);
    await page.locator(".chapter-row-title", { hasText: "Primeiro" }).click();
    await page.locator(".ProseMirror", { hasText: "Névoa 119." }).waitFor();
    await page.evaluate(() => document.querySelector(".main-panel-content").scrollTo(0, 2000));
    assert.ok((await panelTop()) > 0, "the first chapter is scrolled down");
    await page.locator(".chapter-row-title", { hasText: "Segundo" }).click();
    await page.locator(".ProseMirror", { hasText: "Porto 119." }).waitFor();
    await settle(page);
    assert.equal(await panelTop(), 0);
    const title = await page.locator(".chapter-title-input").boundingBox();
    const panel = await page.locator(".main-panel-content").boundingBox();
    assert.ok(title.y >= panel.y, "the chapter's title is in view");
  });
});
