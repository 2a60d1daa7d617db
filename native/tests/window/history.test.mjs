// The version history beside the chapter editor in the real window: the
// editor always shows the chapter as stored. Sentences typed on the real
// keyboard into the chapter's last paragraph and saved twice, then into its
// first (the last one, which held the caret, may now skip its drawing like
// the others away from the caret), the history opened, an older version
// picked and the panel closed with the real mouse: every paragraph stays drawn
// on screen (not only present in the page's tree), and typing on keeps every
// sentence, on screen and on disk.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  closeWindow,
  doc,
  inkShare,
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
  waitWindow,
  writeWorld,
} from "./harness.mjs";

const world = makeWorld("Saga", {
  categories: [makeCategory("Personagem")],
  chapters: [
    makeChapter(
      "Capítulo 1",
      doc(
        paragraph("Era uma vez um reino."),
        paragraph("O rio corria para o sul."),
        paragraph("As torres eram de pedra."),
        paragraph("A vela ardia."),
      ),
    ),
  ],
});

const paragraphs =
  "return [...document.querySelectorAll('.chapter-editor .ProseMirror > p')].map((p) => p.textContent)";
const storedParagraphs = (file) =>
  JSON.parse(readFileSync(file, "utf8")).kestrel.chapters[0].content.content.map((p) =>
    (p.content ?? []).map((n) => n.text ?? "").join(""),
  );

// The box of each paragraph's text in the window, as the page lays it out.
const textBoxes = `return [...document.querySelectorAll('.chapter-editor .ProseMirror > p')].map((p) => {
  const range = document.createRange();
  range.selectNodeContents(p);
  const r = range.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
})`;

/** Waits until every paragraph of the editor is drawn: its text box holds ink. */
async function everyParagraphDrawn(app, windowId, when) {
  let shares = [];
  try {
    await until(async () => {
      await app.drawn();
      const boxes = await app.exec(textBoxes);
      shares = boxes.map((box) => inkShare(windowId, box));
      return shares.length > 0 && shares.every((share) => share > 0.02);
    }, `every paragraph drawn ${when}`);
  } catch (error) {
    screenshot(join(process.env.KESTRELON_ARTIFACTS ?? app.dirs.root, "window-history-undrawn.png"));
    assert.fail(`${error.message}: ink per paragraph ${shares.map((s) => s.toFixed(3)).join(", ")}`);
  }
}

test("picking an older version and closing the history leaves the editor drawing the stored chapter", async () => {
  const dirs = makeHome();
  const file = writeWorld(dirs, world);
  const app = await startApp(dirs, { args: [file] });
  const pid = app.pid();
  try {
    await app.declineUsage();
    await app.skipTour();
    await app.waitFor("return document.querySelector('.chapter-row') !== null");
    await app.exec("document.querySelector('.chapter-row .item-button').click(); return null");
    await app.waitFor("return document.querySelectorAll('.chapter-editor .ProseMirror > p').length === 4");
    const win = await waitWindow(pid);
    // The caret moved from the first paragraph to the end: the paragraphs that
    // start skipping their drawing as it leaves them keep their places, read in
    // the same task as the move, before any frame could settle them.
    await app.drawn();
    const [before, after] = await app.exec(`
      const tops = () => [...document.querySelectorAll('.chapter-editor .ProseMirror > p')].map((p) => p.getBoundingClientRect().top);
      const before = tops();
      document.querySelector('.chapter-editor .ProseMirror').editor.commands.focus('end');
      return [before, tops()];`);
    // A paragraph that lost its size moves the text below by lines; a shift of
    // a fraction of a pixel (the scroll or a rounding of the layout) is not seen.
    assert.equal(after.length, before.length);
    after.forEach((top, i) =>
      assert.ok(
        Math.abs(top - before[i]) < 1,
        `the paragraphs hold their places as the caret moves: ${before} then ${after}`,
      ),
    );
    await app.click(".chapter-editor .ProseMirror > p:last-child");
    const write = async (sentence) => {
      keys(win.id, "ctrl+End");
      type(win.id, sentence);
      await app.waitFor(
        `return document.querySelector('.chapter-editor .ProseMirror').textContent.endsWith(${JSON.stringify(sentence)})`,
      );
    };
    const save = async () => {
      keys(win.id, "ctrl+s");
      await app.waitFor("return document.querySelector('.dirty-dot') === null");
    };

    // Two saves with new text make two versions; a third sentence stays unsaved.
    await write(" Um dragao dormia.");
    await save();
    await write(" Mira chegou.");
    await save();
    await write(" A noite caiu.");
    // Into the first paragraph, away from the last.
    keys(win.id, "ctrl+Home", "End");
    type(win.id, " Era longe.");
    await app.waitFor(
      "return document.querySelector('.chapter-editor .ProseMirror > p').textContent.endsWith(' Era longe.')",
    );
    const all = [
      "Era uma vez um reino. Era longe.",
      "O rio corria para o sul.",
      "As torres eram de pedra.",
      "A vela ardia. Um dragao dormia. Mira chegou. A noite caiu.",
    ];
    assert.deepEqual(await app.exec(paragraphs), all);
    await everyParagraphDrawn(app, win.id, "while typing");

    // The history toggle is the last button of the chapter's header.
    await app.click(".chapter-pane-header .history-toggle-button:last-of-type");
    await app.waitFor("return document.querySelectorAll('.version-entry').length === 3");
    await app.click(".version-entry:nth-child(3)");
    await app.waitFor("return document.querySelector('.version-diff-box') !== null");
    assert.deepEqual(await app.exec(paragraphs), all, "picking a version changes nothing in the editor");
    await everyParagraphDrawn(app, win.id, "with an older version picked");

    await app.click(".version-panel-close");
    await app.waitFor("return document.querySelector('.version-panel') === null");
    assert.deepEqual(await app.exec(paragraphs), all, "closing the panel changes nothing in the editor");
    await everyParagraphDrawn(app, win.id, "after the panel closed");

    await app.click(".chapter-editor .ProseMirror > p:last-child");
    await write(" Fim.");
    const typedOn = [...all.slice(0, 3), `${all[3]} Fim.`];
    assert.deepEqual(await app.exec(paragraphs), typedOn);
    await save();
    assert.deepEqual(storedParagraphs(file), typedOn);
    screenshot(join(process.env.KESTRELON_ARTIFACTS ?? dirs.root, "window-history-closed.png"));

    closeWindow(pid);
    assert.ok(await waitGone(pid), "the window closed without a question");
  } finally {
    await app.stop();
  }
});
