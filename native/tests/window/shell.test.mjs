// The page's shell in the real window: a world file named on the command
// line opens, and closing with unsaved changes asks, with Don't save leaving
// no autosave copy behind; a new world the program was killed over comes
// back from its copy; a file that can no longer be written is said so.
import { test } from "node:test";
import { execFileSync, spawnSync } from "node:child_process";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  alive,
  closeWindow,
  dialogWindow,
  doc,
  keys,
  makeCategory,
  makeChapter,
  makeHome,
  makeWorld,
  paragraph,
  screenshot,
  startApp,
  type,
  until,
  waitGone,
  waitLimitMs,
  waitWindow,
  worldText,
  writePreferences,
  writeWorld,
} from "./harness.mjs";

const world = (name) =>
  makeWorld(name, {
    categories: [makeCategory("Personagem")],
    chapters: [makeChapter("Primeiro capítulo", doc(paragraph("Era uma vez")))],
  });

test("a world file on the command line opens; Don't save on close leaves no autosave copy", async () => {
  const dirs = makeHome();
  const file = join(dirs.home, "Saga do Vale.kestrel");
  const text = worldText(world("Saga do Vale"));
  writeFileSync(file, text);
  // An autosave copy of another world, left by an earlier run: not offered, since a file was handed over.
  mkdirSync(dirs.appData, { recursive: true });
  const autosave = join(dirs.appData, "autosave.kestrel.json");
  writeFileSync(autosave, JSON.stringify({ schemaVersion: 1, kestrel: world("Outro mundo") }));

  const app = await startApp(dirs, { args: [file] });
  const pid = app.pid();
  assert.ok(pid, "the program runs");

  // A first start: the consent question comes first; the handed-over world is behind it.
  await app.declineUsage();
  await app.waitFor("return document.querySelector('.app-shell')?.textContent.includes('Saga do Vale')");
  // Then the first-run tour over the shell, skipped.
  await app.skipTour();
  assert.equal(existsSync(autosave), true, "the copy is neither restored nor deleted");
  await app.drawn();
  screenshot(join(process.env.KESTRELON_ARTIFACTS ?? dirs.root, "window-shell-open.png"));

  // An unsaved change: the chapter's title, edited in the chapter pane.
  await app.exec(`
    const row = [...document.querySelectorAll('.app-body *')].find((e) => e.children.length === 0 && e.textContent === 'Primeiro capítulo');
    row.click();
    return null`);
  await app.waitFor("return document.querySelector('.chapter-title-input') !== null");
  await app.exec(`
    const input = document.querySelector('.chapter-title-input');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    set.call(input, 'Capítulo mudado');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return null`);

  closeWindow(pid);
  await app.waitFor("return document.querySelector('.unsaved-dialog-actions') !== null");
  assert.ok(app.pid(), "closing is held while the question shows");
  await app.drawn();
  screenshot(join(process.env.KESTRELON_ARTIFACTS ?? dirs.root, "window-shell-close-question.png"));
  await app
    .exec(
      `
    document.querySelector('.unsaved-dialog-decisions .form-button-secondary').click();
    return null`,
    )
    .catch(() => null); // the window may go before the answer returns
  assert.ok(await waitGone(pid), "Don't save closes the window and ends the program");
  assert.equal(existsSync(autosave), false, "the autosave copy is gone");
  assert.equal(readFileSync(file, "utf8"), text, "the world file is untouched");
  await app.stopDriver();
});

test("a new world made after a file was open comes back from its copy after the program was killed", async () => {
  const dirs = makeHome();
  writePreferences(dirs, { analyticsConsent: false, onboardingSeen: true });
  const file = writeWorld(dirs, world("Saga do Vale"));
  const autosave = join(dirs.appData, "autosave.kestrel.json");
  const copied = () => existsSync(autosave) && JSON.parse(readFileSync(autosave, "utf8")).kestrel;

  let app = await startApp(dirs, { args: [file] });
  let pid = app.pid();
  try {
    await app.waitFor("return document.querySelector('.top-bar .kestrel-name')?.textContent === 'Saga do Vale'");
    // New world, from the project menu: nothing unsaved, so no question; then the start screen's form.
    await app.exec("document.querySelector('.project-menu-button').click(); return null");
    await app.exec("document.querySelector('.project-menu-dropdown button').click(); return null");
    await app.waitFor("return document.querySelector('.welcome-form input') !== null");
    // The name is typed into the field until it holds it from one look to the
    // next (the screen may still be drawn anew as it comes up), then sent.
    await app.waitFor(`
      const input = document.querySelector('.welcome-form input');
      if (input.value === 'Mundo Novo') return true;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'Mundo Novo');
      input.dispatchEvent(new Event('input', { bubbles: true }));
      return false`);
    await app.exec("document.querySelector('.welcome-form button').click(); return null");
    await app.waitFor(
      "return document.querySelector('.top-bar .kestrel-name')?.firstChild?.textContent === 'Mundo Novo'",
    );
    // A chapter, written on the real keyboard, until the 30-second tick has copied it.
    const win = await waitWindow(pid);
    keys(win.id, "ctrl+shift+n");
    await app.waitFor("return document.querySelector('.ProseMirror') !== null");
    await app.exec("document.querySelector('.ProseMirror').focus(); return null");
    type(win.id, "Palavras que ninguem salvou");
    await until(
      () => JSON.stringify(copied()?.chapters ?? []).includes("Palavras que ninguem salvou"),
      "the recovery copy of the new world",
      waitLimitMs,
    );
    // With its copy written, the file open before is no longer the one to reopen.
    const preferences = () => JSON.parse(readFileSync(join(dirs.appData, "preferences.json"), "utf8"));
    await until(() => !("lastOpenedFile" in preferences()), "the last opened file to be forgotten");
    assert.deepEqual(preferences().recentFiles, [file], "it stays among the recent files");

    process.kill(pid, "SIGKILL");
    assert.ok(await waitGone(pid));
    await app.stopDriver();

    // The next start brings back the world the author was writing, unsaved and
    // without a file, rather than the file that was open before it.
    app = await startApp(dirs);
    pid = app.pid();
    await app.waitFor("return document.querySelector('.top-bar .kestrel-name') !== null");
    assert.deepEqual(
      await app.exec(`return {
        name: document.querySelector('.top-bar .kestrel-name').firstChild.textContent,
        dirty: document.querySelector('.dirty-dot') !== null,
        chapters: document.querySelectorAll('.chapter-row').length,
      }`),
      { name: "Mundo Novo", dirty: true, chapters: 1 },
    );
    await app.exec("document.querySelector('.chapter-row .item-button').click(); return null");
    await app.waitFor("return document.querySelector('.ProseMirror')?.textContent === 'Palavras que ninguem salvou'");
    assert.equal(copied().name, "Mundo Novo", "the copy is still the new world's");
  } finally {
    if (pid && alive(pid)) process.kill(pid, "SIGKILL");
    await app.stopDriver();
  }
});

test("closing with Save when the world's folder became read-only says why, then asks where to save", async (t) => {
  const dirs = makeHome();
  writePreferences(dirs, { analyticsConsent: false, onboardingSeen: true });
  const books = join(dirs.root, "books");
  mkdirSync(books);
  const file = join(books, "Saga do Vale.kestrel");
  const text = worldText(world("Saga do Vale"));
  writeFileSync(file, text);

  const app = await startApp(dirs, { args: [file] });
  const pid = app.pid();
  let mounted = false;
  try {
    await app.waitFor("return document.querySelector('.top-bar .kestrel-name')?.textContent === 'Saga do Vale'");
    await app.exec("document.querySelector('.chapter-row .item-button').click(); return null");
    await app.waitFor("return document.querySelector('.ProseMirror') !== null");
    await app.exec("document.querySelector('.ProseMirror').focus(); return null");
    const win = await waitWindow(pid);
    type(win.id, "Mais ");
    await app.waitFor("return document.querySelector('.dirty-dot') !== null");
    // The folder goes read-only under the open world (a read-only mount of it over itself).
    mounted = spawnSync("mount", ["--bind", books, books]).status === 0;
    if (!mounted || spawnSync("mount", ["-o", "remount,bind,ro", books]).status !== 0) {
      t.skip("no read-only mount here (the test needs root)");
      return;
    }

    closeWindow(pid);
    await app.waitFor("return document.querySelector('.unsaved-dialog-actions') !== null");
    keys(win.id, "Return");
    // The error box first, with the system's reason; then, once it is closed, the save dialog.
    const box = await dialogWindow(pid, win.id);
    assert.match(execFileSync("xdotool", ["getwindowname", box]).toString(), /^(Error|Erro)$/m);
    keys(box, "Return");
    const chooser = await until(async () => {
      const id = await dialogWindow(pid, win.id);
      return id !== box && id;
    }, "the save dialog");
    keys(chooser, "Escape");
    await app.waitFor(
      "return document.querySelector('.unsaved-dialog-decisions .form-button-primary')?.disabled === false",
    );
    assert.ok(alive(pid), "the window stays");
    assert.equal(readFileSync(file, "utf8"), text, "the file is as it was");
    assert.equal(await app.exec("return document.querySelector('.dirty-dot') !== null"), true, "still unsaved");
  } finally {
    if (mounted) spawnSync("umount", [books]);
    if (pid && alive(pid)) process.kill(pid, "SIGKILL");
    await app.stopDriver();
  }
});
