// Mentions on screen following changes of the world while their chapter
// stays shown, and the highlight of a navigation request. The page cannot
// yet rename or delete an entry, nor send such a request, while a chapter
// is on screen, so these run on a small page (./editor-page) that hosts the
// editor as the chapter pane does and lets the test reach the stores.

import { beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserSuite, launch, serve, until } from "./harness.mjs";
import { buildEditorPage } from "./editor-page/build.mjs";
import { caretTo, mentionOf, paragraph, resolveMentions, textNode } from "./editor-keys.mjs";

const suite = browserSuite(async () => serve(await buildEditorPage(), { removeOnClose: true }));
let page;

async function openPage(on = suite.browser) {
  const p = await on.newPage();
  await p.goto(suite.server.url);
  return p;
}

beforeEach(async () => {
  page = suite.track(await openPage());
});

const people = [{ name: "Ana Lima" }, { name: "Rei Ivo" }, { name: "Lisboa", category: 1 }];

/** A new world with these entities and one chapter of `content`; answers the entities' ids by name. */
async function setup(entities, content) {
  const ids = await page.evaluate((entities) => {
    const { kestrelStore, navigationStore } = window.kestrelon;
    navigationStore.setState({ requested: null, highlightedEntityId: null });
    const s = kestrelStore.getState();
    s.newKestrel("Mundo");
    const world = kestrelStore.getState().kestrel;
    return Object.fromEntries(
      entities.map((e) => [e.name, s.addEntity(world.categories[e.category ?? 0].id, e.name).id]),
    );
  }, entities);
  await page.evaluate(
    (doc) => {
      const { kestrelStore } = window.kestrelon;
      const chapter = kestrelStore.getState().addChapter("Capítulo");
      kestrelStore.getState().updateChapter(chapter.id, { content: doc });
    },
    resolveMentions(content, ids),
  );
  await page.locator(".entity-mention").first().waitFor();
  return ids;
}

const store = (fn, arg) => page.evaluate(fn, arg);

describe("mentions on screen", () => {
  const story = {
    type: "doc",
    content: [
      paragraph(
        mentionOf("Ana Lima"),
        textNode(" e "),
        mentionOf("Ana Lima", "a moça"),
        textNode(" em "),
        mentionOf("Lisboa"),
      ),
    ],
  };

  it("follow a rename and a new category colour at once, without a change of the document", async () => {
    const ids = await setup(people, story);
    await caretTo(page, "end");
    // The document the store holds now, kept in the page to compare identities.
    await store(() => (window.before = window.kestrelon.kestrelStore.getState().kestrel.chapters[0].content));
    await store(
      (id) => window.kestrelon.kestrelStore.getState().updateEntity(id, { name: "Ana Souza" }),
      ids["Ana Lima"],
    );
    assert.deepEqual(await page.locator(".entity-mention").allInnerTexts(), ["Ana Souza", "a moça", "Lisboa"]);
    await store(() => {
      const s = window.kestrelon.kestrelStore.getState();
      s.updateCategory(s.kestrel.categories[1].id, { color: "rgb(1, 2, 3)" });
    });
    assert.equal(
      await page
        .locator(".entity-mention")
        .nth(2)
        .evaluate((el) => el.style.getPropertyValue("--mention-color")),
      "rgb(1, 2, 3)",
    );
    const same = await store(
      () => window.kestrelon.kestrelStore.getState().kestrel.chapters[0].content === window.before,
    );
    assert.equal(same, true, "nothing was reported to the host");
  });

  it("turn grey when their entity is deleted, and come back with it", async () => {
    const ids = await setup(people, story);
    const removed = await store((id) => {
      const s = window.kestrelon.kestrelStore.getState();
      const entity = s.kestrel.entities.find((e) => e.id === id);
      s.deleteEntity(id);
      return entity;
    }, ids["Ana Lima"]);
    const broken = page.locator(".entity-mention-broken");
    assert.deepEqual(await broken.allInnerTexts(), ["entidade removida", "a moça"]);
    assert.deepEqual(
      await broken.evaluateAll((els) => els.map((el) => [el.dataset.entityId ?? null, getComputedStyle(el).fontStyle])),
      [
        [null, "italic"],
        [null, "italic"],
      ],
    );
    // Clicking a broken mention opens nothing.
    await broken.first().click();
    assert.equal(await store(() => window.kestrelon.navigationStore.getState().requested), null);
    await store(
      (e) =>
        window.kestrelon.kestrelStore.setState((s) => ({
          kestrel: { ...s.kestrel, entities: [...s.kestrel.entities, e] },
        })),
      removed,
    );
    assert.equal(await broken.count(), 0);
    assert.deepEqual(await page.locator(".entity-mention").allInnerTexts(), ["Ana Lima", "a moça", "Lisboa"]);
  });
});

// The page's effects run after the store changes: wait until a value settles
// on the expected one (or give the last one back once the wait limit is up).
async function settled(read, expected) {
  let value;
  await until(async () => (value = await read()) === expected, `the value ${JSON.stringify(expected)}`).catch(() => {});
  return value;
}

// Waits until the caret's own scrolling has ended (the value holds for a few frames).
async function steady(read) {
  let last = await read();
  for (let same = 0, i = 0; same < 3 && i < 100; i++) {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    const now = await read();
    same = now === last ? same + 1 : 0;
    last = now;
  }
  return last;
}

describe("the scroll reset", () => {
  it("takes an editor on screen back to the top for a new key, unless a highlight is asked for", async () => {
    const lines = Array.from({ length: 120 }, (_, i) => paragraph(textNode(`Linha ${i}.`)));
    const ids = await setup(people, { type: "doc", content: [...lines, paragraph(mentionOf("Lisboa"))] });
    await caretTo(page, "end");
    const scrolled = () => page.evaluate(() => document.querySelector(".chapter-editor-content").scrollTop);
    assert.ok((await scrolled()) > 0);
    const bump = () => store(() => window.kestrelon.pane.setState((s) => ({ scrollResetKey: s.scrollResetKey + 1 })));
    await store((id) => window.kestrelon.navigationStore.getState().requestChapter("c", id), ids["Lisboa"]);
    await bump();
    assert.ok((await scrolled()) > 0, "no reset while a highlight is asked for");
    await store(() => window.kestrelon.navigationStore.getState().clearRequest());
    assert.equal(await settled(scrolled, 0), 0, "the highlight cleared: back to the top");
    await caretTo(page, "end");
    await steady(scrolled);
    await bump();
    assert.equal(await settled(scrolled, 0), 0);
  });
});

describe("the highlight of a navigation request", () => {
  it("scrolls to the first mention and lights every mention of the entity for 2,600 ms", async () => {
    // The fake clock belongs to the whole browser: this test gets one of its own.
    const own = await launch();
    const shared = page;
    page = await openPage(own);
    try {
      const filler = Array.from({ length: 80 }, (_, i) => paragraph(textNode(`Parágrafo ${i}.`)));
      const ids = await setup(people, {
        type: "doc",
        content: [
          ...filler,
          paragraph(mentionOf("Rei Ivo")),
          ...filler,
          paragraph(mentionOf("Rei Ivo", "o rei")),
          paragraph(mentionOf("Ana Lima")),
        ],
      });
      await caretTo(page, "end");
      await page.emulateMedia({ reducedMotion: "reduce" });
      // From here the page's clock moves only when `runFor` moves it.
      await page.clock.install({ time: new Date("2024-05-01T10:00:00Z") });
      await page.clock.pauseAt(new Date("2024-05-01T10:00:01Z"));
      await store((id) => window.kestrelon.navigationStore.getState().requestChapter("c", id), ids["Rei Ivo"]);
      const found = page.locator(".entity-mention-found");
      await page.clock.runFor(100);
      await found.nth(1).waitFor();
      assert.deepEqual(await found.allTextContents(), ["Rei Ivo", "o rei"]);
      const placement = await page
        .locator(".entity-mention")
        .first()
        .evaluate((el) => {
          const box = el.getBoundingClientRect();
          const pane = el.closest(".chapter-editor-content").getBoundingClientRect();
          return Math.abs(box.top + box.height / 2 - (pane.top + pane.height / 2));
        });
      assert.ok(placement < 20, `the first mention is centred (${placement}px off)`);
      await page.clock.runFor(2600 - 100 - 20);
      assert.equal(await found.count(), 2);
      await page.clock.runFor(40);
      assert.equal(await store(() => window.kestrelon.navigationStore.getState().highlightedEntityId), null);
      await found.first().waitFor({ state: "detached" });
      assert.deepEqual(own.pageErrors, []);
    } finally {
      await own.close();
      page = shared;
    }
  });

  it("gives up quietly for an entity the chapter does not mention", async () => {
    const ids = await setup(people, { type: "doc", content: [paragraph(mentionOf("Ana Lima"))] });
    await store((id) => window.kestrelon.navigationStore.getState().requestChapter("c", id), ids["Lisboa"]);
    // 31 attempts, one per frame.
    await page.evaluate(
      () =>
        new Promise((r) => {
          let n = 40;
          const f = () => (--n ? requestAnimationFrame(f) : r());
          f();
        }),
    );
    assert.equal(await store(() => window.kestrelon.navigationStore.getState().highlightedEntityId), null);
    assert.equal(await page.locator(".entity-mention-found").count(), 0);
  });
});
