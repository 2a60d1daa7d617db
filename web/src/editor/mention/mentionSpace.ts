// The space a picked mention brings with it. Typing on after a mention then
// needs no space of its own; and when the very next character typed there is
// a space or a punctuation mark that closes a phrase, it takes that space's
// place, so "Cinderhold" + " on" reads "Cinderhold on" and "Mira" + "."
// reads "Mira.", not "Cinderhold  on" and "Mira .".

import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";

/** Where the space of the mention just picked stands; null once anything else has happened. */
type OwnSpace = number | null;

export const mentionSpaceKey = new PluginKey<OwnSpace>("entityMentionSpace");

/** Characters that replace a mention's own space when typed right after it. */
const replacesSpace = /^(?:\s|[.,;:!?…]|\p{Pe}|\p{Pf})$/u;

/** Marks the space before the caret as the mention's own (the transaction that inserted both). */
export function markOwnSpace(tr: Transaction): Transaction {
  return tr.setMeta(mentionSpaceKey, tr.selection.from - 1);
}

export function ownSpace(state: EditorState): OwnSpace {
  return mentionSpaceKey.getState(state) ?? null;
}

export function mentionSpacePlugin(): Plugin<OwnSpace> {
  return new Plugin<OwnSpace>({
    key: mentionSpaceKey,
    state: {
      init: () => null,
      apply(tr, space) {
        const marked = tr.getMeta(mentionSpaceKey) as OwnSpace | undefined;
        if (marked !== undefined) return marked;
        if (space === null || tr.docChanged) return null;
        // Still only while the caret stays right after that space.
        return tr.selection.empty && tr.selection.from === space + 1 ? space : null;
      },
    },
    props: {
      handleTextInput(view, from, to, text) {
        const space = ownSpace(view.state);
        if (space === null || from !== to || from !== space + 1 || !replacesSpace.test(text)) return false;
        if (view.state.doc.textBetween(space, space + 1) !== " ") return false;
        view.dispatch(view.state.tr.insertText(text, space, from).setMeta(mentionSpaceKey, null));
        return true;
      },
    },
  });
}
