// The keyboard focus of the page's dialogs in the real window, on real keys
// (xdotool): from the first start on, every control is reached with Tab;
// the tour, the category dialog, the yes/no question and the close question
// each take the focus as they open and keep it under many Tab and Shift+Tab
// presses, and Escape (or leaving the tour) gives it back to the control
// that opened them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import {
  closeWindow,
  doc,
  keys,
  makeCategory,
  makeChapter,
  makeHome,
  makeWorld,
  paragraph,
  startApp,
  until,
  waitWindow,
  writePreferences,
  writeWorld,
} from "./harness.mjs";

const world = makeWorld("Saga", {
  categories: [makeCategory("Personagem")],
  chapters: [makeChapter("Partida", doc(paragraph("Era uma vez.")))],
});

// Counts the keys the page has received (modifiers aside: Shift+Tab is one
// key), so that a test reads the focus only after the page has handled the
// key it sent: the key's release comes after its press has moved the focus.
const countKeys = `if (window.__keysUp === undefined) {
    window.__keysUp = 0;
    addEventListener('keyup', (e) => { if (!['Shift', 'Control', 'Alt', 'Meta'].includes(e.key)) window.__keysUp++; }, true);
  }
  return window.__keysUp;`;

// Where the focus is: the control's name and whether it lies inside the dialog that is open.
const focusScript = `
  const el = document.activeElement;
  const dialogs = [...document.querySelectorAll('[aria-modal=true]')];
  const top = dialogs.at(-1) ?? null;
  const name = el ? (el.getAttribute('aria-label') ?? el.textContent ?? '').trim().slice(0, 40) : '';
  return {
    name,
    tag: el ? el.tagName.toLowerCase() + '.' + [...el.classList].join('.') : 'none',
    body: !el || el === document.body,
    dialog: top ? (top.getAttribute('aria-label') ?? document.getElementById(top.getAttribute('aria-labelledby'))?.textContent ?? '') : null,
    inside: top ? top.contains(el) : null,
    keys: window.__keysUp,
  };`;

test("dialogs take the keyboard focus, keep it under Tab and Shift+Tab, and give it back on Escape", async () => {
  const dirs = makeHome();
  const file = writeWorld(dirs, world);
  // The interface in Portuguese, the consent not yet given: the first start.
  writePreferences(dirs, { locale: "pt" });
  const app = await startApp(dirs, { args: [file] });
  try {
    const win = (await waitWindow(app.pid())).id;
    execFileSync("xdotool", ["windowactivate", "--sync", win]);
    await app.waitFor("return document.querySelector('.consent-screen') !== null");
    let sent = await app.exec(countKeys);

    /** One real key; answers where the focus is once the page has handled it. */
    const press = async (combo) => {
      keys(win, combo);
      sent++;
      return app.waitFor(
        `${focusScript.replace("return {", "if (window.__keysUp < " + sent + ") return null; return {")}`,
      );
    };
    const focus = () => app.exec(focusScript);
    /** Presses Tab until the control named `name` has the focus. */
    const tabTo = async (name, key = "Tab", limit = 60) => {
      const passed = [];
      for (let i = 0; i < limit; i++) {
        const now = await press(key);
        if (now.name === name) return now;
        passed.push(now.name || now.tag);
      }
      assert.fail(`"${name}" never took the focus; ${key} passed ${passed.join(" | ")}`);
    };
    /** Waits until `check` holds of where the focus is, and answers that; on a timeout says where the focus stayed. */
    const focusWhere = async (check, what) => {
      let last;
      try {
        await until(async () => check((last = await focus())), what);
      } catch {
        assert.fail(`${what}: the focus stayed on ${JSON.stringify(last)}`);
      }
      return last;
    };
    /** The dialog has the focus, and many presses of Tab and of Shift+Tab never take it out. */
    const staysInside = async (dialog) => {
      await focusWhere((f) => f.dialog === dialog && f.inside, `the focus to go into "${dialog}"`);
      const controls = await app.exec(
        "return [...document.querySelectorAll('[aria-modal=true]')].at(-1).querySelectorAll('button, input, select, textarea, [tabindex]').length",
      );
      for (const key of ["Tab", "shift+Tab"]) {
        const seen = new Set();
        for (let i = 0; i < 2 * controls + 3; i++) {
          const now = await press(key);
          assert.equal(now.dialog, dialog, `${key} ${i + 1}: the dialog is still open`);
          assert.ok(now.inside, `${key} ${i + 1} took the focus out of "${dialog}" to ${now.tag} "${now.name}"`);
          seen.add(now.tag + now.name);
        }
        assert.ok(
          seen.size >= Math.min(2, controls),
          `${key} moves among the controls of "${dialog}": ${[...seen].join(" | ")}`,
        );
      }
    };

    // The consent screen by keys; the tour of the first world follows.
    await tabTo("Recusar");
    keys(win, "Return");
    sent++;
    await app.waitFor("return document.querySelector('.onboarding-card') !== null");
    await staysInside("Escrever capítulos");
    await tabTo("Pular tour");
    keys(win, "Return");
    sent++;
    await app.waitFor("return document.querySelector('.onboarding-card') === null");
    // Left, the tour hands the focus to the overview's heading, not to the page's body.
    const afterTour = await focusWhere((f) => !f.body, "the focus to leave the tour");
    assert.equal(afterTour.name, "Saga");

    // The category dialog: its name field has the focus; Escape goes back to the sidebar's button.
    await tabTo("Nova categoria");
    keys(win, "Return");
    sent++;
    await staysInside("Nova categoria");
    const field = await focus();
    assert.equal(field.tag, "input.");
    keys(win, "Escape");
    sent++;
    await app.waitFor("return document.querySelector('.modal-card') === null");
    const back = await focusWhere((f) => !f.body, "the focus to come back from the dialog");
    assert.equal(back.name, "Nova categoria", `Escape gave the focus to ${back.tag} "${back.name}"`);

    // The yes/no question over the chapter's delete button.
    await tabTo("Partida", "shift+Tab");
    await press("Return");
    await app.waitFor("return document.querySelector('.chapter-row.active') !== null");
    await tabTo("Excluir capítulo");
    keys(win, "Return");
    sent++;
    await staysInside("Excluir capítulo");
    keys(win, "Escape");
    sent++;
    await app.waitFor("return document.querySelector('[aria-modal=true]') === null");
    const answered = await focusWhere((f) => !f.body, "the focus to come back from the question");
    assert.equal(answered.name, "Excluir capítulo");
    assert.equal(
      await app.exec("return document.querySelectorAll('.chapter-row').length"),
      1,
      "Escape deleted nothing",
    );

    // The close question, asked as the window manager closes the window with a change unsaved.
    await tabTo("Texto do capítulo");
    keys(win, "End", "x");
    sent += 2;
    await app.waitFor("return document.querySelector('.dirty-dot') !== null");
    closeWindow(app.pid());
    await staysInside("Salvar antes de fechar?");
    keys(win, "Escape");
    sent++;
    await app.waitFor("return document.querySelector('.unsaved-dialog') === null");
    const kept = await focusWhere((f) => !f.body, "the focus to come back from the close question");
    assert.equal(kept.name, "Texto do capítulo");
  } finally {
    await app.stop();
  }
});
