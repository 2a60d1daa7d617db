// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import { doc, freshPage, mention, para, text } from "../../testing/page";
import { kestrelStore, type DocNode } from "../../store";
import { buildWorld } from "../../testing/world";
import { EntityMention } from "./EntityMention";
import { docToJson } from "../chapter/docJson";
import { insertMention, mentionPluginKey } from "./mentionSuggestion";

const editors: Editor[] = [];
afterEach(() => editors.splice(0).forEach((e) => e.destroy()));

function editorWith(content: string | DocNode): Editor {
  const editor = new Editor({ extensions: [StarterKit, EntityMention], content });
  editors.push(editor);
  return editor;
}

const mentionsOf = (d: DocNode): unknown[] =>
  (d.content ?? []).flatMap((n) => (n.type === "entityMention" ? [n.attrs] : mentionsOf(n)));

/** A world holding the entity "e1", Rei Ivo. */
function worldWithReiIvo() {
  freshPage();
  kestrelStore.getState().setKestrel(buildWorld({ entities: [{ name: "Rei Ivo", id: "e1" }] }), null);
}

describe("mention node in HTML", () => {
  beforeEach(worldWithReiIvo);

  it.each([
    [
      "id and label, showing the label",
      mention("e1", "o rei"),
      '<span data-entity-id="e1" data-label="o rei" data-entity-mention="">o rei</span>',
    ],
    [
      "id without label, showing the name",
      mention("e1"),
      '<span data-entity-id="e1" data-entity-mention="">Rei Ivo</span>',
    ],
    [
      "an empty label is not written",
      mention("e1", ""),
      '<span data-entity-id="e1" data-entity-mention="">Rei Ivo</span>',
    ],
    ["no id", mention(null, "x"), '<span data-label="x" data-entity-mention="">x</span>'],
    [
      "a removed entity, showing the removed text",
      mention("e2"),
      '<span data-entity-id="e2" data-entity-mention="">entidade removida</span>',
    ],
  ])("writes %s", (_, node, html) => {
    expect(editorWith(doc(para(text("a "), node))).getHTML()).toBe(`<p>a ${html}</p>`);
  });

  it("reads back what it writes, keeping entity and label", () => {
    const original = doc(para(text("o "), mention("e1", "o rei"), text(" e "), mention("e2"), text(".")));
    const html = editorWith(original).getHTML();
    expect(editorWith(html).getJSON()).toEqual(original);
  });

  it.each([
    [
      "a span marked as a mention, any value",
      '<p><span data-entity-mention="yes" data-entity-id="e9">Ivo</span></p>',
      [{ entityId: "e9", label: null }],
    ],
    [
      "with a label",
      '<p><span data-entity-mention data-entity-id="e9" data-label="o rei"></span></p>',
      [{ entityId: "e9", label: "o rei" }],
    ],
    [
      "without an id: a broken mention",
      "<p><span data-entity-mention>Ivo</span></p>",
      [{ entityId: null, label: null }],
    ],
    ["a span that is not marked stays text", '<p><span data-entity-id="e9">Ivo</span></p>', []],
  ])("reads %s", (_, html, attrs) => {
    expect(mentionsOf(editorWith(html).getJSON() as DocNode)).toEqual(attrs);
  });

  it("gives the plain text what it shows", () => {
    const editor = editorWith(doc(para(text("o "), mention("e1", "rei"), text(" e "), mention("e1"), text(" chegou"))));
    expect(editor.getText()).toBe("o rei e Rei Ivo chegou");
    // What a copy puts on the clipboard as plain text.
    editor.commands.selectAll();
    const { state, view } = editor;
    const copied = view.someProp("clipboardTextSerializer", (f) => f(state.selection.content(), view));
    expect(copied).toBe("o rei e Rei Ivo chegou");
  });
});

describe("document JSON", () => {
  it("is the editor's JSON and keeps the blocks an edit did not touch", () => {
    const editor = editorWith(doc(para(text("um "), mention("e1")), para(text("dois", ["bold"])), para()));
    const before = docToJson(editor.state.doc);
    expect(before).toEqual(editor.getJSON());
    editor.commands.insertContentAt(3, "x");
    const after = docToJson(editor.state.doc);
    expect(after).toEqual(editor.getJSON());
    expect(after.content![0]).not.toBe(before.content![0]);
    expect(after.content![1]).toBe(before.content![1]);
    expect(after.content![2]).toBe(before.content![2]);
  });
});

describe("a picked mention's own space", () => {
  /** Types as the keyboard does: each character offered to the editor's text handlers, else inserted. */
  function typeInto(editor: Editor, typed: string) {
    for (const ch of typed) {
      const { view } = editor;
      const { from, to } = view.state.selection;
      const handled = view.someProp("handleTextInput", (f) =>
        f(view, from, to, ch, () => view.state.tr.insertText(ch, from, to)),
      );
      if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
    }
  }

  /** "Viu " then a mention picked from the `[[` menu where the caret stood, then `typed`. */
  function pickThenType(typed: string, before?: (editor: Editor) => void): DocNode[] {
    const editor = editorWith(doc(para(text("Viu [[mi"))));
    insertMention(editor, { from: 5, to: 9 }, { entityId: "e1", label: null });
    before?.(editor);
    typeInto(editor, typed);
    return docToJson(editor.state.doc).content?.[0].content ?? [];
  }

  it.each([
    ["a letter after it", "on", [text("Viu "), mention("e1"), text(" on")]],
    ["a space replaces it", " on", [text("Viu "), mention("e1"), text(" on")]],
    ["a full stop replaces it", ". Fim", [text("Viu "), mention("e1"), text(". Fim")]],
    ["a comma replaces it", ", e", [text("Viu "), mention("e1"), text(", e")]],
    ["a closing bracket or quote replaces it", ")»", [text("Viu "), mention("e1"), text(")»")]],
    ["an opening bracket keeps it", "(a)", [text("Viu "), mention("e1"), text(" (a)")]],
    ["only the next character: a second space is typed", "  x", [text("Viu "), mention("e1"), text("  x")]],
    ["only the next character: a later full stop", "a.", [text("Viu "), mention("e1"), text(" a.")]],
  ])("%s", (_, typed, inline) => {
    expect(pickThenType(typed)).toEqual(inline);
  });

  it("is an ordinary space once the caret has left it", () => {
    const away = (editor: Editor) => {
      const at = editor.state.selection.from;
      editor.commands.setTextSelection(1);
      editor.commands.setTextSelection(at);
    };
    expect(pickThenType(".", away)).toEqual([text("Viu "), mention("e1"), text(" .")]);
  });
});

describe("where [[ opens the menu", () => {
  beforeEach(worldWithReiIvo);

  // Each case: the paragraph's text up to the caret, and the query the menu
  // opens with (null: no menu).
  it.each([
    ["[[Kael", "Kael"],
    ["disse [[Kael", "Kael"],
    ["disse\u00a0[[Kael", "Kael"],
    ['"[[Kael', "Kael"],
    ["“[[Kael", "Kael"],
    ["‘[[Kael", "Kael"],
    ["«[[Kael", "Kael"],
    ["„[[Kael", "Kael"],
    ["([[Kael", "Kael"],
    ["[[[Kael", "Kael"],
    ["—[[Kael", "Kael"],
    ["- [[Kael", "Kael"],
    ["¿[[Kael", "Kael"],
    ["disse “[[Kael Ivo", "Kael Ivo"],
    ["a [[b “[[Kael", "Kael"],
    ["palavra[[Kael", null],
    ["1[[Kael", null],
    ["fim.[[Kael", null],
    ["x[[a “b", null],
  ])("%s", (typed, query) => {
    const editor = editorWith(doc(para()));
    editor.commands.insertContent(typed);
    const state = mentionPluginKey.getState(editor.state) as { active: boolean; query: string | null };
    expect(state.active ? state.query : null).toBe(query);
  });
});
