// The `[[` trigger: the options the suggestion utility runs with, the
// insertion of a chosen entity and the renderer that shows `MentionMenu`.

import { ReactRenderer } from "@tiptap/react";
import type { Editor, Range } from "@tiptap/core";
import { PluginKey } from "@tiptap/pm/state";
import {
  findSuggestionMatch,
  type SuggestionMatch,
  type SuggestionOptions,
  type SuggestionProps,
  type Trigger,
} from "@tiptap/suggestion";
import { getMessages } from "../../i18n";
import { kestrelStore } from "../../store";
import { MentionMenu, type MentionMenuHandle, type MentionMenuProps } from "./MentionMenu";
import { parseMentionQuery } from "./mentionQuery";
import { markOwnSpace } from "./mentionSpace";

/** What the menu hands to the insertion. */
export interface MentionChoice {
  entityId: string;
  label: string | null;
}

export const mentionPluginKey = new PluginKey("entityMentionSuggestion");

/**
 * Replaces the trigger and its query by the mention and one space, the caret
 * after the space; that space is the mention's own (see mentionSpace.ts).
 */
export function insertMention(editor: Editor, range: Range, choice: MentionChoice): void {
  editor
    .chain()
    .focus()
    .insertContentAt(range, [
      { type: "entityMention", attrs: { entityId: choice.entityId, label: choice.label } },
      { type: "text", text: " " },
    ])
    .command(({ tr }) => {
      markOwnSpace(tr);
      return true;
    })
    .run();
}

/**
 * What a mention's "[[" may follow: the start of a text, white space, or
 * punctuation that opens a phrase (a quotation mark, a bracket, a dash), so
 * that dialogue can begin with a name: "“[[Kael", "—[[Kael", "([[Kael".
 */
const opensMention = /^(?:|\s|\p{Ps}|\p{Pi}|\p{Pd}|["'¡¿])$/u;

/**
 * The trigger before the caret: the utility's own match, taken from the last
 * "[[" in it that stands where a mention may start.
 */
export function findMentionTrigger(config: Trigger): SuggestionMatch {
  const match = findSuggestionMatch({ ...config, allowedPrefixes: null });
  const before = config.$position.nodeBefore;
  if (!match || !before?.isText || before.text === undefined) return null;
  const { char } = config;
  const textFrom = config.$position.pos - before.text.length;
  for (let at = match.text.lastIndexOf(char); at >= 0; at = at === 0 ? -1 : match.text.lastIndexOf(char, at - 1)) {
    const from = match.range.from + at;
    const i = from - textFrom;
    if (opensMention.test(before.text.slice(Math.max(0, i - 1), i)))
      return {
        range: { from, to: match.range.to },
        query: match.text.slice(at + char.length),
        text: match.text.slice(at),
      };
  }
  return null;
}

function menuProps(props: SuggestionProps<unknown, MentionChoice>): MentionMenuProps {
  const surface = props.editor.view.dom;
  const { label, search } = parseMentionQuery(props.query);
  const world = kestrelStore.getState().kestrel;
  return {
    query: search,
    label,
    entities: world?.entities ?? [],
    categories: world?.categories ?? [],
    surface,
    onSelectEntity: (entityId) => props.command({ entityId, label }),
    onCreateEntity: (categoryId) => {
      const entity = kestrelStore.getState().addEntity(categoryId, search.trim() || getMessages().editor.newEntity);
      props.command({ entityId: entity.id, label });
    },
  };
}

function renderMenu(): ReturnType<NonNullable<SuggestionOptions<unknown, MentionChoice>["render"]>> {
  let menu: ReactRenderer<MentionMenuHandle, MentionMenuProps> | null = null;
  let unmount: (() => void) | null = null;
  const close = () => {
    unmount?.();
    unmount = null;
    menu?.destroy();
    menu = null;
  };
  return {
    onStart(props: SuggestionProps<unknown, MentionChoice>) {
      close();
      menu = new ReactRenderer(MentionMenu, { editor: props.editor, props: menuProps(props) });
      unmount = props.mount(menu.element);
    },
    onUpdate(props: SuggestionProps<unknown, MentionChoice>) {
      menu?.updateProps(menuProps(props));
    },
    onKeyDown({ event }) {
      if (event.key === "Escape" || event.key === "Esc") {
        close();
        return true;
      }
      return menu?.ref?.onKeyDown(event) ?? false;
    },
    onExit() {
      close();
    },
  };
}

export const mentionSuggestion: Omit<SuggestionOptions<unknown, MentionChoice>, "editor"> = {
  pluginKey: mentionPluginKey,
  char: "[[",
  allowSpaces: true,
  findSuggestionMatch: findMentionTrigger,
  command: ({ editor, range, props }) => insertMention(editor, range, props),
  render: renderMenu,
};
