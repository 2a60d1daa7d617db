// The shell's chrome in headless Chromium on the built page with the fake
// host: the start screen, the shortcuts, the sidebar's narrow drawer, the
// palettes and the fonts.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserSuite } from "./harness.mjs";
import { fake, oneChapterWorld, openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";

const suite = browserSuite(serveShellPage, { pageErrors: false });

const sagaFile = "/home/user/Saga.kestrel";
const saga = oneChapterWorld("Saga");
const withSaga = (extra = {}) => ({
  files: { [prefsFile]: prefs({ lastOpenedFile: sagaFile, ...extra }), [sagaFile]: worldFile(saga) },
});
const fresh = (extra = {}) => ({ files: { [prefsFile]: prefs(extra) } });

const chapterTitles = (page) =>
  fake(page, () => [...document.querySelectorAll(".chapter-row")].map((r) => r.textContent));
const storedChapters = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".chapter-row")].map((r) => [r.textContent, r.classList.contains("active")]),
  );

describe("the start screen", () => {
  it("creates a world named as typed, shown in the top bar with its unsaved mark", async () => {
    const { page } = await openShell(suite.browser, suite.server, fresh());
    const field = page.locator(".welcome-form input");
    await field.waitFor();
    assert.equal(await field.inputValue(), "Meu Kestrel");
    assert.equal(await page.locator(".welcome-recent").count(), 0);
    await field.fill("  Terra Média ");
    await field.press("Enter");
    const name = page.locator(".top-bar .kestrel-name");
    await name.waitFor();
    assert.equal(await name.textContent(), "Terra Média");
    assert.equal(await name.locator(".dirty-dot").getAttribute("title"), "Alterações não salvas");
    assert.deepEqual(await page.locator(".category-label").allTextContents(), ["Personagem", "Lugar", "Objeto"]);
    await page.waitForFunction(
      (f) => JSON.parse(window.__kestrelonFake.files.get(f) ?? "{}").analyticsCounters?.kestrelsCreated === 1,
      prefsFile,
    );
    await page.close();
  });

  it("lists the recent worlds and reopens one", async () => {
    const { page } = await openShell(suite.browser, suite.server, {
      files: {
        [prefsFile]: prefs({ recentFiles: [sagaFile], recentFileNames: { [sagaFile]: "Saga" } }),
        [sagaFile]: worldFile(saga),
      },
    });
    const item = page.locator(".welcome-recent-item");
    await item.waitFor();
    assert.equal(await item.getAttribute("title"), sagaFile);
    await item.click();
    await page.locator(".app-shell").waitFor();
    assert.equal(await page.locator(".kestrel-name").textContent(), "Saga");
    await page.close();
  });

  it("refuses a world whose records the interface cannot read, at start-up and from the recent list", async () => {
    // Each of these once opened and then replaced the interface with the error
    // page, at every start-up for the last opened file.
    const damaged = [
      ["a tag that is null", (w) => w.tags.push(null), "a tag nº 1 está ilegível"],
      ["a chapter whose tags are null", (w) => (w.chapters[0].tags = null), "o capítulo nº 1 está ilegível"],
      ["a paragraph holding null", (w) => w.chapters[0].content.content.push(null), "o capítulo nº 1 está ilegível"],
      [
        "shared excerpts that are not a list",
        (w) => (w.sharedExcerpts = {}),
        "a lista de trechos compartilhados está ausente ou ilegível",
      ],
      // Too deep for the serialiser here too: put into the text.
      [
        "a document nested 20,000 quotes deep",
        (w) => w.chapters[0].content.content.push("DEEP"),
        "o capítulo nº 1 está ilegível",
      ],
    ];
    const deep =
      '{"type":"blockquote","content":['.repeat(20_000) + '{"type":"text","text":"fundo"}' + "]}".repeat(20_000);
    for (const [label, damage, part] of damaged) {
      const world = structuredClone(saga);
      damage(world);
      const { page } = await openShell(suite.browser, suite.server, {
        files: {
          [prefsFile]: prefs({
            lastOpenedFile: sagaFile,
            recentFiles: [sagaFile],
            recentFileNames: { [sagaFile]: "Saga" },
          }),
          [sagaFile]: worldFile(world).replace('"DEEP"', deep),
        },
      });
      const item = page.locator(".welcome-recent-item");
      await item.waitFor();
      assert.equal(await page.locator(".error-boundary").count(), 0, label);
      await item.click();
      await page.waitForFunction(() => window.__kestrelonFake.messages.length > 0);
      assert.deepEqual(
        await fake(page, () => window.__kestrelonFake.messages.map((m) => m.text)),
        [`Não foi possível abrir o arquivo: o mundo do arquivo está danificado: ${part}.`],
        label,
      );
      assert.equal(await page.locator(".app-shell").count(), 0, label);
      assert.equal(await page.locator(".error-boundary").count(), 0, label);
      await page.close();
    }
  });

  it("opens a world whose records leave out the lists they may hold empty, and shows it", async () => {
    const world = structuredClone(saga);
    for (const chapter of world.chapters) delete chapter.tags;
    delete world.tags;
    const { page } = await openShell(suite.browser, suite.server, {
      files: {
        [prefsFile]: prefs({ recentFiles: [sagaFile], recentFileNames: { [sagaFile]: "Saga" } }),
        [sagaFile]: worldFile(world),
      },
    });
    await page.locator(".welcome-recent-item").click();
    await page.locator(".app-shell").waitFor();
    await page.locator(".chapter-row").first().click();
    await page.locator(".ProseMirror").waitFor();
    assert.deepEqual(await fake(page, () => window.__kestrelonFake.messages.map((m) => m.text)), []);
    assert.equal(await page.locator(".error-boundary").count(), 0);
    await page.close();
  });
});

describe("files dragged onto the window", () => {
  /** Drags onto the element a drag of the given items (a file and its address, or a text), as the system would; answers what became of the events. */
  const drag = (page, selector, items) =>
    page.evaluate(
      ({ selector, items }) => {
        const target = document.querySelector(selector);
        const box = target.getBoundingClientRect();
        const at = { clientX: box.left + 4, clientY: box.top + box.height / 2 };
        const transfer = () => {
          const data = new DataTransfer();
          if (items.file) data.items.add(new File(["{}"], items.file, { type: "application/json" }));
          for (const [type, value] of Object.entries(items.data ?? {})) data.setData(type, value);
          return data;
        };
        const send = (type) => {
          const event = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer(), ...at });
          target.dispatchEvent(event);
          return {
            refused: event.defaultPrevented && event.dataTransfer.dropEffect === "none",
            handled: event.defaultPrevented,
          };
        };
        return { over: send("dragover").refused, drop: send("drop").handled, address: location.href };
      },
      { selector, items },
    );
  const address = "file:///home/user/Saga.kestrel";
  const aFile = { file: "Saga.kestrel", data: { "text/uri-list": address, "text/plain": address } };

  it("neither opens nor shows a dropped file, on the chapter editor or elsewhere; a dropped text still goes into the chapter", async () => {
    const { page } = await openShell(suite.browser, suite.server, withSaga());
    await page.locator(".chapter-row").first().click();
    const editor = page.locator(".ProseMirror");
    await editor.waitFor();
    const before = await editor.textContent();
    const url = page.url();
    for (const selector of [".ProseMirror p", ".app-shell aside", ".top-bar"]) {
      assert.deepEqual(await drag(page, selector, aFile), { over: true, drop: true, address: url }, selector);
      // Only the address, as some file managers give it.
      assert.equal((await drag(page, selector, { data: { "text/uri-list": address } })).drop, true, selector);
    }
    assert.equal(await editor.textContent(), before);
    assert.equal(await page.locator(".dirty-dot").count(), 0);

    // A text (or a web address) is no file: the editor takes it as before.
    await drag(page, ".ProseMirror p", {
      data: { "text/plain": "Olá, ", "text/uri-list": "https://kestrelon.invalid/" },
    });
    await page.waitForFunction((before) => document.querySelector(".ProseMirror").textContent !== before, before);
    assert.match(await editor.textContent(), /Olá, /);
    await page.close();
  });
});

describe("the keyboard shortcuts", () => {
  it("Ctrl+S on a world never saved opens the save dialog with the default name and filter; saving clears the mark", async () => {
    const { page } = await openShell(suite.browser, suite.server, {
      ...fresh(),
      saveAnswers: [null, "/home/user/Norte.kestrel"],
    });
    await page.locator(".welcome-form input").fill("Norte: Livro 1");
    await page.keyboard.press("Enter");
    await page.locator(".app-shell").waitFor();
    await page.keyboard.press("Control+s");
    await page.waitForFunction(() => window.__kestrelonFake.dialogCalls.length === 1);
    assert.deepEqual(await fake(page, () => window.__kestrelonFake.dialogCalls[0]), {
      kind: "save",
      options: {
        title: "Salvar mundo",
        acceptLabel: "Salvar",
        cancelLabel: "Cancelar",
        defaultPath: "Norte_ Livro 1.kestrel",
        filters: [{ name: "Kestrel", extensions: ["kestrel", "json"] }],
      },
    });
    assert.equal(await page.locator(".dirty-dot").count(), 1, "a cancelled dialog saves nothing");
    assert.deepEqual(await fake(page, () => window.__kestrelonFake.messages), [], "and shows nothing");

    await page.keyboard.press("Control+s");
    await page.locator(".dirty-dot").waitFor({ state: "detached" });
    const written = JSON.parse(await fake(page, () => window.__kestrelonFake.fileText("/home/user/Norte.kestrel")));
    assert.equal(written.kestrel.name, "Norte: Livro 1");
    await page.close();
  });

  it("Ctrl+Shift+N adds chapters titled from the table, each selected in turn, also from a text field", async () => {
    const { page } = await openShell(suite.browser, suite.server, withSaga());
    await page.locator(".app-shell").waitFor();
    await page.keyboard.press("Control+Shift+N");
    await page.getByText("Capítulo 1", { exact: true }).first().click();
    await page.locator(".chapter-title-input").focus();
    await page.keyboard.press("Control+Shift+N");
    await page.waitForFunction(() => document.querySelectorAll(".chapter-row").length === 3);
    assert.deepEqual(await storedChapters(page), [
      ["Capítulo 1", false],
      ["Novo Capítulo", false],
      ["Novo Capítulo", true],
    ]);
    // Ctrl+N without Shift is not the shell's.
    await page.keyboard.press("Control+n");
    assert.equal((await chapterTitles(page)).length, 3);
    await page.waitForFunction(
      (f) => JSON.parse(window.__kestrelonFake.files.get(f) ?? "{}").analyticsCounters?.chaptersCreated === 2,
      prefsFile,
    );
    await page.close();
  });

  it("Ctrl+K inside the chapter editor opens search; Ctrl+Shift+H goes back to the overview; Ctrl+O asks about unsaved changes first", async () => {
    const { page } = await openShell(suite.browser, suite.server, withSaga());
    await page.locator(".app-shell").waitFor();
    await page.getByText("Capítulo 1", { exact: true }).first().click();
    const editor = page.locator(".ProseMirror");
    await editor.click();
    await page.keyboard.type(" e mais");
    await page.keyboard.press("Control+k");
    await page.locator(".search-panel").waitFor();
    assert.equal(await page.locator(".top-bar-search.active").getAttribute("aria-label"), "Buscar no mundo…");
    await page.keyboard.press("Control+Shift+H");
    await page.locator(".welcome-panel").waitFor();
    assert.equal(await page.locator(".search-panel").count(), 0);

    await page.keyboard.press("Control+o");
    const question = page.getByRole("dialog", { name: "Alterações não salvas" });
    await question.waitFor();
    await page.keyboard.press("Escape");
    await question.waitFor({ state: "detached" });
    assert.deepEqual(await fake(page, () => window.__kestrelonFake.dialogCalls), [], "no picker after no");
    await page.close();
  });

  it("a new chapter's title, a new entry's name and a new category field take the focus: typing names them", async () => {
    const { page } = await openShell(suite.browser, suite.server, withSaga());
    await page.locator(".app-shell").waitFor();
    const focused = () => page.evaluate(() => document.activeElement?.className ?? "");

    await page.keyboard.press("Control+Shift+N");
    await page.locator(".chapter-row.active").waitFor();
    await page.waitForFunction(() => document.activeElement?.classList.contains("chapter-title-input"));
    await page.keyboard.type("Prólogo");
    assert.equal(
      await page.locator(".chapter-title-input").inputValue(),
      "Prólogo",
      "the default title was selected, so typing replaced it",
    );
    await page.waitForFunction(() =>
      [...document.querySelectorAll(".chapter-row")].some((r) => r.textContent === "Prólogo"),
    );

    await page.locator(".sidebar").getByRole("button", { name: "Nova entidade em Personagem" }).click();
    await page.waitForFunction(() => document.activeElement?.classList.contains("entity-name-input"));
    await page.keyboard.type("Mira");
    assert.equal(await page.locator(".entity-name-input").inputValue(), "Mira");

    // Choosing an existing chapter does not take the focus from where it is.
    await page.getByText("Capítulo 1", { exact: true }).first().click();
    await page.locator(".chapter-title-input").waitFor();
    assert.notEqual(await focused(), "chapter-title-input");

    await page.locator(".sidebar").getByRole("button", { name: "Nova categoria" }).click();
    const dialog = page.getByRole("dialog", { name: "Nova categoria" });
    await dialog.waitFor();
    for (const text of ["Idade", "Povo"]) {
      await dialog.getByRole("button", { name: "+", exact: true }).click();
      await page.waitForFunction(
        (n) => document.activeElement === document.querySelectorAll(".custom-field-label")[n],
        text === "Idade" ? 0 : 1,
      );
      await page.keyboard.type(text);
    }
    assert.deepEqual(await dialog.locator(".custom-field-label").evaluateAll((els) => els.map((e) => e.value)), [
      "Idade",
      "Povo",
    ]);
    await page.close();
  });

  it("in English the new chapter is titled from the English table; on the start screen nothing is added", async () => {
    const { page } = await openShell(suite.browser, suite.server, fresh({ locale: "en" }));
    const field = page.locator(".welcome-form input");
    await field.waitFor();
    await page.keyboard.press("Control+Shift+N");
    assert.equal(await page.locator(".app-shell").count(), 0);
    await field.press("Enter");
    await page.locator(".app-shell").waitFor();
    await page.keyboard.press("Control+Shift+N");
    await page.locator(".chapter-row.active").waitFor();
    assert.deepEqual(await chapterTitles(page), ["New Chapter"]);
    assert.equal(await page.locator(".kestrel-name").textContent(), "My World");
    await page.close();
  });
});

describe("the narrow layout", () => {
  const layout = (page) =>
    page.evaluate(() => {
      const box = (sel) => {
        const el = document.querySelector(sel);
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return { x: Math.round(r.x), width: Math.round(r.width) };
      };
      const label = document.querySelector(".top-bar-search-label");
      return {
        rail: box(".sidebar-rail"),
        aside: box("aside.sidebar"),
        labelShown: label ? getComputedStyle(label).display !== "none" : null,
      };
    });

  it("at 900 pixels: the rail, a drawer out of view until opened, icon-only top-bar buttons", async () => {
    const { page } = await openShell(suite.browser, suite.server, withSaga());
    await page.setViewportSize({ width: 900, height: 700 });
    await page.locator(".sidebar-rail").waitFor();
    // Once the switch of layout has settled, the drawer waits left of the window.
    await page.waitForFunction(() => document.querySelector("aside.sidebar").getBoundingClientRect().right <= 0);
    let now = await layout(page);
    assert.deepEqual(now.rail, { x: 0, width: 72 });
    assert.ok(now.aside.x + now.aside.width <= 0, JSON.stringify(now.aside));
    assert.equal(now.labelShown, false);
    assert.equal(await page.locator(".top-bar-search").first().getAttribute("aria-label"), "Publicar");

    await page.getByRole("button", { name: "Abrir menu" }).click();
    await page.waitForFunction(
      () => Math.round(document.querySelector("aside.sidebar").getBoundingClientRect().x) === 72,
    );
    now = await layout(page);
    assert.equal(now.aside.width, Math.min(320, Math.round(900 * 0.78)));
    const row = page.locator("aside .chapter-row").first();
    assert.ok((await row.boundingBox()).height >= 48);
    // Escape puts it away.
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.querySelector("aside.sidebar").getBoundingClientRect().right <= 0);

    // Choosing a chapter in the drawer shows it and closes the drawer.
    await page.getByRole("button", { name: "Abrir menu" }).click();
    await page.locator(".sidebar-scrim").waitFor();
    await row.click();
    await page.locator(".chapter-title-input").waitFor();
    assert.equal(await page.locator(".sidebar-scrim").count(), 0);
    await page.close();
  });

  it("at 901 pixels: the full sidebar and labelled buttons", async () => {
    const { page } = await openShell(suite.browser, suite.server, withSaga());
    await page.setViewportSize({ width: 901, height: 700 });
    await page.locator(".app-shell").waitFor();
    const now = await layout(page);
    assert.deepEqual([now.rail, now.aside, now.labelShown], [null, { x: 0, width: 230 }, true]);
    await page.close();
  });
});

describe("the sidebar's rows", () => {
  it("are plain boxes at rest; a click anywhere on a row chooses it, and the focus ring rings the whole row", async () => {
    const { page } = await openShell(suite.browser, suite.server, withSaga());
    await page.setViewportSize({ width: 1280, height: 800 });
    const row = page.locator("aside .chapter-row").first();
    await row.waitFor();
    await page.mouse.move(1200, 700);
    // A positioned row, or a positioned box over it, is a layer the engine walks at every frame it draws.
    const positioned = () =>
      page.evaluate(
        () =>
          [...document.querySelectorAll(".sidebar-list li")].filter(
            (li) =>
              getComputedStyle(li).position !== "static" ||
              getComputedStyle(li.querySelector(".item-button") ?? li, "::after").position === "absolute",
          ).length,
      );
    assert.equal(await positioned(), 0);

    // Far right of the title's text, on the row's own padding.
    const box = await row.boundingBox();
    await row.click({ position: { x: box.width - 3, y: 3 } });
    await page.locator(".chapter-title-input").waitFor();
    assert.equal(await row.evaluate((r) => r.classList.contains("active")), true);

    await page.mouse.move(1200, 700);
    // Focus from the keyboard's side, as a Tab gives it.
    await page.keyboard.press("Shift");
    await row.locator(".item-button").focus();
    const ring = await page.evaluate(() => {
      const button = document.activeElement;
      const li = button.closest("li");
      const after = getComputedStyle(button, "::after");
      return { row: li?.classList.contains("chapter-row"), position: after.position, outline: after.outlineStyle };
    });
    const ringWidth = await page.evaluate(() => {
      const li = document.activeElement.closest("li");
      const probe = document.elementFromPoint(li.getBoundingClientRect().right - 2, li.getBoundingClientRect().top + 2);
      return probe === document.activeElement;
    });
    assert.deepEqual([ring.row, ring.position, ring.outline, ringWidth], [true, "absolute", "solid", true]);
    await page.close();
  });
});

describe("the palettes and fonts", () => {
  const looks = (page) =>
    page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      return {
        canvas: root.getPropertyValue("--color-canvas").trim(),
        ink06: root.getPropertyValue("--color-ink-06").trim(),
        scheme: root.colorScheme,
        body: getComputedStyle(document.body).backgroundColor,
        sidebar: getComputedStyle(document.querySelector(".sidebar")).backgroundColor,
      };
    });
  const light = {
    canvas: "#efe9de",
    ink06: "#281e140f",
    scheme: "light",
    body: "rgb(239, 233, 222)",
    sidebar: "rgb(240, 234, 217)",
  };
  const dark = {
    canvas: "#1c1712",
    ink06: "#ece4d314",
    scheme: "dark",
    body: "rgb(28, 23, 18)",
    sidebar: "rgb(31, 26, 20)",
  };

  it("data-theme decides over the system; without it the system's scheme does", async () => {
    const { page } = await openShell(suite.browser, suite.server, withSaga({ themePreference: "dark" }));
    await page.locator(".app-shell").waitFor();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    assert.deepEqual(await looks(page), dark);

    const setTheme = (theme) =>
      page.evaluate(
        (t) =>
          t
            ? document.documentElement.setAttribute("data-theme", t)
            : document.documentElement.removeAttribute("data-theme"),
        theme,
      );
    await setTheme("light");
    await page.emulateMedia({ colorScheme: "dark" });
    assert.deepEqual(await looks(page), light, "light wins over a dark system");
    await setTheme(null);
    assert.deepEqual(await looks(page), dark, "no attribute: the system's dark scheme");
    await page.emulateMedia({ colorScheme: "light" });
    assert.deepEqual(await looks(page), light);
    await setTheme("dark");
    assert.deepEqual(await looks(page), dark, "dark on a light system");
    await page.close();
  });

  it("embeds ten faces of Lora and Public Sans, which load from the page", async () => {
    const { page } = await openShell(suite.browser, suite.server, withSaga());
    await page.locator(".app-shell").waitFor();
    const faces = await page.evaluate(async () => {
      await document.fonts.ready;
      const loaded = await Promise.all([
        document.fonts.load('400 14px "Public Sans"'),
        document.fonts.load('600 13.5px "Lora"'),
        document.fonts.load('italic 400 14px "Lora"'),
        document.fonts.load('700 14px "Public Sans"'),
      ]);
      return {
        list: [...document.fonts].map((f) => `${f.family.replace(/"/g, "")} ${f.style} ${f.weight}`).sort(),
        loaded: loaded.map((l) => l.map((f) => f.status)),
        sans: getComputedStyle(document.body).fontFamily,
        name: getComputedStyle(document.querySelector(".kestrel-name")).fontFamily,
      };
    });
    assert.deepEqual(faces.list, [
      "Lora italic 400",
      "Lora normal 400",
      "Lora normal 400",
      "Lora normal 500",
      "Lora normal 600",
      "Public Sans normal 400",
      "Public Sans normal 400",
      "Public Sans normal 500",
      "Public Sans normal 600",
      "Public Sans normal 700",
    ]);
    for (const statuses of faces.loaded)
      assert.ok(statuses.length > 0 && statuses.every((s) => s === "loaded"), JSON.stringify(faces.loaded));
    assert.match(faces.sans, /^"Public Sans", "Segoe UI", system-ui, sans-serif$/);
    assert.match(faces.name, /^Lora, Georgia, serif$/);
    await page.close();
  });
});
