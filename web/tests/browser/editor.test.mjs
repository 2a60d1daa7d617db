// The chapter editor in headless Chromium, driven with the keyboard: the
// `[[` menu, mentions that follow their entities, create-from-selection,
// the highlight of a navigation request and links.

import { after, afterEach, before, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launch, serve } from "./harness.mjs";
import { buildEditorPage } from "./editor-page/build.mjs";

let server;
let browser;
let page;

before(async () => {
  server = await serve(await buildEditorPage());
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Each test on a page of its own.
beforeEach(async () => {
  browser.pageErrors.length = 0;
  page = await browser.newPage();
  page.setDefaultTimeout(5000);
  await page.goto(server.url);
});

afterEach(async () => {
  await page.close();
  assert.deepEqual(browser.pageErrors, []);
});

/**
 * A new world with entities (name, category index, optional aliases and
 * summary) and one chapter of the given document, where a mention's
 * `entityId` "@Name" stands for the id of the entity of that name. Answers
 * the ids by name. The editor is focused at the end of the text.
 */
async function setup({ entities = [], content, paragraphs } = {}) {
  const ids = await page.evaluate(
    ({ entities, content, paragraphs }) => {
      const { kestrelStore, navigationStore, i18nStore, shared, created, host } = window.kestrelon;
      i18nStore.getState().setLocale("pt");
      navigationStore.setState({ requested: null, highlightedEntityId: null });
      shared.length = 0;
      created.length = 0;
      host.openedUrls.length = 0;
      const s = kestrelStore.getState();
      s.closeKestrel();
      s.newKestrel("Mundo");
      const world = kestrelStore.getState().kestrel;
      const ids = {};
      for (const e of entities) {
        const made = s.addEntity(world.categories[e.category ?? 0].id, e.name);
        s.updateEntity(made.id, { aliases: e.aliases ?? [], summary: e.summary ?? "" });
        ids[e.name] = made.id;
      }
      let doc = content;
      if (paragraphs) doc = { type: "doc", content: paragraphs.map((t) => ({ type: "paragraph", content: [{ type: "text", text: t }] })) };
      const resolve = (node) => {
        const id = node.attrs?.entityId;
        const attrs = typeof id === "string" && id.startsWith("@") ? { ...node.attrs, entityId: ids[id.slice(1)] } : node.attrs;
        return { ...node, ...(attrs && { attrs }), ...(node.content && { content: node.content.map(resolve) }) };
      };
      // The chapter is made whole before the editor shows it.
      kestrelStore.setState((st) => ({
        kestrel: {
          ...st.kestrel,
          chapters: [{ id: crypto.randomUUID(), title: "Capítulo", order: 0, content: doc ? resolve(doc) : { type: "doc", content: [{ type: "paragraph" }] }, tags: [], createdAt: "", updatedAt: "" }],
        },
      }));
      return ids;
    },
    { entities, content, paragraphs },
  );
  await caretTo("end");
  return ids;
}

/**
 * Focuses the editing surface with the caret at its start or end. (Headless
 * Chromium on Linux does not move the caret on Ctrl+Home and Ctrl+End.)
 */
async function caretTo(where) {
  await page.evaluate((where) => document.querySelector(".ProseMirror").editor.commands.focus(where), where);
  await page.waitForFunction(() => document.activeElement?.classList.contains("ProseMirror"));
}

/**
 * Presses a key n times, then lets the page take in the moves of the caret
 * (the browser reports them a moment after the key). Home and End are
 * unreliable in headless Chromium too.
 */
async function press(key, n) {
  for (let i = 0; i < n; i++) await page.keyboard.press(key);
  await settle();
}

const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

const mentionOf = (name, label = null) => ({ type: "entityMention", attrs: { entityId: `@${name}`, label } });

const chapterContent = () => page.evaluate(() => window.kestrelon.kestrelStore.getState().kestrel.chapters[0].content);
const editorText = () => page.locator(".ProseMirror").innerText();
const menu = page_ => page_.locator(".mention-popup");
const rows = () => page.locator(".mention-popup .mention-item");
const highlightedRow = () => page.locator(".mention-popup .mention-item.highlighted");
const inlineOf = (doc) => doc.content.flatMap((block) => block.content ?? []);

const people = [
  { name: "Ana Lima", summary: "A viajante" },
  { name: "Rei Ivo", aliases: ["o rei"], summary: "" },
  { name: "Lisboa", category: 1 },
];

describe("the [[ menu", () => {
  it("opens after a space or at the start of a paragraph, not after a letter", async () => {
    await setup({ entities: people });
    await page.keyboard.type("palavra[[");
    await page.waitForTimeout(50);
    assert.equal(await menu(page).count(), 0);
    await page.keyboard.press("Enter");
    await page.keyboard.type("[[");
    await menu(page).waitFor();
    assert.equal(await page.locator(".mention-popup-header").innerText(), 'vincular "" · 3 resultado(s)');
    await page.keyboard.press("Escape");
    await page.keyboard.type(" e [[li");
    await menu(page).waitFor();
    assert.deepEqual(await rows().allInnerTexts(), ["Ana Lima · Personagem\nA viajante", "Lisboa · Lugar", '+ criar entidade "li"']);
  });

  it("moves the highlight around the create row with the arrows", async () => {
    await setup({ entities: people });
    await page.keyboard.type("[[");
    await menu(page).waitFor();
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
    const ids = await setup({ entities: people, paragraphs: ["Viu  ontem."] });
    await press("ArrowLeft", 7);
    await page.keyboard.type("[[o rei");
    await menu(page).waitFor();
    assert.equal(await rows().count(), 2);
    await page.keyboard.press("Enter");
    await menu(page).waitFor({ state: "detached" });
    await page.keyboard.type("x");
    assert.deepEqual(inlineOf(await chapterContent()), [
      { type: "text", text: "Viu " },
      { type: "entityMention", attrs: { entityId: ids["Rei Ivo"], label: null } },
      { type: "text", text: " x ontem." },
    ]);
    assert.equal(await editorText(), "Viu Rei Ivo x ontem.");
  });

  it("shows a label written before :: in place of the name", async () => {
    const ids = await setup({ entities: people });
    await page.keyboard.type("[[o velho::ivo");
    await menu(page).waitFor();
    assert.equal(await page.locator(".mention-popup-header").innerText(), 'exibir "o velho" · vincular a "ivo" · 1 resultado(s)');
    await page.keyboard.press("Enter");
    assert.deepEqual(inlineOf(await chapterContent()), [
      { type: "entityMention", attrs: { entityId: ids["Rei Ivo"], label: "o velho" } },
      { type: "text", text: " " },
    ]);
    assert.equal(await page.locator(".entity-mention").innerText(), "o velho");
  });

  it("leaves plain text after Escape, and opens again when the caret comes back", async () => {
    await setup({ entities: people });
    await page.keyboard.type("Um [[An");
    await menu(page).waitFor();
    await page.keyboard.press("Escape");
    await menu(page).waitFor({ state: "detached" });
    await page.keyboard.type("a Lima]]");
    await page.waitForTimeout(50);
    assert.equal(await menu(page).count(), 0);
    assert.equal(await editorText(), "Um [[Ana Lima]]");
    assert.deepEqual(inlineOf(await chapterContent()), [{ type: "text", text: "Um [[Ana Lima]]" }]);
    // Away to where no trigger is, and back into the query.
    await press("ArrowLeft", 12);
    await press("ArrowRight", 12);
    // "]]" stays in the query: only the create row is left.
    await page.locator(".mention-create", { hasText: '"Ana Lima]]"' }).waitFor();
    assert.deepEqual(await rows().allInnerTexts(), ['+ criar entidade "Ana Lima]]"']);
  });

  it("creates an entity in the chosen category from the create row and mentions it", async () => {
    await setup({ entities: people });
    await page.keyboard.type("[[ Bia ");
    await menu(page).waitFor();
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await page.locator(".mention-category-picker").waitFor();
    assert.equal(await page.locator(".mention-popup-header").textContent(), "Nova entidade:  Bia ");
    assert.deepEqual(await page.locator(".category-pill").allInnerTexts(), ["Personagem", "Lugar", "Objeto"]);
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.locator(".category-pill.highlighted").innerText(), "Lugar");
    await page.keyboard.press("Enter");
    await menu(page).waitFor({ state: "detached" });
    const made = await page.evaluate(() => {
      const w = window.kestrelon.kestrelStore.getState().kestrel;
      const e = w.entities.at(-1);
      return { name: e.name, category: w.categories.findIndex((c) => c.id === e.categoryId), id: e.id };
    });
    assert.deepEqual({ name: made.name, category: made.category }, { name: "Bia", category: 1 });
    assert.deepEqual(inlineOf(await chapterContent())[0], { type: "entityMention", attrs: { entityId: made.id, label: null } });
  });

  it("names an entity made from a blank search \"Nova entidade\" in English too", async () => {
    await setup();
    await page.evaluate(() => window.kestrelon.i18nStore.getState().setLocale("en"));
    await page.keyboard.type("[[");
    await menu(page).waitFor();
    assert.equal(await page.locator(".mention-popup-header").innerText(), 'link "" · 0 result(s)');
    assert.equal(await highlightedRow().innerText(), '+ create entry ""');
    await page.keyboard.press("Enter");
    assert.equal(await page.locator(".mention-popup-header").innerText(), "New entry: unnamed");
    await page.keyboard.press("Enter");
    const name = await page.evaluate(() => window.kestrelon.kestrelStore.getState().kestrel.entities[0].name);
    assert.equal(name, "Nova entidade");
  });

  it("closes and stays closed after a press on the toolbar", async () => {
    await setup({ entities: people });
    await page.keyboard.type("[[Ana");
    await menu(page).waitFor();
    await page.locator(".editor-toolbar-button", { hasText: "B" }).first().click();
    await menu(page).waitFor({ state: "detached" });
    await page.keyboard.type("x");
    await page.waitForTimeout(50);
    assert.equal(await menu(page).count(), 0);
  });
});

describe("mentions", () => {
  const twoMentions = {
    type: "doc",
    content: [
      {
        type: "paragraph",
        content: [
          mentionOf("Ana Lima"),
          { type: "text", text: " e " },
          mentionOf("Ana Lima", "a moça"),
          { type: "text", text: " em " },
          mentionOf("Lisboa"),
        ],
      },
    ],
  };

  it("follow a renamed entity without a change of the document", async () => {
    const ids = await setup({ entities: people, content: twoMentions });
    assert.deepEqual(await page.locator(".entity-mention").allInnerTexts(), ["Ana Lima", "a moça", "Lisboa"]);
    const before = await page.evaluate(() => window.kestrelon.kestrelStore.getState().kestrel.chapters[0].content);
    await page.evaluate((id) => window.kestrelon.kestrelStore.getState().updateEntity(id, { name: "Ana Souza" }), ids["Ana Lima"]);
    assert.deepEqual(await page.locator(".entity-mention").allInnerTexts(), ["Ana Souza", "a moça", "Lisboa"]);
    assert.deepEqual(await chapterContent(), before);
    const colour = await page.locator(".entity-mention").first().evaluate((el) => el.style.getPropertyValue("--mention-color"));
    assert.match(colour, /oklch/);
  });

  it("turn grey when their entity is deleted, and open their entity on a click", async () => {
    const ids = await setup({ entities: people, content: twoMentions });
    await page.locator(".entity-mention", { hasText: "Lisboa" }).click();
    const requested = await page.evaluate(() => window.kestrelon.navigationStore.getState().requested);
    assert.deepEqual(requested, { type: "entity", id: ids["Lisboa"] });
    await page.evaluate((id) => window.kestrelon.kestrelStore.getState().deleteEntity(id), ids["Ana Lima"]);
    const broken = page.locator(".entity-mention-broken");
    assert.deepEqual(await broken.allInnerTexts(), ["entidade removida", "a moça"]);
    assert.equal(await broken.first().getAttribute("data-entity-id"), null);
    assert.equal(await broken.first().evaluate((el) => getComputedStyle(el).fontStyle), "italic");
  });

  it("are lit while a navigation request points to their entity, and only for 2,600 ms", async () => {
    // The page's fake clock belongs to its browser: this test gets one of its own.
    const own = await launch();
    const shared = page;
    page = await own.newPage();
    page.setDefaultTimeout(5000);
    await page.goto(server.url);
    try {
      await lit();
    } finally {
      await own.close();
      page = shared;
    }
    assert.deepEqual(own.pageErrors, []);
  });

  async function lit() {
    const filler = Array.from({ length: 80 }, (_, i) => ({ type: "paragraph", content: [{ type: "text", text: `Parágrafo ${i}.` }] }));
    const ids = await setup({
      entities: people,
      content: {
        type: "doc",
        content: [
          ...filler,
          { type: "paragraph", content: [mentionOf("Rei Ivo")] },
          ...filler,
          { type: "paragraph", content: [mentionOf("Rei Ivo", "o rei")] },
        ],
      },
    });
    await page.emulateMedia({ reducedMotion: "reduce" });
    // From here the page's clock moves only when `runFor` moves it.
    await page.clock.install({ time: new Date("2024-05-01T10:00:00Z") });
    await page.clock.pauseAt(new Date("2024-05-01T10:00:01Z"));
    await page.evaluate((id) => window.kestrelon.navigationStore.getState().requestChapter("c", id), ids["Rei Ivo"]);
    const found = page.locator(".entity-mention-found");
    await page.clock.runFor(100);
    await found.nth(1).waitFor();
    assert.equal(await found.count(), 2);
    await page.clock.runFor(1000);
    const inView = await page.locator(".entity-mention").first().evaluate((el) => {
      const box = el.getBoundingClientRect();
      const pane = el.closest(".chapter-editor-content").getBoundingClientRect();
      return box.top >= pane.top && box.bottom <= pane.bottom;
    });
    assert.equal(inView, true);
    await page.clock.runFor(2600 - 1100 - 20);
    assert.equal(await found.count(), 2);
    await page.clock.runFor(40);
    assert.equal(await page.evaluate(() => window.kestrelon.navigationStore.getState().highlightedEntityId), null);
    await found.first().waitFor({ state: "detached" });
    assert.equal(await page.locator(".entity-mention").count(), 2);
  }
});

describe("create from the selection", () => {
  it("names the entity by the text across two paragraphs and joins them at the mention", async () => {
    await setup({ entities: people, paragraphs: ["Ana", "Lima chegou."] });
    await caretTo("start");
    await page.keyboard.down("Shift");
    await page.keyboard.press("ArrowDown");
    await press("ArrowRight", 4);
    await page.keyboard.up("Shift");
    assert.equal(await page.locator("button", { hasText: "Nova entidade" }).isEnabled(), true);
    await page.keyboard.press("Control+Shift+E");
    const { created, last, doc } = await page.evaluate(() => {
      const { kestrelStore, created } = window.kestrelon;
      const w = kestrelStore.getState().kestrel;
      return { created: [...created], last: w.entities.at(-1), doc: w.chapters[0].content };
    });
    assert.deepEqual(created, ["Ana Lima"]);
    assert.equal(last.name, "Ana Lima");
    assert.deepEqual(doc, {
      type: "doc",
      content: [
        {
          type: "paragraph",
          content: [
            { type: "entityMention", attrs: { entityId: last.id, label: null } },
            { type: "text", text: " chegou." },
          ],
        },
      ],
    });
    // The caret is after the mention.
    await page.keyboard.type("!");
    assert.equal(await editorText(), "Ana Lima! chegou.");
  });

  it("does nothing with an empty selection, and keeps the browser's own action away", async () => {
    await setup({ paragraphs: ["texto"] });
    const before = await chapterContent();
    await page.keyboard.press("Control+Shift+E");
    assert.deepEqual(await page.evaluate(() => window.kestrelon.created), []);
    assert.deepEqual(await chapterContent(), before);
    assert.equal(await page.locator("button", { hasText: "Nova entidade" }).isEnabled(), false);
  });

  it("shares the selected passage with each mention as its entity's name", async () => {
    await setup({
      entities: people,
      content: {
        type: "doc",
        content: [{ type: "paragraph", content: [{ type: "text", text: "o " }, mentionOf("Rei Ivo", "o velho"), { type: "text", text: " chegou" }] }],
      },
    });
    await page.keyboard.press("Control+a");
    await page.locator("button", { hasText: "Compartilhar" }).click();
    assert.deepEqual(await page.evaluate(() => window.kestrelon.shared), ["o Rei Ivo chegou"]);
  });
});

describe("the toolbar and links", () => {
  it("toggles formats and shows which are active at the caret", async () => {
    await setup();
    const bold = page.locator(".editor-toolbar-button", { hasText: /^B$/ });
    await bold.click();
    await page.keyboard.type("forte");
    assert.match(await bold.getAttribute("class"), /\bactive\b/);
    await page.locator(".editor-toolbar-button", { hasText: /^H1$/ }).click();
    const doc = await chapterContent();
    assert.deepEqual(doc.content[0], {
      type: "heading",
      attrs: { level: 1 },
      content: [{ type: "text", text: "forte", marks: [{ type: "bold" }] }],
    });
  });

  it("opens a link with the URL opener and never in the page", async () => {
    await setup({
      content: {
        type: "doc",
        content: [
          {
            type: "paragraph",
            content: [{ type: "text", text: "site", marks: [{ type: "link", attrs: { href: "https://example.org/a", target: "_blank" } }] }],
          },
        ],
      },
    });
    const at = page.url();
    const pages = browser.context.pages().length;
    await page.locator(".ProseMirror a").click();
    await page.waitForFunction(() => window.kestrelon.host.openedUrls.length > 0);
    assert.deepEqual(await page.evaluate(() => window.kestrelon.host.openedUrls), ["https://example.org/a"]);
    assert.equal(page.url(), at);
    assert.equal(browser.context.pages().length, pages);
  });
});
