// The chapter editor in the real window: a chapter typed on the real
// keyboard with two mentions made through the `[[` menu, saved with Ctrl+S,
// and the chips back after the file is opened again at the next start.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  closeWindow,
  doc,
  makeCategory,
  makeChapter,
  makeEntry,
  makeHome,
  makeWorld,
  paragraph,
  screenshot,
  startApp,
  waitGone,
  waitWindow,
  writePreferences,
  writeWorld,
} from "./harness.mjs";

const category = makeCategory("Personagem");
const entity = (name) => makeEntry(category, name);
const ana = entity("Ana Lima");
const ivo = entity("Rei Ivo");

const world = makeWorld("Saga", {
  categories: [category],
  entities: [ana, ivo],
  chapters: [makeChapter("Capítulo 1", doc(paragraph()))],
});

/** Real key presses and typing, sent to whichever window has the focus. */
const keys = (...combos) => execFileSync("xdotool", ["key", "--clearmodifiers", "--delay", "60", ...combos]);
const type = (text) => execFileSync("xdotool", ["type", "--delay", "40", "--", text]);

/** Starts the program on the file, past the consent screen, with the chapter shown. */
async function openChapter(dirs, file, { firstStart }) {
  const app = await startApp(dirs, { args: [file] });
  if (firstStart) {
    await app.declineUsage();
    // The first opened world brings the tour; skipped, it does not come again.
    await app.skipTour();
  }
  await app.waitFor("return document.querySelector('.chapter-row') !== null");
  await app.exec("document.querySelector('.chapter-row .item-button').click(); return null");
  await app.waitFor("return document.querySelectorAll('.chapter-editor .ProseMirror').length === 1");
  return app;
}

const chips = (app) =>
  app.exec(
    "return [...document.querySelectorAll('.entity-mention')].map((m) => [m.textContent, m.dataset.entityId ?? null])",
  );

test("a chapter typed with two mentions is saved and shows its chips again after reopening", async () => {
  const dirs = makeHome();
  const file = writeWorld(dirs, world);
  let app = await openChapter(dirs, file, { firstStart: true });
  try {
    const pid = app.pid();
    execFileSync("xdotool", ["windowactivate", "--sync", (await waitWindow(pid)).id]);
    await app.exec("document.querySelector('.chapter-editor .ProseMirror').focus(); return null");
    type("Era uma vez [[ana");
    await app.waitFor(
      "return document.querySelector('.mention-popup .mention-item.highlighted')?.textContent.startsWith('Ana Lima')",
    );
    keys("Return");
    type("e [[o rei::rei");
    await app.waitFor(
      "return document.querySelector('.mention-popup .mention-item.highlighted')?.textContent.startsWith('Rei Ivo')",
    );
    keys("Return");
    await app.waitFor("return document.querySelector('.mention-popup') === null");
    // The full stop takes the place of the space the mention brought.
    type(".");
    assert.deepEqual(await chips(app), [
      ["Ana Lima", ana.id],
      ["o rei", ivo.id],
    ]);
    await app.drawn();
    screenshot(join(process.env.KESTRELON_ARTIFACTS ?? dirs.root, "window-editor-mentions.png"));

    keys("ctrl+s");
    await app.waitFor("return document.querySelector('.dirty-dot') === null");
    const saved = JSON.parse(readFileSync(file, "utf8")).kestrel.chapters[0].content;
    assert.deepEqual(saved.content[0].content, [
      { type: "text", text: "Era uma vez " },
      { type: "entityMention", attrs: { entityId: ana.id, label: null } },
      { type: "text", text: " e " },
      { type: "entityMention", attrs: { entityId: ivo.id, label: "o rei" } },
      { type: "text", text: "." },
    ]);

    closeWindow(pid);
    assert.ok(await waitGone(pid), "the window closed without a question");
    await app.stopDriver();

    app = await openChapter(dirs, file, { firstStart: false });
    assert.deepEqual(await chips(app), [
      ["Ana Lima", ana.id],
      ["o rei", ivo.id],
    ]);
    assert.equal(
      await app.exec("return document.querySelector('.chapter-editor .ProseMirror').textContent"),
      "Era uma vez Ana Lima e o rei.",
    );
    const again = app.pid();
    closeWindow(again);
    assert.ok(await waitGone(again));
  } finally {
    await app.stop();
  }
});

test("Ctrl+Z undoes and Ctrl+Shift+Z or Ctrl+Y redoes typing in the text fields, and once in the chapter editor", async () => {
  const dirs = makeHome();
  const file = writeWorld(dirs, world);
  const app = await openChapter(dirs, file, { firstStart: true });
  try {
    execFileSync("xdotool", ["windowactivate", "--sync", (await waitWindow(app.pid())).id]);
    const textOf = "document.querySelector('.chapter-editor .ProseMirror').textContent";
    const editorText = `return ${textOf}`;
    await app.exec("document.querySelector('.chapter-editor .ProseMirror').focus(); return null");
    const phrase = "Era uma vez";
    type(phrase);
    await app.waitFor(`${editorText} === ${JSON.stringify(phrase)}`);
    // The editor joins keys typed in quick succession into one undo step, so
    // how many steps the phrase makes depends on how fast the keys came (and,
    // on a starved machine, which keys one step holds): each Ctrl+Z takes a
    // step's letters out and leaves the others in their order, and as many
    // Ctrl+Shift+Z bring the whole phrase back.
    const within = (part, whole) => {
      let at = 0;
      for (const c of whole) if (c === part[at]) at++;
      return at === part.length;
    };
    let text = phrase;
    let undos = 0;
    while (text !== "") {
      assert.ok(undos < phrase.length, `${undos} undos left "${text}"`);
      keys("ctrl+z");
      undos++;
      const before = text;
      text = await app.waitFor(`const t = ${textOf}; return t !== ${JSON.stringify(before)} && [t];`).then(([t]) => t);
      assert.ok(text.length < before.length && within(text, before), `an undo turned "${before}" into "${text}"`);
    }
    for (let i = 0; i < undos; i++) keys("ctrl+shift+z");
    await app.waitFor(`${editorText} === ${JSON.stringify(phrase)}`);

    await app.exec(
      "[...document.querySelectorAll('.sidebar-list li')].find((li) => li.textContent === 'Ana Lima').querySelector('.item-button').click(); return null",
    );
    await app.waitFor("return document.querySelector('.entity-name-input')?.value === 'Ana Lima'");
    await app.exec(
      "const f = document.querySelector('.entity-name-input'); f.focus(); f.setSelectionRange(8, 8); return null",
    );
    type(" Souza");
    const name = (value) => `return document.querySelector('.entity-name-input').value === ${JSON.stringify(value)}`;
    await app.waitFor(name("Ana Lima Souza"));
    keys("ctrl+z");
    await app.waitFor(name("Ana Lima"));
    // The world has the name back, not only the field.
    await app.waitFor(
      "return [...document.querySelectorAll('.sidebar-list li')].some((li) => li.textContent === 'Ana Lima')",
    );
    keys("ctrl+y");
    await app.waitFor(name("Ana Lima Souza"));
    keys("ctrl+z");
    await app.waitFor(name("Ana Lima"));
    keys("ctrl+shift+z");
    await app.waitFor(name("Ana Lima Souza"));
  } finally {
    await app.stop();
  }
});

test("a passage copied from the chapter keeps its mentions' names in a plain text field, and its mentions in the editor", async () => {
  const dirs = makeHome();
  const mention = (id, label = null) => ({ type: "entityMention", attrs: { entityId: id, label } });
  const passage = paragraph("Viu ", mention(ana.id), " e ", mention(ivo.id, "o rei"), " no cais.");
  const story = { ...world, chapters: [{ ...world.chapters[0], content: doc(passage) }] };
  const file = writeWorld(dirs, story);
  const app = await openChapter(dirs, file, { firstStart: true });
  try {
    execFileSync("xdotool", ["windowactivate", "--sync", (await waitWindow(app.pid())).id]);
    await app.exec(
      "window.copied = null; document.addEventListener('copy', () => { window.copied = document.activeElement.className; }, { once: true }); document.querySelector('.chapter-editor .ProseMirror').focus(); return null",
    );
    keys("ctrl+a", "ctrl+c");
    // The page takes the keys in after xdotool has sent them: the focus moves
    // on only once the editor has copied (moved earlier, the title field
    // would copy its own text).
    assert.match(await app.waitFor("return window.copied"), /\bProseMirror\b/);
    await app.exec("const f = document.querySelector('.chapter-title-input'); f.focus(); f.select(); return null");
    keys("ctrl+v");
    await app.waitFor("return document.querySelector('.chapter-title-input').value !== 'Capítulo 1'");
    assert.equal(
      await app.exec("return document.querySelector('.chapter-title-input').value"),
      "Viu Ana Lima e o rei no cais.",
    );

    await app.exec("document.querySelector('.chapter-editor .ProseMirror').editor.commands.focus('end'); return null");
    keys("Return", "ctrl+v");
    await app.waitFor("return document.querySelectorAll('.chapter-editor .entity-mention').length === 4");
    assert.deepEqual(await chips(app), [
      ["Ana Lima", ana.id],
      ["o rei", ivo.id],
      ["Ana Lima", ana.id],
      ["o rei", ivo.id],
    ]);
    assert.equal(
      await app.exec("return document.querySelector('.chapter-editor .ProseMirror').innerText.trim()"),
      "Viu Ana Lima e o rei no cais.\n\nViu Ana Lima e o rei no cais.",
    );
  } finally {
    await app.stop();
  }
});

test("dialogue typed with a hyphen stays paragraphs, and [[ after a quotation mark finds a name typed without accents", async () => {
  const dirs = makeHome();
  const mae = entity("Árvore-Mãe");
  const seco = entity("Arvoredo Seco");
  const file = writeWorld(dirs, { ...world, entities: [mae, seco] });
  // In the Portuguese interface, the consent question answered and the tour seen.
  writePreferences(dirs, { locale: "pt", analyticsConsent: false, onboardingSeen: true });
  const app = await openChapter(dirs, file, { firstStart: false });
  try {
    execFileSync("xdotool", ["windowactivate", "--sync", (await waitWindow(app.pid())).id]);
    await app.exec("document.querySelector('.chapter-editor .ProseMirror').focus(); return null");
    // Quotation marks as a Brazilian keyboard types them.
    type('- "[[arvore');
    // The menu as it answers the whole query: its last row offers to create an entry of that name.
    await app.waitFor(
      "return document.querySelectorAll('.mention-popup .mention-item').length === 3 && /arvore/.test(document.querySelector('.mention-popup .mention-create')?.textContent ?? '')",
    );
    assert.deepEqual(
      await app.exec(
        "return [...document.querySelectorAll('.mention-popup .mention-item-name')].map((n) => n.textContent)",
      ),
      ["Arvoredo Seco · Personagem", "Árvore-Mãe · Personagem"],
    );
    keys("Down", "Return");
    await app.waitFor("return document.querySelector('.mention-popup') === null");
    type('"');
    type(", disse.");
    keys("Return");
    type("- Vamos.");
    await app.waitFor(
      "return document.querySelector('.chapter-editor .ProseMirror').innerText.trim().endsWith('Vamos.')",
    );
    // The hyphens and the quotation marks are no words.
    assert.equal(
      await app.exec("return document.querySelector('.chapter-editor .ProseMirror').innerText.trim()"),
      '- "Árvore-Mãe ", disse.\n\n- Vamos.',
    );
    await app.waitFor("return document.querySelector('.status-bar')?.textContent === '3 palavras'");
    keys("ctrl+s");
    await app.waitFor("return document.querySelector('.dirty-dot') === null");
    const saved = JSON.parse(readFileSync(file, "utf8")).kestrel.chapters[0].content;
    assert.deepEqual(
      saved.content.filter((b) => b.content).map((b) => [b.type, b.content.map((n) => n.text ?? n.attrs.entityId)]),
      [
        ["paragraph", ['- "', mae.id, ' ", disse.']],
        ["paragraph", ["- Vamos."]],
      ],
    );
  } finally {
    await app.stop();
  }
});

test("a file dragged onto the chapter editor is neither opened nor put into the text; a dragged text goes in", async () => {
  const dirs = makeHome();
  const story = { ...world, chapters: [{ ...world.chapters[0], content: doc(paragraph("No cais.")) }] };
  const file = writeWorld(dirs, story);
  const app = await openChapter(dirs, file, { firstStart: true });
  // A drag as the system hands it to the page, dropped on the paragraph.
  const drop = (items) =>
    app.exec(
      `const items = arguments[0];
       const target = document.querySelector('.chapter-editor .ProseMirror p');
       const box = target.getBoundingClientRect();
       const data = new DataTransfer();
       if (items.file) data.items.add(new File(['{}'], items.file));
       for (const [type, value] of Object.entries(items.data)) data.setData(type, value);
       for (const type of ['dragenter', 'dragover', 'drop'])
         target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, clientX: box.left + 2, clientY: box.top + box.height / 2 }));
       return location.href;`,
      items,
    );
  try {
    const address = `file://${file}`;
    const page = await drop({ file: "Saga.kestrel", data: { "text/uri-list": address, "text/plain": address } });
    await drop({ data: { "text/uri-list": address } });
    await drop({ data: { "text/plain": "Ao longe. " } });
    await app.waitFor("return document.querySelector('.chapter-editor .ProseMirror').innerText.includes('Ao longe.')");
    assert.equal(
      await app.exec("return document.querySelector('.chapter-editor .ProseMirror').innerText.includes('file:')"),
      false,
    );
    assert.equal(await app.exec("return location.href"), page);
  } finally {
    await app.stop();
  }
});
