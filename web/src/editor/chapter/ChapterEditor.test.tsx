// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import type { Editor } from "@tiptap/core";
import { doc, freshPage, mention, openWorld, para, text } from "../../testing/page";
import { kestrelStore, type DocNode } from "../../store";
import { ChapterEditor, warmEditor, type ChapterEditorProps } from "./ChapterEditor";

// Counts the mention views made, passing every call through.
const views = vi.hoisted(() => ({ made: 0 }));
vi.mock("../mention/MentionView", async (importOriginal) => {
  const real = await importOriginal<typeof import("../mention/MentionView")>();
  class CountedMentionView extends real.MentionView {
    constructor(...args: ConstructorParameters<typeof real.MentionView>) {
      super(...args);
      views.made++;
    }
  }
  return { ...real, MentionView: CountedMentionView };
});

beforeEach(() => {
  freshPage();
  kestrelStore.getState().newKestrel("Mundo");
});
afterEach(cleanup);

function mount(props: Partial<ChapterEditorProps> & { content: DocNode }) {
  const onChange = vi.fn<(d: DocNode) => void>();
  const all = { onChange, label: "Texto do capítulo", ...props };
  const view = render(<ChapterEditor {...all} />);
  const editor = (view.container.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor;
  const rerender = (more: Partial<ChapterEditorProps>) => view.rerender(<ChapterEditor {...all} {...more} />);
  return { view, editor, onChange, rerender };
}

/** Types the text key by key at the caret, as the browser hands keys to the editor (input rules included). */
function typeKeys(editor: Editor, typed: string) {
  for (const ch of typed) {
    const { from, to } = editor.state.selection;
    const view = editor.view;
    act(() => {
      const insert = () => view.state.tr.insertText(ch, from, to);
      if (!view.someProp("handleTextInput", (f) => f(view, from, to, ch, insert))) view.dispatch(insert());
    });
  }
}

/** The kinds of a document's blocks, lists with their items' text. */
const blocks = (d: DocNode): string[] =>
  (d.content ?? []).map((b) =>
    b.content?.some((c) => c.text === undefined)
      ? `${b.type}(${blocks(b).join(",")})`
      : `${b.type}:${(b.content ?? []).map((c) => c.text).join("")}`,
  );

describe("lists typed at the start of a paragraph", () => {
  // Each case: what is typed in an empty chapter, and the blocks it gives.
  it.each([
    ["a hyphen and a space stay text: dialogue", "- Vamos, disse Ana.", ["paragraph:- Vamos, disse Ana."]],
    ["a hyphen after spaces too", "  - Vamos", ["paragraph:  - Vamos"]],
    ["an asterisk starts a bulleted list", "* um", ["bulletList(listItem(paragraph:um))"]],
    ["a plus sign starts a bulleted list", "+ um", ["bulletList(listItem(paragraph:um))"]],
    ["a number starts a numbered list", "1. um", ["orderedList(listItem(paragraph:um))"]],
  ])("%s", (_, typed, expected) => {
    const { editor } = mount({ content: doc(para()) });
    act(() => void editor.commands.focus("start"));
    typeKeys(editor, typed);
    expect(blocks(editor.getJSON() as DocNode).filter((b) => b !== "paragraph:")).toEqual(expected);
  });

  it("keeps the toolbar's bulleted list, also for a line that starts with a hyphen", () => {
    const { view, editor } = mount({ content: doc(para(text("- Vamos"))) });
    act(() => void editor.commands.setTextSelection(3));
    act(
      () => void [...view.container.querySelectorAll("button")].find((b) => b.textContent?.includes("Lista"))!.click(),
    );
    expect(blocks(editor.getJSON() as DocNode)[0]).toBe("bulletList(listItem(paragraph:- Vamos))");
  });
});

const buttons = (root: HTMLElement) => [...root.querySelectorAll("button")].map((b) => b.textContent!.trim());

describe("chapter editor", () => {
  it("draws each mention once when it is mounted, not again for the mount", () => {
    views.made = 0;
    const { view } = mount({
      content: doc(para(text("a "), mention("x"), text(" b "), mention("y")), para(mention("x"))),
    });
    expect(view.container.querySelectorAll(".entity-mention")).toHaveLength(3);
    expect(views.made).toBe(3);
  });

  it("is run ahead off the page without showing, keeping or storing anything", () => {
    const entity = kestrelStore.getState().addEntity(openWorld().categories[0].id, "Ana");
    const before = kestrelStore.getState();
    const head = document.head.innerHTML;
    views.made = 0;
    warmEditor();
    // Its mention was drawn, and then let go with the rest.
    expect(views.made).toBe(1);
    expect(kestrelStore.getState()).toBe(before);
    expect(openWorld().entities).toEqual([entity]);
    expect(document.body.innerHTML).toBe("");
    expect(document.head.innerHTML).toBe(head);
    const { editor } = mount({ content: doc(para(text("a "), mention(entity.id))) });
    expect(editor.view.dom.querySelector(".entity-mention")?.textContent).toBe("Ana");
  });

  it("does not draw the document again as it goes away", async () => {
    const { view, editor } = mount({ content: doc(para(text("a "), mention("x")), para(mention("y"))) });
    const changed: MutationRecord[] = [];
    const changes = new MutationObserver((records) => changed.push(...records));
    changes.observe(editor.view.dom, { childList: true, subtree: true, characterData: true });
    views.made = 0;
    view.unmount();
    // The kit destroys the editor a moment after its component goes.
    await vi.waitFor(() => expect(editor.isDestroyed).toBe(true));
    changed.push(...changes.takeRecords());
    expect(changed).toEqual([]);
    expect(views.made).toBe(0);
  });

  it("reports the whole document once per change and never for a selection move", () => {
    const { editor, onChange } = mount({ content: doc(para(text("abc"))) });
    act(() => void editor.commands.setTextSelection(2));
    expect(onChange).not.toHaveBeenCalled();
    act(() => void editor.commands.insertContent("x"));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange.mock.lastCall![0]).toEqual(doc(para(text("axbc"))));
  });

  it("shows a document replaced from outside at once, without reporting it, and goes on from it", () => {
    const { editor, onChange, rerender } = mount({ content: doc(para(text("novo"))) });
    act(() => void editor.commands.insertContentAt(1, "o "));
    const reported = onChange.mock.lastCall![0];
    rerender({ content: reported });
    expect(editor.getText()).toBe("o novo");
    const restored = doc(para(text("antigo "), mention("e1")));
    rerender({ content: restored });
    expect(editor.getJSON()).toEqual(restored);
    expect(onChange).toHaveBeenCalledTimes(1);
    act(() => void editor.commands.insertContentAt(1, "!"));
    expect(onChange.mock.lastCall![0]).toEqual(doc(para(text("!antigo "), mention("e1"))));
  });

  it("reports to the callback of the latest render while the host hands each document back", () => {
    const first = vi.fn<(d: DocNode) => void>();
    const second = vi.fn<(d: DocNode) => void>();
    const { editor, rerender } = mount({ content: doc(para(text("abc"))), onChange: first });
    act(() => void editor.commands.insertContentAt(1, "x"));
    rerender({ content: first.mock.lastCall![0], onChange: second });
    act(() => void editor.commands.insertContentAt(1, "y"));
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 1]);
    expect(second.mock.lastCall![0]).toEqual(doc(para(text("yxabc"))));
    expect(editor.getText()).toBe("yxabc");
  });

  it("keeps the text of a document holding what it cannot show, given at first or restored", () => {
    const stored = doc(
      para(text("Antes da imagem.")),
      { type: "image", attrs: { src: "x.png" } },
      para(text("Fim"), text("")),
    );
    const { editor, onChange, rerender } = mount({ content: stored });
    expect(editor.getText({ blockSeparator: "|" })).toBe("Antes da imagem.|Fim");
    act(() => void editor.commands.insertContentAt(editor.state.doc.content.size - 1, "!"));
    expect(onChange.mock.lastCall![0]).toEqual(doc(para(text("Antes da imagem.")), para(text("Fim!"))));
    rerender({ content: doc(para({ type: "text", marks: [{ type: "highlight" }], text: "Versão antiga" })) });
    expect(editor.getText()).toBe("Versão antiga");
  });

  it.each([
    [
      "a web page's table",
      "<table><tr><th>Nome</th><th>Idade</th></tr><tr><td>Ana <b>Lima</b></td><td>30</td></tr></table><p>Depois</p>",
      ["Nome Idade", "Ana Lima 30", "Depois"],
    ],
    [
      "a word processor's table",
      "<table><tbody><tr><td><p>Nome</p></td><td><p>Idade</p><p>anos</p></td></tr></tbody></table>",
      ["Nome", "Idade", "anos"],
    ],
    [
      "a table in a cell, with a caption",
      "<table><caption>Elenco</caption><tr><td>Ana</td><td><table><tr><td>a</td><td>b</td></tr></table></td></tr></table>",
      ["Elenco", "Ana", "a b"],
    ],
  ])("takes %s pasted as lines, its cells apart", (_, html, lines) => {
    const { editor, onChange } = mount({ content: doc(para()) });
    act(() => void editor.view.pasteHTML(html, new Event("paste") as ClipboardEvent));
    const blocks = onChange.mock.lastCall![0].content!.map((b) => (b.content ?? []).map((n) => n.text).join(""));
    expect(blocks.filter((b) => b !== "")).toEqual(lines);
  });

  it("adds a trailing paragraph on the first transaction and reports it", () => {
    const heading = { type: "heading", attrs: { level: 1 }, content: [text("Título")] };
    const { editor, onChange } = mount({ content: doc(heading) });
    expect(onChange).not.toHaveBeenCalled();
    act(() => void editor.commands.setTextSelection(2));
    expect(onChange.mock.lastCall![0]).toEqual(doc(heading, para()));
  });

  it("names its editing surface with the label it is given, and again when the label changes", () => {
    const { view, rerender } = mount({ content: doc(para(text("Era uma vez"))) });
    const surface = view.container.querySelector(".ProseMirror")!;
    expect([surface.getAttribute("role"), surface.getAttribute("aria-label")]).toEqual([
      "textbox",
      "Texto do capítulo",
    ]);
    rerender({ label: "Chapter text" });
    expect(surface.getAttribute("aria-label")).toBe("Chapter text");
  });

  it("shows seven buttons for a description and nine for a chapter", () => {
    const one = mount({ content: doc(para()) });
    expect(buttons(one.view.container)).toEqual(["B", "I", "H1", "H2", "• Lista", "1. Lista", "Citação"]);
    cleanup();
    const two = mount({ content: doc(para()), onShareQuote: () => {}, onCreateEntityFromSelection: () => "x" });
    const all = [...two.view.container.querySelectorAll("button")];
    expect(buttons(two.view.container).slice(7)).toEqual(["Nova entidade", "Compartilhar"]);
    expect(all[7].disabled && all[8].disabled).toBe(true);
    expect(all[7].title).toBe("Selecione um nome no texto para criar a entidade");
    expect(all[8].className).toBe("editor-toolbar-button editor-toolbar-share");
  });
});
