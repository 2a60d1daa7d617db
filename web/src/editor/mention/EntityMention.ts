// The inline mention of an entity: an atom node holding the entity's id and
// an optional label, its HTML form for the clipboard, its view, and the `[[`
// suggestion that makes it.

import { Node, mergeAttributes } from "@tiptap/core";
import { Suggestion, type SuggestionOptions } from "@tiptap/suggestion";
import { mentionSpacePlugin } from "./mentionSpace";
import { MentionView, mentionText } from "./MentionView";
import { mentionSuggestion, type MentionChoice } from "./mentionSuggestion";

export interface EntityMentionOptions {
  suggestion: Omit<SuggestionOptions<unknown, MentionChoice>, "editor">;
}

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

  addNodeView() {
    return ({ node }) => new MentionView(node);
  },

  addProseMirrorPlugins() {
    return [Suggestion({ editor: this.editor, ...this.options.suggestion }), mentionSpacePlugin()];
  },
});
