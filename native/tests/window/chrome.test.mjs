// The shell's chrome in the real window, as a new user meets it: a world
// made on the start screen, two chapters from the keyboard and an entry from
// the sidebar, saved through the real save dialog, and reopened at the next
// start. Screenshots of the light and the dark shell go to the artifacts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import {
  closeWindow,
  dialogWindow,
  keys,
  makeHome,
  retype,
  screenshot,
  startApp,
  waitGone,
  waitWindow,
} from "./harness.mjs";

const artifacts = (dirs, name) => join(process.env.KESTRELON_ARTIFACTS ?? dirs.root, name);

/** The texts this test looks for, in the language the page chose from the system's. */
const texts = {
  pt: {
    unsaved: "Alterações não salvas",
    chapter: "Novo Capítulo",
    entry: "Nova Entidade",
    newEntryIn: "Nova entidade em ",
    darkTheme: "Tema escuro",
    saveWorld: "Salvar mundo",
  },
  en: {
    unsaved: "Unsaved changes",
    chapter: "New Chapter",
    entry: "New Entry",
    newEntryIn: "New entry in ",
    darkTheme: "Dark theme",
    saveWorld: "Save world",
  },
};

test("a world made on the start screen, with chapters and an entry, is saved and reopened at the next start", async () => {
  const dirs = makeHome();
  const file = join(dirs.home, "Vale Sombrio.kestrel");
  let app = await startApp(dirs);
  let pid = app.pid();
  try {
    await app.declineUsage();
    await app.waitFor("return document.querySelector('.welcome-form input') !== null");
    const t = texts[(await app.exec("return navigator.language")).toLowerCase().startsWith("pt") ? "pt" : "en"];
    await app.exec(`
      const input = document.querySelector('.welcome-form input');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'Vale Sombrio');
      input.dispatchEvent(new Event('input', { bubbles: true }));
      document.querySelector('.welcome-form button').click();
      return null`);
    await app.waitFor("return document.querySelector('.top-bar .kestrel-name')?.textContent === 'Vale Sombrio'");
    assert.equal(await app.exec("return document.querySelector('.dirty-dot')?.title"), t.unsaved);
    // The first world brings the tour; this user skips it.
    await app.skipTour();
    await app.waitFor("return document.querySelector('.onboarding-overlay') === null");

    // Two chapters with Ctrl+Shift+N, typed on the real keyboard.
    const win = await waitWindow(pid);
    keys(win.id, "ctrl+shift+n");
    await app.waitFor("return document.querySelectorAll('.chapter-row').length === 1");
    keys(win.id, "ctrl+shift+n");
    await app.waitFor("return document.querySelectorAll('.chapter-row').length === 2");
    assert.deepEqual(
      await app.exec(
        "return [...document.querySelectorAll('.chapter-row')].map((r) => [r.textContent, r.classList.contains('active')])",
      ),
      [
        [t.chapter, false],
        [t.chapter, true],
      ],
    );
    // An entry from the plus button of the first category.
    await app.exec('document.querySelector(`[title="${arguments[0]}Personagem"]`).click(); return null', t.newEntryIn);
    await app.waitFor(
      `return [...document.querySelectorAll('.category-group li')].some((li) => li.textContent === ${JSON.stringify(t.entry)})`,
    );

    // Ctrl+S opens the save dialog on this never-saved world; a full path typed into its name field saves there.
    keys(win.id, "ctrl+s");
    const dialog = await dialogWindow(pid, win.id);
    assert.equal(
      execFileSync("xdotool", ["getwindowname", dialog]).toString().trim(),
      t.saveWorld,
      "the dialog's title in the page's language",
    );
    retype(dialog, "Vale Sombrio.kestrel", file);
    keys(dialog, "Return");
    await app.waitFor("return document.querySelector('.dirty-dot') === null");
    assert.ok(existsSync(file), "the world file was written");
    const saved = JSON.parse(readFileSync(file, "utf8"));
    assert.equal(saved.schemaVersion, 1);
    assert.equal(saved.kestrel.name, "Vale Sombrio");
    assert.deepEqual(
      saved.kestrel.chapters.map((c) => c.title),
      [t.chapter, t.chapter],
    );
    assert.deepEqual(
      saved.kestrel.entities.map((e) => e.name),
      [t.entry],
    );

    // The shell in both palettes.
    await app.exec("document.querySelector('.chapter-row .item-button').click(); return null");
    await app.waitFor("return document.querySelector('.chapter-title-input') !== null");
    await app.drawn();
    screenshot(artifacts(dirs, "window-chrome-light.png"));
    await app.exec("document.querySelector('.sidebar-footer .sidebar-search-button').click(); return null");
    // The settings page's dark-theme switch.
    const darkSwitch = `document.querySelector('.settings-page .theme-toggle[aria-label="${t.darkTheme}"]')`;
    await app.waitFor(`return ${darkSwitch} !== null`);
    await app.exec(`${darkSwitch}.click(); return null`);
    await app.waitFor("return document.documentElement.dataset.theme === 'dark'");
    assert.equal(await app.exec("return getComputedStyle(document.body).backgroundColor"), "rgb(28, 23, 18)");
    await app.exec("document.querySelector('.chapter-row .item-button').click(); return null");
    await app.waitFor("return document.querySelector('.chapter-title-input') !== null");
    await app.drawn();
    screenshot(artifacts(dirs, "window-chrome-dark.png"));

    // Nothing unsaved: the window closes at once.
    closeWindow(pid);
    assert.ok(await waitGone(pid), "the window closed without a question");
    await app.stopDriver();

    app = await startApp(dirs);
    pid = app.pid();
    await app.waitFor("return document.querySelector('.top-bar .kestrel-name')?.textContent === 'Vale Sombrio'");
    assert.deepEqual(
      await app.exec(`return {
        chapters: [...document.querySelectorAll('.chapter-row')].map((r) => r.textContent),
        entries: [...document.querySelectorAll('.category-group li:not(.sidebar-empty)')].map((li) => li.textContent),
        dirty: document.querySelector('.dirty-dot') !== null,
        theme: document.documentElement.dataset.theme,
      }`),
      { chapters: [t.chapter, t.chapter], entries: [t.entry], dirty: false, theme: "dark" },
    );
    closeWindow(pid);
    assert.ok(await waitGone(pid));
  } finally {
    await app.stop();
  }
});
