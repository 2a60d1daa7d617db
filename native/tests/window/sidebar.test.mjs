// The sidebar's long lists in the real window (WebKitGTK): a world of 2,000
// entries, of which the page holds only the rows near the sidebar's view. A
// far row is reached by scrolling and answers its click, and real Tab key
// presses walk the list row by row past the edge of what is in the page.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  closeWindow,
  keys,
  makeCategory,
  makeEntry,
  makeHome,
  makeWorld,
  startApp,
  waitGone,
  waitWindow,
  writeWorld,
} from "./harness.mjs";

const entries = 2000;
const category = makeCategory("Personagem");
const nameOf = (i) =>
  i % 9 === 4 ? `Entrada ${i} cujo nome é comprido o bastante para quebrar a linha` : `Entrada ${i}`;
const world = makeWorld("Longa", {
  categories: [category],
  entities: Array.from({ length: entries }, (_, i) => makeEntry(category, nameOf(i))),
});

const row = (place) => `document.querySelector('.category-group li[aria-posinset="${place}"]')`;

test("a far row of a long list is reached by scrolling and clicked, and Tab walks the rows past the page's edge", async () => {
  const dirs = makeHome();
  const file = writeWorld(dirs, world);
  const app = await startApp(dirs, { args: [file] });
  const pid = app.pid();
  try {
    await app.declineUsage();
    await app.skipTour();
    await app.waitFor(`return ${row(1)} !== null`);
    const drawn = await app.exec(
      "return [...document.querySelectorAll('.category-group li')].map((li) => li.getAttribute('aria-setsize'))",
    );
    assert.ok(drawn.length < 150, `${drawn.length} rows in the page`);
    assert.ok(drawn.every((size) => size === String(entries)));

    // Down the sidebar a view at a time until the row is in the page, as the scroll bar would go.
    const target = 1500;
    await app.execAsync(`const done = arguments[0];
      const nav = document.querySelector(".sidebar-nav");
      const step = () => {
        if (${row(target)}) {
          ${row(target)}.scrollIntoView({ block: "center" });
          return requestAnimationFrame(() => requestAnimationFrame(() => done(null)));
        }
        nav.scrollTop += nav.clientHeight * 2;
        requestAnimationFrame(step);
      };
      step();`);
    assert.equal(await app.exec(`return ${row(target)}.textContent`), nameOf(target - 1));
    await app.exec(`${row(target)}.querySelector("button").click(); return null`);
    await app.waitFor(
      `return document.querySelector(".entity-name-input")?.value === ${JSON.stringify(nameOf(target - 1))}`,
    );
    await app.waitFor(`return ${row(target)}?.getAttribute("aria-current") === "true"`);

    // The keyboard from that row on: each Tab the next row, drawn in view.
    const win = await waitWindow(pid);
    await app.exec(`${row(target)}.querySelector("button").focus(); return null`);
    for (let place = target + 1; place <= target + 60; place++) {
      keys(win.id, "Tab");
      await app.waitFor(`const el = document.activeElement;
        const box = el.getBoundingClientRect(), view = document.querySelector(".sidebar-nav").getBoundingClientRect();
        return el.closest("li")?.getAttribute("aria-posinset") === "${place}" && el.textContent === ${JSON.stringify(nameOf(place - 1))} && box.top >= view.top - 1 && box.bottom <= view.bottom + 1`);
    }
    for (let place = target + 59; place >= target - 20; place--) {
      keys(win.id, "shift+Tab");
      await app.waitFor(`return document.activeElement.closest("li")?.getAttribute("aria-posinset") === "${place}"`);
    }
  } finally {
    if (pid) {
      closeWindow(pid);
      await waitGone(pid).catch(() => undefined);
    }
    await app.stopDriver();
  }
});
