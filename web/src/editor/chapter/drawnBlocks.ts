// Which of the editor's blocks are always drawn. A long chapter skips the
// drawing of blocks off screen (`content-visibility: auto` in editor.css), all
// but the blocks that hold the selection and one block on either side of
// them: those carry the class `drawnBlockClass`. WebKitGTK stops drawing a
// skipping block that held the caret once the caret moves to another block or
// the focus leaves the editor (the text is there, the screen shows nothing,
// until it is scrolled), so a block never skips while it holds the caret; one
// that starts skipping after the caret left it is drawn as it should be.
//
// The set is worked out again only when the selection moves to other blocks
// or the document changes, from the top-level blocks alone.

import { Extension } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";

export const drawnBlockClass = "editor-block-drawn";

/** Blocks drawn on each side of the selection's blocks. */
const margin = 1;

interface Drawn {
  /** The first and last top-level block index that stays drawn. */
  first: number;
  last: number;
  decorations: DecorationSet;
}

const drawnBlocksKey = new PluginKey<Drawn>("drawnBlocks");

/** The indexes of the top-level blocks that hold the selection, widened by the margin. */
export function drawnRange(doc: PmNode, from: number, to: number): { first: number; last: number } {
  const count = doc.childCount;
  if (count === 0) return { first: 0, last: -1 };
  const first = doc.resolve(from).index(0);
  const last = Math.min(doc.resolve(to).index(0), count - 1);
  return { first: Math.max(0, first - margin), last: Math.min(count - 1, last + margin) };
}

function drawn(state: EditorState): Drawn {
  const { doc, selection } = state;
  const { first, last } = drawnRange(doc, selection.from, selection.to);
  const decorations: Decoration[] = [];
  doc.forEach((block, offset, index) => {
    if (index >= first && index <= last)
      decorations.push(Decoration.node(offset, offset + block.nodeSize, { class: drawnBlockClass }));
  });
  return { first, last, decorations: DecorationSet.create(doc, decorations) };
}

export const DrawnBlocks = Extension.create({
  name: "drawnBlocks",

  addProseMirrorPlugins() {
    return [
      new Plugin<Drawn>({
        key: drawnBlocksKey,
        state: {
          init: (_, state) => drawn(state),
          apply(tr, value, _old, state) {
            if (tr.docChanged) return drawn(state);
            if (!tr.selectionSet) return value;
            const { first, last } = drawnRange(state.doc, state.selection.from, state.selection.to);
            return first === value.first && last === value.last ? value : drawn(state);
          },
        },
        props: {
          decorations: (state) => drawnBlocksKey.getState(state)?.decorations,
        },
      }),
    ];
  },
});
