// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import { doc, para, text } from "../../testing/page";
import { DrawnBlocks, drawnBlockClass } from "./drawnBlocks";

const editors: Editor[] = [];
afterEach(() => editors.splice(0).forEach((e) => e.destroy()));

/** Six paragraphs "p0" … "p5". */
function sixParagraphs(): Editor {
  const blocks = Array.from({ length: 6 }, (_, i) => para(text(`p${i}`)));
  const editor = new Editor({ extensions: [StarterKit, DrawnBlocks], content: doc(...blocks) });
  editors.push(editor);
  return editor;
}

/** The text of the blocks drawn at all times, as the page shows them. */
const drawnBlocks = (editor: Editor) =>
  [...editor.view.dom.children]
    .filter((b) => b.classList.contains(drawnBlockClass))
    .map((b) => b.textContent!.slice(0, 2));

/** The position inside the block at `index`, `at` characters in. */
function inBlock(editor: Editor, index: number, at = 1): number {
  let pos = 0;
  editor.state.doc.forEach((_, offset, i) => {
    if (i === index) pos = offset + at;
  });
  return pos;
}

describe("blocks drawn at all times", () => {
  it.each([
    ["the caret in the first block: it and the next", 0, 0, ["p0", "p1"]],
    ["the caret in a middle block: it and one on each side", 3, 3, ["p2", "p3", "p4"]],
    ["the caret in the last block: it and the one before", 5, 5, ["p4", "p5"]],
    ["a selection over three blocks: those and one on each side", 2, 4, ["p1", "p2", "p3", "p4", "p5"]],
  ])("%s", (_, fromBlock, toBlock, expected) => {
    const editor = sixParagraphs();
    editor.commands.setTextSelection({ from: inBlock(editor, fromBlock), to: inBlock(editor, toBlock, 2) });
    expect(drawnBlocks(editor)).toEqual(expected);
  });

  it("follows the caret as it moves and as the document changes around it", () => {
    const editor = sixParagraphs();
    editor.commands.setTextSelection(inBlock(editor, 4));
    expect(drawnBlocks(editor)).toEqual(["p3", "p4", "p5"]);
    // Typing keeps the set; the block that held the caret skips again once the caret is two blocks away.
    editor.commands.insertContent("x");
    expect(drawnBlocks(editor)).toEqual(["p3", "xp", "p5"]);
    editor.commands.setTextSelection(inBlock(editor, 1));
    expect(drawnBlocks(editor)).toEqual(["p0", "p1", "p2"]);
    // A new block under the caret: the set moves with it.
    editor.commands.splitBlock();
    expect(editor.state.doc.childCount).toBe(7);
    expect(drawnBlocks(editor).length).toBe(3);
    expect(editor.view.dom.children[2].classList.contains(drawnBlockClass)).toBe(true);
    // Every block but those is left to skip its drawing.
    const skipped = [...editor.view.dom.children].filter((b) => !b.classList.contains(drawnBlockClass));
    expect(skipped.length).toBe(4);
  });

  it("leaves the stored document and the editor's HTML untouched", () => {
    const editor = sixParagraphs();
    editor.commands.setTextSelection(inBlock(editor, 2));
    expect(editor.getJSON()).toEqual(sixParagraphs().getJSON());
    expect(editor.getHTML()).not.toContain(drawnBlockClass);
  });
});
