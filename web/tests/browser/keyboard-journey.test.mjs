// An author who uses only the keyboard, on the built page with the fake host:
// from the consent screen to a new world, an entry with a relationship, a
// chapter with a mention chosen from the `[[` menu and opened again, a save,
// a book exported, and every dialog opened and left. No click and no focus
// set from the test: each step is a key, and after each key the test reads
// where the focus is — its role and name, that it is drawn and marked, that
// nothing covers it, that it is not in a hidden part of the page, and that
// it is inside the dialog that is open.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { browserSuite, installColours, until } from "./harness.mjs";
import { fake, oneChapterWorld, openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";

const suite = browserSuite(serveShellPage);

/**
 * What has the focus, as assistive technology and the eye meet it: its role
 * and accessible name (Playwright's own reading of the accessibility tree),
 * and what is wrong with where it stands, if anything.
 */
async function focusNow(page) {
  await installColours(page);
  const state = await page.evaluate(async () => {
    // Read as the page settles, not halfway through a fade.
    await Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getTiming().iterations !== Infinity)
        .map((a) => a.finished.catch(() => {})),
    );
    const el = document.activeElement;
    // Past the page's last control the browser's own window has the focus.
    if (!document.hasFocus()) return { away: true };
    if (!el || el === document.body || el === document.documentElement) return { lost: true };
    const describe = (node) => `${node.tagName.toLowerCase()}.${[...node.classList].join(".")}`;
    const faults = [];
    // A page's unseen heading shows its focus as a ring inside the main panel.
    const mark = (el.matches("h1.visually-hidden") && el.closest(".main-panel")) || el;
    const r = mark.getBoundingClientRect();
    const onScreen =
      r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
    if (!onScreen || !el.checkVisibility({ visibilityProperty: true, opacityProperty: true }))
      faults.push(`not shown (${JSON.stringify(r)})`);
    const hidden = el.closest("[inert], [aria-hidden=true], [hidden]");
    if (hidden) faults.push(`inside the hidden ${describe(hidden)}`);
    const dialogs = [...document.querySelectorAll("[aria-modal=true]")];
    const top = dialogs.at(-1);
    if (top && !top.contains(el)) faults.push(`outside the open dialog ${describe(top)}`);
    if (onScreen) {
      // What lies on top at a point of the element that is inside the window.
      const x = Math.min(Math.max(r.left + Math.min(r.width / 2, 12), 0), innerWidth - 1);
      const y = Math.min(Math.max(r.top + Math.min(r.height / 2, 8), 0), innerHeight - 1);
      const over = document.elementFromPoint(x, y);
      if (over && !mark.contains(over) && !over.contains(mark) && !over.closest("label")?.contains(el))
        faults.push(`covered by ${describe(over)}`);
    }
    // The focus is marked: a ring (on the element or the layer that covers
    // it), a shadow, or a line beside it that stands out at 3:1 from what it lies on.
    const { rgba, contrast } = window.__colours;
    // The colour under `from`: the backgrounds from it outwards, laid over each other.
    const backgroundFrom = (from) => {
      const layers = [];
      for (let node = from; node; node = node.parentElement) {
        const colour = rgba(getComputedStyle(node).backgroundColor);
        if (colour[3] > 0) layers.push(colour);
        if (colour[3] === 255) break;
      }
      return layers.reduceRight(
        ([r, g, b], [r2, g2, b2, a2]) => {
          const k = a2 / 255;
          return [r * (1 - k) + r2 * k, g * (1 - k) + g2 * k, b * (1 - k) + b2 * k, 255];
        },
        [255, 255, 255, 255],
      );
    };
    const stands = (css, on) => rgba(css)[3] > 0 && contrast(rgba(css), backgroundFrom(on)) >= 3;
    const s = getComputedStyle(mark);
    const after = getComputedStyle(mark, "::after");
    // A ring drawn outside the element lies on what is around it.
    const outlined = (style) =>
      style.outlineStyle !== "none" &&
      parseFloat(style.outlineWidth) > 0 &&
      stands(style.outlineColor, parseFloat(style.outlineOffset) >= 0 ? mark.parentElement : mark);
    const underlined = ["Bottom", "Left"].some(
      (side) =>
        s[`border${side}Style`] !== "none" &&
        parseFloat(s[`border${side}Width`]) >= 1 &&
        stands(s[`border${side}Color`], mark),
    );
    // The writing surface is marked by its caret alone, as a page of text is.
    const ring = outlined(s) || outlined(after) || s.boxShadow !== "none" || underlined || el.isContentEditable;
    if (!ring)
      faults.push(
        `no visible focus mark (${s.borderBottomColor} ${s.borderBottomWidth} ${s.outlineStyle} on ${backgroundFrom(el)} ${el.matches(":focus")})`,
      );
    return {
      faults,
      tag: describe(el),
      dialog:
        top?.getAttribute("aria-label") ??
        (top && document.getElementById(top.getAttribute("aria-labelledby"))?.textContent) ??
        null,
    };
  });
  if (state.away) return { role: "none", name: "", faults: [], what: "out of the page", away: true };
  if (state.lost) return { role: "none", name: "", faults: ["the focus is on the page's body"], what: "body" };
  const snapshot = await page
    .locator(":focus")
    .ariaSnapshot()
    .catch(() => "");
  const first = snapshot.split("\n")[0] ?? "";
  const m = /^- ([\w-]+)(?: "((?:[^"\\]|\\.)*)")?/.exec(first);
  return {
    role: m?.[1] ?? "?",
    name: m?.[2]?.replace(/\\"/g, '"') ?? "",
    faults: state.faults,
    what: `${state.tag} ${first}`,
    dialog: state.dialog,
  };
}

const matches = (now, role, name) =>
  now.role === role && (name instanceof RegExp ? name.test(now.name) : now.name === name);
const shown = (now) => `${now.role} "${now.name}" (${now.what})`;

/** Waits until the focus is on the control of this role and name, and fails on any fault of where it stands. */
async function expectFocus(page, role, name, step) {
  let now;
  try {
    await until(
      async () => matches((now = await focusNow(page)), role, name),
      `${step}: the focus on ${role} "${name}"`,
    );
  } catch {
    assert.fail(`${step}: the focus is on ${shown(now)}, not on ${role} "${name}"`);
  }
  assert.deepEqual(now.faults, [], `${step}: ${shown(now)}`);
  return now;
}

/**
 * Presses Tab (or Shift+Tab) until the focus reaches the control of this role
 * and name; every stop on the way must be a sound place for the focus.
 */
async function tabTo(page, role, name, { back = false, limit = 90 } = {}) {
  const passed = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press(back ? "Shift+Tab" : "Tab");
    const now = await focusNow(page);
    if (now.away) continue;
    assert.deepEqual(
      now.faults,
      [],
      `${back ? "Shift+Tab" : "Tab"} towards ${role} "${name}" stopped at ${shown(now)}`,
    );
    if (matches(now, role, name)) return now;
    passed.push(`${now.role} "${now.name}"`);
  }
  assert.fail(`${role} "${name}" never took the focus; passed ${passed.join(", ")}`);
}

/** Presses a key and waits until the focus is where it should be. */
async function press(page, key, role, name) {
  await page.keyboard.press(key);
  return expectFocus(page, role, name, key);
}

/**
 * The dialog has the focus, and Tab and Shift+Tab, pressed more times than it
 * has controls, never take it out.
 */
async function staysInDialog(page, name) {
  await until(async () => (await focusNow(page)).dialog === name, `the dialog "${name}" to take the focus`).catch(
    async () => assert.fail(`the dialog "${name}" did not take the focus: ${shown(await focusNow(page))}`),
  );
  const controls = await page.evaluate(
    () =>
      [...document.querySelectorAll("[aria-modal=true]")]
        .at(-1)
        .querySelectorAll("button, input, select, textarea, [tabindex]").length,
  );
  for (const key of ["Tab", "Shift+Tab"]) {
    const seen = new Set();
    for (let i = 0; i < controls + 2; i++) {
      await page.keyboard.press(key);
      const now = await focusNow(page);
      assert.deepEqual(now.faults, [], `${key} ${i + 1} in "${name}": ${shown(now)}`);
      assert.equal(now.dialog, name, `${key} ${i + 1} left "${name}" for ${shown(now)}`);
      seen.add(now.what);
    }
    assert.ok(
      seen.size >= Math.min(2, controls),
      `${key} moves among the controls of "${name}": ${[...seen].join(" | ")}`,
    );
  }
}

const dialogGone = (page) => page.waitForFunction(() => document.querySelector("[aria-modal=true]") === null);

describe("a keyboard-only author", () => {
  it("makes a world, an entry with a relationship and a chapter with a mention, saves, exports, and opens and leaves every dialog", async () => {
    const { page, consoleErrors } = await openShell(suite.browser, suite.server, {
      inside: true,
      files: { [prefsFile]: prefs({ locale: "en", analyticsConsent: undefined, onboardingSeen: false }) },
    });
    suite.track(page, consoleErrors);

    // The consent screen, then the start screen: a world named by typing.
    await page.locator(".consent-screen").waitFor();
    await tabTo(page, "button", "Decline");
    await press(page, "Enter", "heading", "Kestrelon");
    await tabTo(page, "textbox", "World name");
    await page.keyboard.press("Control+a");
    await page.keyboard.type("Saga");

    // The first world brings the tour: its card has the focus and keeps it; it is left by keys.
    await page.keyboard.press("Enter");
    await staysInDialog(page, "Writing chapters");
    await tabTo(page, "button", "Next");
    await press(page, "Enter", "button", "Next");
    await staysInDialog(page, "Link entries with [[");
    await tabTo(page, "button", "Back");
    await page.keyboard.press("Enter");
    await staysInDialog(page, "Writing chapters");
    await tabTo(page, "button", "Skip tour");
    await page.keyboard.press("Enter");
    await dialogGone(page);
    // The new world's overview: its heading has the focus.
    await expectFocus(page, "heading", "Saga", "the tour ended");

    // A category of its own: the dialog takes the focus into its name field and keeps it.
    await tabTo(page, "button", "New category");
    await press(page, "Enter", "textbox", "Name");
    await staysInDialog(page, "New category");
    await expectFocus(page, "textbox", "Name", "Tab went round the dialog");
    await page.keyboard.type("Facção");
    await tabTo(page, "button", "Choose colour blue");
    await page.keyboard.press("Space");
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-pressed") === "true");
    await tabTo(page, "button", "Save");
    await page.keyboard.press("Enter");
    await dialogGone(page);
    await expectFocus(page, "button", "New category", "the new category saved");
    // Its edit dialog, left by Escape.
    await tabTo(page, "button", "Edit Facção");
    await press(page, "Enter", "textbox", "Name");
    await staysInDialog(page, "Edit category");
    await page.keyboard.press("Escape");
    await dialogGone(page);
    await expectFocus(page, "button", "Edit Facção", "Escape left the edit dialog");

    // Two entries: each new one's name field has the focus, its text selected.
    await tabTo(page, "button", "New entry in Personagem", { back: true });
    await press(page, "Enter", "textbox", "Entry name");
    await page.keyboard.type("Ana");
    await tabTo(page, "button", "New entry in Personagem", { back: true });
    await press(page, "Enter", "textbox", "Entry name");
    await page.keyboard.type("Bia");
    assert.equal(await page.locator(".category-group").first().locator(".sidebar-list").textContent(), "AnaBia");

    // Bia is Ana's sister: the label, then the other entry chosen from the suggestions by keys.
    await tabTo(page, "textbox", "label (e.g. child of)");
    await page.keyboard.type("sister of");
    await press(page, "Tab", "combobox", "Search…");
    await page.keyboard.type("An");
    await page.waitForFunction(
      () => document.querySelector(".relation-target-input")?.getAttribute("aria-expanded") === "true",
    );
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await page.locator(".relation-row .relation-target-name", { hasText: "Ana" }).waitFor();
    // The relationship's entry opens from the keyboard, its page's name field taking the focus.
    await tabTo(page, "button", "Ana", { back: true });
    await press(page, "Enter", "textbox", "Entry name");
    assert.equal(await page.locator(".entity-name-input").inputValue(), "Ana");

    // A chapter: its title field has the focus; then its text, with a mention chosen from the `[[` menu by keys.
    await tabTo(page, "button", "New chapter", { back: true });
    await press(page, "Enter", "textbox", "Chapter title");
    await page.keyboard.type("Partida");
    await tabTo(page, "textbox", "Chapter text");
    await page.keyboard.type("Então [[Bi");
    await page.locator(".mention-popup [role=listbox]").waitFor();
    await page.waitForFunction(() =>
      document
        .getElementById(document.activeElement?.getAttribute("aria-activedescendant") ?? "")
        ?.textContent.startsWith("Bia"),
    );
    await page.keyboard.press("Enter");
    await page.locator(".mention-popup").waitFor({ state: "detached" });
    await page.keyboard.type("partiu.");
    await page.waitForFunction(() => document.querySelector(".ProseMirror")?.textContent === "Então Bia partiu.");
    await expectFocus(page, "textbox", "Chapter text", "the mention made");

    // The mention opens from the keyboard, as a click on it does: the caret beside it, Ctrl+Enter, which the chip names.
    assert.equal(await page.locator(".ProseMirror .entity-mention").getAttribute("aria-keyshortcuts"), "Control+Enter");
    for (let i = 0; i < "partiu.".length + 1; i++) await page.keyboard.press("ArrowLeft");
    await press(page, "Control+Enter", "textbox", "Entry name");
    assert.equal(await page.locator(".entity-name-input").inputValue(), "Bia");

    // Back to the chapter, saved with Ctrl+S under a name chosen in the save dialog.
    await tabTo(page, "button", "Partida", { back: true });
    await press(page, "Enter", "button", "Partida");
    await page.locator(".chapter-title-input").waitFor();
    await fake(page, () => window.__kestrelonFake.saveAnswers.push("/home/user/Saga.kestrel"));
    await page.keyboard.press("Control+s");
    await page.locator(".dirty-dot").waitFor({ state: "detached" });
    await expectFocus(page, "button", "Partida", "the world saved");

    // The share card of a passage: its dialog takes the focus and gives it back to the Share button.
    await tabTo(page, "textbox", "Chapter text");
    await page.keyboard.press("Control+a");
    await tabTo(page, "button", "Share", { back: true });
    await page.keyboard.press("Enter");
    await staysInDialog(page, "Share");
    await page.keyboard.press("Escape");
    await dialogGone(page);
    await expectFocus(page, "button", "Share", "Escape left the share card");

    // The version history: shown beside the chapter, closed from its own button; the focus goes back to History.
    await tabTo(page, "button", "History", { back: true });
    await press(page, "Enter", "button", "History");
    await page.locator(".version-panel").waitFor();
    await tabTo(page, "button", "Close history");
    await page.keyboard.press("Enter");
    await page.locator(".version-panel").waitFor({ state: "detached" });
    await expectFocus(page, "button", "History", "the version history closed");

    // The yes/no question over the chapter's delete button: Escape answers no and gives the focus back.
    await tabTo(page, "button", "Delete chapter", { back: true });
    await page.keyboard.press("Enter");
    await staysInDialog(page, "Delete chapter");
    await page.keyboard.press("Escape");
    await dialogGone(page);
    await expectFocus(page, "button", "Delete chapter", "the question answered no");

    // The settings page, opened and left from the sidebar.
    await tabTo(page, "button", "Settings");
    await press(page, "Enter", "button", "Settings");
    await page.locator(".settings-page").waitFor();
    await tabTo(page, "button", "Overview", { back: true });
    await press(page, "Enter", "button", "Overview");
    await page.locator(".welcome-panel").waitFor();

    // The search page: its field has the focus; a result opens by Enter, the entry's name field then has it.
    await tabTo(page, "button", "Search this world…", { back: true });
    await press(page, "Enter", "textbox", "Search this world…");
    await page.keyboard.type("Ana");
    await page.locator(".search-result-row").first().waitFor();
    await tabTo(page, "button", /^Ana/);
    await press(page, "Enter", "textbox", "Entry name");
    assert.equal(await page.locator(".entity-name-input").inputValue(), "Ana");

    // The project menu: Escape closes it with the focus back on its button; Help opens the help page.
    await tabTo(page, "button", "Project menu", { back: true });
    await page.keyboard.press("Enter");
    await tabTo(page, "button", "New world");
    await press(page, "Escape", "button", "Project menu");
    // Tab past its last item closes it: what its scrim covered is reached uncovered.
    await page.keyboard.press("Enter");
    await tabTo(page, "button", "Delete world");
    await page.keyboard.press("Tab");
    await page.locator(".project-menu-dropdown").waitFor({ state: "detached" });
    assert.deepEqual((await focusNow(page)).faults, []);
    await tabTo(page, "button", "Project menu", { back: true });
    await page.keyboard.press("Enter");
    await tabTo(page, "button", "Help");
    await page.keyboard.press("Enter");
    await page.locator(".help-page").waitFor();
    await expectFocus(page, "button", "Project menu", "the help page opened from the menu");

    // The publish page: the book exported as EPUB, the focus kept on Export while it runs and after.
    await tabTo(page, "button", "Publish", { back: true });
    await press(page, "Enter", "button", "Publish");
    await page.locator(".publish-page").waitFor();
    await tabTo(page, "button", /Format/);
    await page.keyboard.press("Enter");
    await tabTo(page, "button", /^Markdown/);
    await page.keyboard.press("Enter");
    await page.locator(".publish-format-card.active", { hasText: "Markdown" }).waitFor();
    await tabTo(page, "button", "Export Markdown");
    await fake(page, () => window.__kestrelonFake.saveAnswers.push("/home/user/Saga.md"));
    await page.keyboard.press("Enter");
    // While it runs, the button keeps the focus and says it is busy; a second Enter starts nothing.
    await page.waitForFunction(
      () =>
        document.activeElement?.matches(".publish-export-button[aria-disabled=true]") ||
        document.querySelector(".publish-footer-note"),
    );
    await page.keyboard.press("Enter");
    await page.locator(".publish-footer-note").waitFor();
    await expectFocus(page, "button", "Export Markdown", "the book exported");
    assert.equal(await page.locator(".publish-footer-note").textContent(), "Book written to Saga.md.");
    assert.ok(await fake(page, () => window.__kestrelonFake.files.has("/home/user/Saga.md")), "the book was written");
    // The menu of the other exports, left by Escape.
    await press(page, "Tab", "button", "More export options");
    await press(page, "Enter", "menuitem", "Only the entity glossary");
    await press(page, "ArrowDown", "menuitem", "Only the revised chapters");
    await press(page, "ArrowUp", "menuitem", "Only the entity glossary");
    await press(page, "Escape", "button", "More export options");
    await press(page, "Enter", "menuitem", "Only the entity glossary");
    await press(page, "Tab", "button", "More export options");
    await page.locator(".publish-split-menu").waitFor({ state: "detached" });

    // The close question: Save has the focus, Tab stays among its buttons, Escape goes back to the text.
    await tabTo(page, "button", "Overview", { back: true });
    await page.keyboard.press("Enter");
    await tabTo(page, "button", "Partida");
    await page.keyboard.press("Enter");
    await tabTo(page, "textbox", "Chapter text");
    await page.keyboard.press("Control+End");
    // A mention of an entry that does not exist yet: the menu's create row, then its category, by arrows and Enter.
    await page.keyboard.type(" [[Lisboa");
    await page.waitForFunction(() =>
      document
        .getElementById(document.activeElement?.getAttribute("aria-activedescendant") ?? "")
        ?.classList.contains("mention-create"),
    );
    await page.keyboard.press("Enter");
    await page.locator(".mention-category-picker").waitFor();
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(
      () =>
        document.getElementById(document.activeElement?.getAttribute("aria-activedescendant") ?? "")?.textContent ===
        "Lugar",
    );
    await page.keyboard.press("Enter");
    await page.locator(".mention-popup").waitFor({ state: "detached" });
    await page.keyboard.type("Fim.");
    await page.waitForFunction(
      () => document.querySelector(".ProseMirror")?.textContent === "Então Bia partiu. Lisboa Fim.",
    );
    assert.deepEqual(await page.locator(".ProseMirror .entity-mention").allTextContents(), ["Bia", "Lisboa"]);
    assert.equal(
      await page.locator(".category-group", { hasText: "Lugar" }).locator(".sidebar-list").textContent(),
      "Lisboa",
    );
    await expectFocus(page, "textbox", "Chapter text", "the new entry mentioned");
    await fake(page, () => void (window.__closing = window.__kestrelonFake.requestClose()));
    await staysInDialog(page, "Save before closing?");
    await page.keyboard.press("Escape");
    await dialogGone(page);
    await expectFocus(page, "textbox", "Chapter text", "the close question cancelled");
  });

  it("lands on a new world's overview heading when no tour comes", async () => {
    const { page, consoleErrors } = await openShell(suite.browser, suite.server, {
      inside: true,
      files: { [prefsFile]: prefs({ locale: "pt" }) },
    });
    suite.track(page, consoleErrors);
    await page.locator(".welcome-form").waitFor();
    await expectFocus(page, "heading", "Kestrelon", "the start screen");
    await tabTo(page, "textbox", "Nome do kestrel");
    await page.keyboard.press("Control+a");
    await page.keyboard.type("Saga");
    await page.keyboard.press("Enter");
    await page.locator(".welcome-panel").waitFor();
    await expectFocus(page, "heading", "Saga", "the new world");
    // From the heading Tab goes on to a control (this overview has none of its own: the window's first).
    await press(page, "Tab", "button", "Publicar");
  });

  it("goes in and out of the narrow layout's drawer: the closed drawer is never reached, Escape gives the focus back and a choice takes it to the page", async () => {
    const file = "/home/user/Saga.kestrel";
    const world = oneChapterWorld("Saga");
    const { page, consoleErrors } = await openShell(suite.browser, suite.server, {
      inside: true,
      files: { [prefsFile]: prefs({ locale: "pt", lastOpenedFile: file }), [file]: worldFile(world) },
    });
    suite.track(page, consoleErrors);
    await page.setViewportSize({ width: 800, height: 700 });
    await page.locator(".sidebar-rail").waitFor();
    const chapter = world.chapters[0].title;
    await tabTo(page, "button", "Abrir menu");
    await page.keyboard.press("Enter");
    await page.locator(".sidebar-drawer.open").waitFor();
    // Opened, the drawer takes the focus to its first control.
    await until(
      () =>
        page.evaluate(() => document.querySelector(".sidebar-drawer.open")?.contains(document.activeElement) === true),
      "the focus in the open drawer",
    );
    assert.deepEqual((await focusNow(page)).faults, []);
    await tabTo(page, "button", chapter);
    await press(page, "Escape", "button", "Abrir menu");
    await page.locator(".sidebar-drawer.open").waitFor({ state: "detached" });
    await page.keyboard.press("Enter");
    await tabTo(page, "button", chapter);
    // A page chosen in the drawer takes the focus to its heading, not back into the hidden drawer.
    await press(page, "Enter", "heading", chapter);
    await page.locator(".chapter-title-input").waitFor();
    // Round the page twice: every stop is a shown control, none in the closed drawer.
    await tabTo(page, "textbox", "Texto do capítulo");
    await tabTo(page, "button", "Abrir menu");
  });
});
