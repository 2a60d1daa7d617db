// A share card in the real window: the entry page's Share button, the
// card saved as a PNG through the system's save dialog at a path typed into
// it, and the share recorded in the world.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import {
  closeWindow,
  dialogWindow,
  keys,
  makeCategory,
  makeEntry,
  makeHome,
  makeWorld,
  retype,
  screenshot,
  startApp,
  waitGone,
  waitWindow,
  writeWorld,
} from "./harness.mjs";

const category = makeCategory("Lugar", "oklch(58% .13 150)");
const entity = makeEntry(category, "Lisboa", { summary: "A cidade das sete colinas" });
const world = makeWorld("Saga", { categories: [category], entities: [entity] });

test("an entry's card is saved as a PNG where the save dialog says, and the share is recorded", async () => {
  const dirs = makeHome();
  const file = writeWorld(dirs, world);
  const card = join(dirs.home, "lisboa-card.png");
  const app = await startApp(dirs, { args: [file] });
  const pid = app.pid();
  try {
    await app.declineUsage();
    await app.skipTour();
    await app.waitFor(
      "return [...document.querySelectorAll('.sidebar-list li')].some((li) => li.textContent === 'Lisboa')",
    );
    await app.exec(
      "[...document.querySelectorAll('.sidebar-list li')].find((li) => li.textContent === 'Lisboa').querySelector('.item-button').click(); return null",
    );
    await app.waitFor("return document.querySelector('.entity-name-input')?.value === 'Lisboa'");
    await app.exec("document.querySelector('.entity-header-actions .history-toggle-button').click(); return null");
    await app.waitFor("return document.querySelector('.share-card-canvas')?.height === 480");
    await app.drawn();
    screenshot(join(process.env.KESTRELON_ARTIFACTS ?? dirs.root, "window-share-card.png"));

    const win = await waitWindow(pid);
    await app.exec("document.querySelector('.share-card-controls .form-button-primary').click(); return null");
    const dialog = await dialogWindow(pid, win.id);
    retype(dialog, "Saga-card.png", card);
    keys(dialog, "Return");
    await app.waitFor(
      "return document.querySelector('.share-card-canvas') === null || document.querySelector('.share-card-controls .placeholder-note') !== null",
    );
    assert.equal(
      await app.exec("return document.querySelector('.share-card-controls .placeholder-note')?.textContent ?? null"),
      null,
    );
    assert.ok(existsSync(card), "the card was written");
    const png = readFileSync(card);
    assert.deepEqual([...png.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1080, 1920]);
    const shared = await app.exec("return document.querySelector('.dirty-dot') !== null");
    assert.equal(shared, true, "recording the share left the world unsaved");

    await app.exec("document.querySelector('.entity-name-input').focus(); return null");
    keys(win.id, "ctrl+s");
    await app.waitFor("return document.querySelector('.dirty-dot') === null");
    const excerpts = JSON.parse(readFileSync(file, "utf8")).kestrel.sharedExcerpts;
    assert.deepEqual(
      excerpts.map(({ text, kind, sourceId, sourceTitle, shareCount }) => ({
        text,
        kind,
        sourceId,
        sourceTitle,
        shareCount,
      })),
      [{ text: "Lisboa", kind: "entity", sourceId: entity.id, sourceTitle: "Lugar", shareCount: 1 }],
    );
    closeWindow(pid);
    assert.ok(await waitGone(pid), "the window closed without a question");
  } finally {
    await app.stop();
  }
});
