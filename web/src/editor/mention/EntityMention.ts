// The inline mention of an entity: an atom node holding the entity's id and
// an optional label, its HTML form for the clipboard, its view, and the `[[`
// suggestion that makes it.
//
// The view is given by a plugin of the node's, not as the kit's node view:
// the kit hands the editor its node views anew when it is mounted and takes
// them all away as it unmounts (just before the editor is destroyed), and the
// view then drew the whole document again each time. A plugin's views stay
// with the editor's state, so neither draws anything.

import { Node, mergeAttributes } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Suggestion, type SuggestionOptions } from "@tiptap/suggestion";
import { mentionSpacePlugin } from "./mentionSpace";
import { MentionView, mentionText } from "./MentionView";
import { mentionSuggestion, type MentionChoice } from "./mentionSuggestion";

export interface EntityMentionOptions {
  suggestion: Omit<SuggestionOptions<unknown, MentionChoice>, "editor">;
}

const mentionViewKey = new PluginKey("entityMentionView");

export const EntityMention = Node.create<EntityMentionOptions>({
  name: "entityMention",
  group: "inline",
  inline: true,
  atom: true,
  selectable: true,
  draggable: false,

  addOptions() {
    return { suggestion: mentionSuggestion };
  },

  addAttributes() {
    return {
      entityId: {
        default: null,
        parseHTML: (element) => element.getAttribute("data-entity-id"),
        renderHTML: (attrs) => (attrs.entityId === null ? {} : { "data-entity-id": attrs.entityId }),
      },
      label: {
        default: null,
        parseHTML: (element) => element.getAttribute("data-label"),
        renderHTML: (attrs) =>
          typeof attrs.label === "string" && attrs.label !== "" ? { "data-label": attrs.label } : {},
      },
    };
  },

  parseHTML() {
    return [{ tag: "span[data-entity-mention]" }];
  },

  // A copy holds the text the mention shows, so that another program given
  // the copy shows it too; the editors read the mention from its attributes.
  renderHTML({ node, HTMLAttributes }) {
    return ["span", mergeAttributes(HTMLAttributes, { "data-entity-mention": "" }), mentionText(node.attrs)];
  },

  renderText({ node }) {
    return mentionText(node.attrs);
  },

  addProseMirrorPlugins() {
    return [
      Suggestion({ editor: this.editor, ...this.options.suggestion }),
      mentionSpacePlugin(),
      new Plugin({ key: mentionViewKey, props: { nodeViews: { [this.name]: (node) => new MentionView(node) } } }),
    ];
  },
});
