// The page's shell in headless Chromium on the built page with the fake
// host: the error page, the close question and its three answers, and the
// keyboard in the in-app questions.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserSuite, handled } from "./harness.mjs";
import {
  autosaveFile,
  autosaveText,
  fake,
  lazyScripts,
  oneChapterWorld,
  openShell,
  prefs,
  prefsFile,
  serveShellPage,
  worldFile,
} from "./shell-page.mjs";

const suite = browserSuite(serveShellPage, { pageErrors: false });

const lastFile = "/home/user/Saga.kestrel";

/** A world that only the autosave copy holds: it opens unsaved, without a path. */
function unsavedWorld(name = "Rascunho") {
  const w = oneChapterWorld(name);
  return { inside: true, files: { [prefsFile]: prefs(), [autosaveFile]: autosaveText(w) } };
}

const hasFile = (page, file) => fake(page, (f) => window.__kestrelonFake.files.has(f), file);
const destroyed = (page) => fake(page, () => window.__kestrelonFake.destroyed);
const requestClose = (page) => fake(page, () => void (window.__closing = window.__kestrelonFake.requestClose()));
const closeDialog = (page) => page.getByRole("dialog", { name: "Salvar antes de fechar?" });

describe("the error page", () => {
  it("replaces the interface after a rendering failure, writes the autosave copy and reloads", async () => {
    const world = oneChapterWorld("Saga");
    // The overview is a page module of its own: while its script cannot be
    // fetched, rendering it fails, as a module that cannot be loaded does.
    const lazy = lazyScripts(suite.server);
    assert.ok(
      lazy.some((f) => f.startsWith("WelcomePanel")),
      lazy.join(" "),
    );
    const { page, consoleErrors } = await openShell(
      suite.browser,
      suite.server,
      { files: { [prefsFile]: prefs({ lastOpenedFile: lastFile }), [lastFile]: worldFile(world) } },
      async (p) => {
        for (const f of lazy) await p.route(`**/assets/${f}`, (route) => route.abort());
      },
    );
    const boundary = page.locator(".error-boundary");
    await boundary.waitFor();
    assert.equal(await boundary.locator("h1").textContent(), "Algo deu errado");
    assert.match(await boundary.locator("p").textContent(), /^Ocorreu um erro inesperado na interface\./);
    assert.match(await boundary.locator("pre.error-boundary-detail").textContent(), /dynamically imported module/);
    assert.equal(await page.locator(".app-shell").count(), 0, "nothing else of the interface stays");
    assert.ok(
      consoleErrors.some((e) => e.startsWith("Erro não tratado na interface:")),
      consoleErrors.join("\n"),
    );
    await page.waitForFunction((f) => window.__kestrelonFake.files.has(f), autosaveFile);
    const copy = JSON.parse(await fake(page, (f) => window.__kestrelonFake.fileText(f), autosaveFile));
    assert.equal(copy.kestrel.id, world.id);

    await page.unrouteAll();
    await boundary.getByRole("button", { name: "Recarregar" }).click();
    await page.locator(".welcome-panel").waitFor();
    assert.equal(await page.locator(".error-boundary").count(), 0);
    await page.close();
  });
});

describe("the close question", () => {
  it("does not ask without unsaved changes", async () => {
    const world = oneChapterWorld("Saga");
    const { page } = await openShell(suite.browser, suite.server, {
      inside: true,
      files: {
        [prefsFile]: prefs({ lastOpenedFile: lastFile }),
        [lastFile]: worldFile(world),
        [autosaveFile]: autosaveText(world),
      },
    });
    await page.locator(".app-shell").waitFor();
    await requestClose(page);
    await page.waitForFunction(() => window.__kestrelonFake.destroyed);
    assert.equal(await closeDialog(page).count(), 0);
    assert.equal(await hasFile(page, autosaveFile), true, "the autosave copy is left alone");
    await page.close();
  });

  it("Cancel keeps the window and the changes; Don't save deletes the autosave copy and closes", async () => {
    const { page } = await openShell(suite.browser, suite.server, unsavedWorld());
    await page.locator(".app-shell").waitFor();
    await requestClose(page);
    const dialog = closeDialog(page);
    await dialog.waitFor();
    assert.deepEqual(await dialog.getByRole("button").allTextContents(), ["Cancelar", "Não salvar", "Salvar"]);
    assert.equal(
      await dialog.locator("p.unsaved-dialog-body").textContent(),
      "Você tem alterações que ainda não foram salvas neste mundo.",
    );
    await dialog.getByRole("button", { name: "Cancelar" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await destroyed(page), false);

    await requestClose(page);
    await dialog.getByRole("button", { name: "Não salvar" }).click();
    await page.waitForFunction(() => window.__kestrelonFake.destroyed);
    assert.equal(await hasFile(page, autosaveFile), false);
    await page.close();
  });

  it("Save asks for a path for a world never saved: cancelled, the question stays usable; saved, the window closes", async () => {
    const preset = { ...unsavedWorld("Saga Nova"), saveAnswers: [null, "/home/user/Saga Nova.kestrel"] };
    const { page } = await openShell(suite.browser, suite.server, preset);
    await page.locator(".app-shell").waitFor();
    await requestClose(page);
    const dialog = closeDialog(page);
    await dialog.getByRole("button", { name: "Salvar", exact: true }).click();
    await page.waitForFunction(() => window.__kestrelonFake.dialogCalls.length === 1);
    const save = dialog.getByRole("button", { name: "Salvar", exact: true });
    await page.waitForFunction(
      () => !document.querySelector(".unsaved-dialog-decisions .form-button-primary")?.disabled,
    );
    assert.equal(await save.isEnabled(), true);
    assert.equal(await destroyed(page), false);
    const call = await fake(page, () => window.__kestrelonFake.dialogCalls[0]);
    assert.deepEqual(call, {
      kind: "save",
      options: {
        title: "Salvar mundo",
        acceptLabel: "Salvar",
        cancelLabel: "Cancelar",
        defaultPath: "Saga Nova.kestrel",
        filters: [{ name: "Kestrel", extensions: ["kestrel", "json"] }],
      },
    });
    await save.click();
    await page.waitForFunction(() => window.__kestrelonFake.destroyed);
    const written = JSON.parse(await fake(page, () => window.__kestrelonFake.fileText("/home/user/Saga Nova.kestrel")));
    assert.equal(written.kestrel.name, "Saga Nova");
    await page.close();
  });

  it("Escape cancels; Enter saves even with Don't save focused", async () => {
    const world = oneChapterWorld("Saga");
    const { page } = await openShell(suite.browser, suite.server, {
      inside: true,
      files: { [prefsFile]: prefs({ lastOpenedFile: lastFile }), [lastFile]: worldFile(world) },
    });
    await page.locator(".app-shell").waitFor();
    // An unsaved change: the chapter's title, edited in the chapter pane.
    await page.getByText("Capítulo 1", { exact: true }).first().click();
    const title = page.locator(".chapter-title-input");
    await title.fill("Capítulo Um");
    await requestClose(page);
    const dialog = closeDialog(page);
    await dialog.waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await destroyed(page), false);

    await requestClose(page);
    await dialog.getByRole("button", { name: "Não salvar" }).focus();
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.__kestrelonFake.destroyed);
    const saved = JSON.parse(await fake(page, (f) => window.__kestrelonFake.fileText(f), lastFile));
    assert.equal(saved.kestrel.chapters[0].title, "Capítulo Um");
    assert.equal(await fake(page, () => window.__kestrelonFake.dialogCalls.length), 0, "saved to the known path");
    await page.close();
  });
});

describe("the start-up's message box", () => {
  for (const [locale, text] of [
    [
      "en",
      "Could not open the file: the file is in version 2 of the format, which this version of Kestrelon cannot read.",
    ],
    [
      "pt",
      "Não foi possível abrir o arquivo: o arquivo está na versão 2 do formato, que esta versão do Kestrelon não sabe ler.",
    ],
  ]) {
    it(`for a file handed over that cannot be read says what is wrong in the language the interface shows (${locale})`, async () => {
      const handed = "/home/user/Futuro.kestrel";
      const { page } = await openShell(suite.browser, suite.server, {
        inside: true,
        pendingFile: handed,
        files: {
          [prefsFile]: prefs({ locale }),
          [handed]: JSON.stringify({ schemaVersion: 2, kestrel: oneChapterWorld("Futuro") }),
        },
      });
      await page.waitForFunction(() => window.__kestrelonFake.messages.length > 0);
      assert.deepEqual(await fake(page, () => window.__kestrelonFake.messages.map((m) => m.text)), [text]);
      assert.equal(
        await page.locator(".welcome-form button[type=submit]").textContent(),
        locale === "en" ? "New World" : "Novo Kestrel",
      );
      await page.close();
    });
  }
});

describe("the in-app questions", () => {
  /** The last opened file and a newer autosave copy of the same world. */
  function recoverable(extraPrefs = {}) {
    const world = oneChapterWorld("Saga");
    const copy = { ...world, name: "Saga recuperada", updatedAt: "2024-05-02T10:00:00.000Z" };
    return {
      world,
      preset: {
        inside: true,
        files: {
          [prefsFile]: prefs({ lastOpenedFile: lastFile, ...extraPrefs }),
          [lastFile]: worldFile(world),
          [autosaveFile]: autosaveText(copy),
        },
      },
    };
  }
  const recoverDialog = (page) => page.getByRole("dialog", { name: "Recuperar alterações não salvas" });
  const worldName = (page) => fake(page, () => document.querySelector(".app-shell")?.textContent ?? "");

  it("Enter answers yes, whatever has the focus: the copy is recovered", async () => {
    const { preset } = recoverable();
    const { page } = await openShell(suite.browser, suite.server, preset);
    const dialog = recoverDialog(page);
    await dialog.waitFor();
    assert.deepEqual(await dialog.getByRole("button").allTextContents(), ["Cancelar", "Confirmar"]);
    assert.equal(await dialog.getByRole("button", { name: "Confirmar" }).getAttribute("class"), "form-button-danger");
    await dialog.getByRole("button", { name: "Cancelar" }).focus();
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "detached" });
    assert.match(await worldName(page), /Saga recuperada/);
    assert.equal(await hasFile(page, autosaveFile), true);
    await page.close();
  });

  it("Escape answers no: the copy is deleted and the file's content kept", async () => {
    const { preset } = recoverable();
    const { page } = await openShell(suite.browser, suite.server, preset);
    await recoverDialog(page).waitFor();
    await page.keyboard.press("Escape");
    await recoverDialog(page).waitFor({ state: "detached" });
    await page.waitForFunction((f) => !window.__kestrelonFake.files.has(f), autosaveFile);
    assert.doesNotMatch(await worldName(page), /recuperada/);
    await page.close();
  });

  it("the recovery question waits behind the consent screen and is asked once the shell shows", async () => {
    const { preset } = recoverable();
    preset.files[prefsFile] = JSON.stringify({ locale: "pt", lastOpenedFile: lastFile, onboardingSeen: true });
    const { page } = await openShell(suite.browser, suite.server, preset);
    const consent = page.locator(".consent-screen");
    await consent.waitFor();
    assert.equal(await consent.locator("h1").textContent(), "Antes de continuar");
    // The question follows the read of the copy within the same task.
    await page.waitForFunction((f) => window.__kestrelonReads.includes(f), autosaveFile);
    await handled(page);
    assert.equal(await hasFile(page, autosaveFile), true, "not answered no behind the screen");
    assert.equal(await recoverDialog(page).count(), 0);
    await consent.getByRole("button", { name: "Recusar" }).click();
    await recoverDialog(page).waitFor();
    await page.keyboard.press("Enter");
    await recoverDialog(page).waitFor({ state: "detached" });
    assert.match(await worldName(page), /Saga recuperada/);
    const stored = JSON.parse(await fake(page, (f) => window.__kestrelonFake.files.get(f), prefsFile));
    assert.equal(stored.analyticsConsent, false);
    await page.close();
  });

  it("a question takes every key: Ctrl+S does not save while it is shown; Escape keeps the world", async () => {
    const other = oneChapterWorld("Outro");
    const { page } = await openShell(suite.browser, suite.server, {
      ...unsavedWorld(),
      files: { ...unsavedWorld().files, "/home/user/Outro.kestrel": worldFile(other) },
    });
    await page.locator(".app-shell").waitFor();
    await fake(page, () => window.__kestrelonFake.emit("open-kestrel-file", "/home/user/Outro.kestrel"));
    const dialog = page.getByRole("dialog", { name: "Alterações não salvas" });
    await dialog.waitFor();
    await page.keyboard.press("Control+s");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await fake(page, () => window.__kestrelonFake.dialogCalls.length), 0);
    assert.match(await worldName(page), /Rascunho/);

    await fake(page, () => window.__kestrelonFake.emit("open-kestrel-file", "/home/user/Outro.kestrel"));
    await dialog.waitFor();
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => /Outro/.test(document.querySelector(".app-shell")?.textContent ?? ""));
    await page.waitForFunction((f) => !window.__kestrelonFake.files.has(f), autosaveFile);
    await page.close();
  });

  it("a question asked from a dialog shows above it: the category's deletion is answered with the mouse", async () => {
    const { page } = await openShell(suite.browser, suite.server, unsavedWorld());
    await page.getByRole("button", { name: "Editar Personagem" }).click();
    await page
      .getByRole("dialog", { name: "Editar categoria" })
      .getByRole("button", { name: "Excluir categoria" })
      .click();
    const question = page.getByRole("dialog", { name: "Excluir categoria" });
    await question.waitFor();
    // What a pointer at the middle of the confirm button would press.
    const onTop = await question.getByRole("button", { name: "Confirmar" }).evaluate((b) => {
      const r = b.getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === b;
    });
    assert.equal(onTop, true, "the question is not hidden behind the category dialog");
    await question.getByRole("button", { name: "Confirmar" }).click();
    await page.getByRole("dialog", { name: "Editar categoria" }).waitFor({ state: "detached" });
    assert.deepEqual(await page.locator(".category-label").allTextContents(), []);
    await page.close();
  });
});

describe("saving a world opened a moment ago", () => {
  it("writes its exact text through the encoder worker, from the record texts made ahead", async () => {
    const world = oneChapterWorld("Saga", "Era uma vez ação 😀");
    const { page } = await openShell(suite.browser, suite.server, {
      files: { [prefsFile]: prefs({ lastOpenedFile: lastFile }), [lastFile]: worldFile(world) },
    });
    await page.locator(".app-shell").waitFor();
    // The texts are made ahead in idle callbacks asked for at the open: two idle callbacks asked for now run after it.
    await page.evaluate(() => new Promise((r) => requestIdleCallback(() => requestIdleCallback(r))));
    const before = await fake(page, (f) => window.__kestrelonFake.fileText(f), lastFile);
    await page.keyboard.press("Control+s");
    await page.waitForFunction(([f, b]) => window.__kestrelonFake.fileText(f) !== b, [lastFile, before]);
    const text = await fake(page, (f) => window.__kestrelonFake.fileText(f), lastFile);
    const file = JSON.parse(text);
    assert.equal(text, JSON.stringify(file, null, 2));
    const { versionSnapshots, updatedAt: _u, writingStats: _s, ...saved } = file.kestrel;
    const { updatedAt: _w, ...original } = world;
    assert.deepEqual(saved, original);
    assert.equal(versionSnapshots.length, 1);
    await page.close();
  });
});
