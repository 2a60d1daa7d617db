// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { freshPage } from "../../testing/page";
import { kestrelStore } from "../../store";
import { TagInput } from "./TagInput";

beforeEach(() => {
  freshPage();
  kestrelStore.getState().newKestrel("Mundo");
  for (const name of ["Magia", "Tragédia", "Guerra"]) kestrelStore.getState().ensureTag(name);
});
afterEach(() => {
  vi.useRealTimers();
  cleanup();
});

function mount(selectedTagIds: string[] = []) {
  const onAdd = vi.fn();
  const onRemove = vi.fn();
  const view = render(<TagInput selectedTagIds={selectedTagIds} onAdd={onAdd} onRemove={onRemove} />);
  const field = view.container.querySelector("input")!;
  const items = () => [...view.container.querySelectorAll(".tag-suggestion-item")].map((e) => e.textContent);
  return { view, field, items, onAdd, onRemove };
}

describe("the tag chooser", () => {
  it("closes its list 100 ms after the field loses the focus, so a pointer can still pick", () => {
    vi.useFakeTimers();
    const { view, field, items, onAdd } = mount();
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "ag" } });
    expect(items()).toEqual(["Magia", "Tragédia"]);
    fireEvent.blur(field);
    act(() => void vi.advanceTimersByTime(99));
    expect(items()).toHaveLength(2);
    const pick = view.container.querySelectorAll(".tag-suggestion-item")[1];
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true });
    act(() => void pick.dispatchEvent(press));
    expect(press.defaultPrevented).toBe(true);
    expect(onAdd).toHaveBeenCalledWith("Tragédia");
    expect([field.value, items()]).toEqual(["", []]);
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "g" } });
    fireEvent.blur(field);
    act(() => void vi.advanceTimersByTime(100));
    expect(items()).toEqual([]);
  });

  it("adds the trimmed text on Enter without submitting a form, and nothing for a blank one", () => {
    const { field, onAdd } = mount();
    fireEvent.change(field, { target: { value: "  Nova  " } });
    const enter = new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true });
    act(() => void field.dispatchEvent(enter));
    expect([enter.defaultPrevented, onAdd.mock.calls, field.value]).toEqual([true, [["Nova"]], ""]);
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect([onAdd.mock.calls.length, field.value]).toEqual([1, ""]);
  });

  it("moves through the suggestions with Down and Up, and Enter picks the highlighted one", () => {
    for (const name of ["protagonista", "protagonismo"]) kestrelStore.getState().ensureTag(name);
    const { view, field, onAdd } = mount();
    const highlighted = () =>
      [...view.container.querySelectorAll(".tag-suggestion-item.highlighted")].map((e) => e.textContent);
    const key = (k: string) => fireEvent.keyDown(field, { key: k });
    // Each case: the keys after typing "protag", the highlighted suggestion, what Enter adds.
    const cases: [string[], string[], string][] = [
      [[], [], "protag"],
      [["ArrowDown"], ["protagonista"], "protagonista"],
      [["ArrowDown", "ArrowDown"], ["protagonismo"], "protagonismo"],
      [["ArrowDown", "ArrowDown", "ArrowDown"], ["protagonismo"], "protagonismo"],
      [["ArrowDown", "ArrowUp"], [], "protag"],
      [["ArrowDown", "ArrowDown", "ArrowUp"], ["protagonista"], "protagonista"],
    ];
    for (const [keys, shown, added] of cases) {
      onAdd.mockClear();
      fireEvent.focus(field);
      fireEvent.change(field, { target: { value: "protag" } });
      for (const k of keys) key(k);
      expect(highlighted()).toEqual(shown);
      const option = view.container.querySelector("[role=option][aria-selected=true]");
      expect(field.getAttribute("aria-activedescendant")).toBe(option?.id ?? null);
      key("Enter");
      expect([onAdd.mock.calls, field.value]).toEqual([[[added]], ""]);
    }
    // Typing again forgets the highlighted one.
    fireEvent.change(field, { target: { value: "protag" } });
    key("ArrowDown");
    fireEvent.change(field, { target: { value: "protago" } });
    expect(highlighted()).toEqual([]);
  });

  it("shows the item's tags as chips in its order, skipping ids without a tag", () => {
    const [magia, , guerra] = kestrelStore.getState().kestrel!.tags;
    const { view, onRemove } = mount([guerra.id, "gone", magia.id]);
    const chips = [...view.container.querySelectorAll(".tag-chip")];
    expect(chips.map((c) => [c.textContent, c.getAttribute("aria-label")])).toEqual([
      ["Guerra ×", "Remover tag Guerra"],
      ["Magia ×", "Remover tag Magia"],
    ]);
    fireEvent.keyDown(chips[1], { key: " " });
    fireEvent.click(chips[0]);
    expect(onRemove.mock.calls).toEqual([[magia.id], [guerra.id]]);
  });
});
