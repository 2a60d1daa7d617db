// Bulleted lists where the author asks for one: the toolbar, Ctrl+Shift+8,
// and "* " or "+ " at the start of a paragraph. A "- " there stays text:
// dialogue is typed "- Vamos, disse Ana." on keyboards without a dash key,
// and the kit's own rule turned each such line into a list item.

import { wrappingInputRule } from "@tiptap/core";
import { BulletList } from "@tiptap/extension-list";

/** What starts a list as it is typed at the start of a paragraph. */
export const bulletListStart = /^\s*([+*])\s$/;

export const ChapterBulletList = BulletList.extend({
  addInputRules() {
    return [wrappingInputRule({ find: bulletListStart, type: this.type })];
  },
});
