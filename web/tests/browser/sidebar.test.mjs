// The sidebar's long lists in headless Chromium on the built page with the
// fake host: a world of thousands of entries and hundreds of chapters, of
// which the page holds only the rows near the sidebar's view. Far rows are
// reached by scrolling and answer their click, the keyboard walks the whole
// list row by row, a rename survives a scroll, a screen reader hears each
// row's place, and axe-core finds nothing to fault.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { browserSuite, handled } from "./harness.mjs";
import { openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";
import { buildWorld } from "./world.mjs";

const axePath = createRequire(import.meta.url).resolve("axe-core");
const suite = browserSuite(serveShellPage);

const entries = 3000;
const chapters = 400;
// Every seventh name is long enough to wrap: rows are not all of one height.
const nameOf = (i) => (i % 7 === 3 ? `Entrada ${i} de nome tão comprido que não cabe numa linha só` : `Entrada ${i}`);
const file = "/home/user/Longa.kestrel";
const world = buildWorld({
  name: "Longa",
  categories: ["Personagem", "Lugar"],
  chapters: Array.from({ length: chapters }, (_, i) => ({ title: `Capítulo ${i + 1}`, order: i })),
  entities: [...Array.from({ length: entries }, (_, i) => ({ name: nameOf(i) })), { name: "Porto", category: 1 }],
  tags: ["mar"],
});

async function openLong(viewport) {
  const { page, consoleErrors } = await openShell(suite.browser, suite.server, {
    files: { [prefsFile]: prefs({ lastOpenedFile: file }), [file]: worldFile(world) },
  });
  suite.track(page, consoleErrors);
  if (viewport) await page.setViewportSize(viewport);
  await page.locator(".category-group li").first().waitFor();
  return page;
}

// The categories section holds its header, then a group per category.
const entryList = ".category-group:nth-child(2) .sidebar-list";

/** The rows of a list now in the page: their place, size and text. */
const drawnRows = (page, list) =>
  page.locator(list).evaluate((ul) =>
    [...ul.children].map((li) => ({
      place: Number(li.getAttribute("aria-posinset")),
      size: Number(li.getAttribute("aria-setsize")),
      text: li.textContent,
    })),
  );

/** Scrolls the sidebar by `by` pixels, then waits until the page has drawn what that shows. */
async function scrollBy(page, by) {
  await page.locator(".sidebar-nav").evaluate((nav, by) => (nav.scrollTop += by), by);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

describe("a long list in the sidebar", () => {
  it("holds only the rows near the view, each telling its place in the whole list, with the others' space kept", async () => {
    const page = await openLong();
    // The chapters fill the view; the entries' list begins far below it.
    const chapterRows = await drawnRows(page, ".sidebar-section:first-child .sidebar-list");
    assert.ok(chapterRows.length > 15 && chapterRows.length < 100, `${chapterRows.length} chapters in the page`);
    for (const [i, row] of chapterRows.entries())
      assert.deepEqual(row, { place: i + 1, size: chapters, text: `Capítulo ${i + 1}` });
    const rows = await drawnRows(page, entryList);
    assert.ok(rows.length <= 3, `${rows.length} entries in the page`);
    for (const [i, row] of rows.entries()) assert.deepEqual(row, { place: i + 1, size: entries, text: nameOf(i) });
    // The scroll bar stands for every row: the list is as tall as all of them.
    const height = await page.locator(entryList).evaluate((ul) => ul.getBoundingClientRect().height);
    assert.ok(height > entries * 28, `the list is ${height} px tall`);
    // A short list is drawn whole, as before.
    assert.deepEqual(await drawnRows(page, ".category-group:nth-child(3) .sidebar-list"), [
      { place: 0, size: 0, text: "Porto" },
    ]);
  });

  it("reaches a far row by scrolling, which answers its click, and ends with the last row above the tags", async () => {
    const page = await openLong();
    const target = 2500;
    // Down by the rows' own heights until the row is in the page.
    for (let i = 0; i < 200; i++) {
      const rows = await drawnRows(page, entryList);
      if (rows.some((r) => r.place === target + 1)) break;
      await scrollBy(page, 2000);
    }
    const row = page.locator(`${entryList} li[aria-posinset="${target + 1}"]`);
    assert.equal(await row.textContent(), nameOf(target));
    await row.scrollIntoViewIfNeeded();
    const before = await row.boundingBox();
    await row.click();
    await page.waitForFunction((name) => document.querySelector(".entity-name-input")?.value === name, nameOf(target));
    // Chosen, the row stays where it was, marked.
    assert.deepEqual(await row.boundingBox(), before);
    assert.equal(await row.getAttribute("aria-current"), "true");

    await scrollBy(page, 1e7);
    const last = page.locator(`${entryList} li[aria-posinset="${entries}"]`);
    assert.equal(await last.textContent(), nameOf(entries - 1));
    const gap = await last.evaluate(
      (li) => li.closest(".sidebar-list").getBoundingClientRect().bottom - li.getBoundingClientRect().bottom,
    );
    assert.equal(gap, 0);
    assert.ok(await page.locator(".tag-chip").isVisible());
  });

  it("keeps what is in view where it is while scrolling up through rows of other heights", async () => {
    const page = await openLong();
    await scrollBy(page, 1e7);
    // Upwards the rows come into the page for the first time and are measured as they come.
    for (let step = 0; step < 40; step++) {
      // A row well inside the view, and where it is.
      const mark = await page.locator(entryList).evaluate((ul) => {
        const view = ul.closest(".sidebar-nav").getBoundingClientRect();
        const li = [...ul.children].find((li) => li.getBoundingClientRect().top > view.top + 100);
        return { place: li.getAttribute("aria-posinset"), top: li.getBoundingClientRect().top };
      });
      await scrollBy(page, -300);
      const top = await page
        .locator(`${entryList} li[aria-posinset="${mark.place}"]`)
        .evaluate((li) => li.getBoundingClientRect().top);
      assert.equal(Math.round(top - mark.top), 300, `row ${mark.place} at step ${step}`);
    }
  });

  it("is walked by Tab and Shift+Tab row by row across the edge of what is in the page", async () => {
    const page = await openLong();
    const focusNow = () =>
      page.evaluate(() => {
        const el = document.activeElement;
        const li = el?.closest("li");
        const nav = document.querySelector(".sidebar-nav").getBoundingClientRect();
        const box = el.getBoundingClientRect();
        return {
          text: el?.textContent,
          place: Number(li?.getAttribute("aria-posinset")),
          shown: box.top >= nav.top - 1 && box.bottom <= nav.bottom + 1,
        };
      });
    await page.locator(`${entryList} li`).first().locator("button").focus();
    const steps = 150;
    for (let i = 1; i <= steps; i++) {
      await page.keyboard.press("Tab");
      assert.deepEqual(await focusNow(), { text: nameOf(i), place: i + 1, shown: true });
    }
    for (let i = steps - 1; i >= 0; i--) {
      await page.keyboard.press("Shift+Tab");
      assert.deepEqual(await focusNow(), { text: nameOf(i), place: i + 1, shown: true });
    }
    // Enter chooses the focused row.
    await page.keyboard.press("Enter");
    await page.waitForFunction((name) => document.querySelector(".entity-name-input")?.value === name, nameOf(0));
  });

  it("keeps the focused row in the page when the list is scrolled away from it", async () => {
    const page = await openLong();
    await page.locator(`${entryList} li`).first().scrollIntoViewIfNeeded();
    const button = page.locator(`${entryList} li[aria-posinset="6"] button`);
    await button.focus();
    await scrollBy(page, 40_000);
    await handled(page);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), nameOf(5));
    // The rows near the view are drawn beside it, each in its place.
    const rows = await drawnRows(page, entryList);
    assert.ok(rows.some((r) => r.place > 1000));
    assert.deepEqual(
      rows.map((r) => r.text),
      rows.map((r) => nameOf(r.place - 1)),
    );
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), nameOf(6));
  });

  it("keeps the chapter under rename in the page, its field focused, while the list scrolls", async () => {
    const page = await openLong();
    const row = page.locator(".chapter-row").nth(3);
    await row.locator("button").dblclick();
    const input = page.locator(".chapter-rename-input");
    await input.waitFor();
    await scrollBy(page, 30_000);
    await handled(page);
    assert.ok(await input.evaluate((el) => el.isConnected && document.activeElement === el));
    assert.equal((await page.locator(".chapter-row").count()) < 100, true);
    await page.keyboard.press("End");
    await page.keyboard.type(" bis");
    await page.keyboard.press("Enter");
    await page.locator(".sidebar-nav").evaluate((nav) => (nav.scrollTop = 0));
    await page.waitForFunction(() => document.querySelectorAll(".chapter-row")[3]?.textContent === "Capítulo 4 bis");
  });

  it("measures the narrow drawer's taller rows", async () => {
    const page = await openLong({ width: 800, height: 700 });
    await page.locator(".rail-button").first().click();
    await page.locator(".sidebar-drawer.open").waitFor();
    await page.waitForFunction((entries) => {
      const list = document.querySelector(".category-group .sidebar-list");
      return list.getBoundingClientRect().height > entries * 48;
    }, entries);
    await scrollBy(page, 1e7);
    const gap = await page
      .locator(`${entryList} li[aria-posinset="${entries}"]`)
      .evaluate((li) => li.closest(".sidebar-list").getBoundingClientRect().bottom - li.getBoundingClientRect().bottom);
    assert.equal(gap, 0);
  });

  it("has no serious or critical axe-core violation", async () => {
    const page = await openLong();
    await scrollBy(page, 30_000);
    await page.addScriptTag({ path: axePath });
    const found = await page.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ["violations"] });
      return result.violations
        .filter((v) => v.impact === "serious" || v.impact === "critical")
        .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}`));
    });
    assert.deepEqual(found, []);
  });
});
