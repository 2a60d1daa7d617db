import { describe, expect, it, vi } from "vitest";
import { installShortcuts, shortcutCommand, type ShortcutCommand } from "./shortcuts";

type Press = { key: string; ctrl?: boolean; meta?: boolean; shift?: boolean; alt?: boolean };

const press = ({ key, ctrl = false, meta = false, shift = false, alt = false }: Press) => ({
  key,
  ctrlKey: ctrl,
  metaKey: meta,
  shiftKey: shift,
  altKey: alt,
});

describe("the shortcut table", () => {
  it.each<[string, Press, ShortcutCommand | null]>([
    ["Ctrl+S", { key: "s", ctrl: true }, "onSave"],
    ["Ctrl+Alt+S saves as Ctrl+S does", { key: "s", ctrl: true, alt: true }, "onSave"],
    ["Cmd+S", { key: "s", meta: true }, "onSave"],
    ["Ctrl+Shift+S (the key arrives upper-case)", { key: "S", ctrl: true, shift: true }, "onSaveAs"],
    ["Cmd+Shift+S", { key: "S", meta: true, shift: true }, "onSaveAs"],
    ["Ctrl+O", { key: "o", ctrl: true }, "onOpen"],
    ["Ctrl+Shift+O", { key: "O", ctrl: true, shift: true }, "onOpen"],
    ["Ctrl+K", { key: "k", ctrl: true }, "onOpenSearch"],
    ["Cmd+Shift+K", { key: "K", meta: true, shift: true }, "onOpenSearch"],
    ["Ctrl+Shift+N", { key: "N", ctrl: true, shift: true }, "onAddChapter"],
    ["Ctrl+N without Shift", { key: "n", ctrl: true }, null],
    ["Ctrl+Shift+H", { key: "H", ctrl: true, shift: true }, "onOpenOverview"],
    ["Ctrl+H without Shift", { key: "h", ctrl: true }, null],
    ["S alone", { key: "s" }, null],
    ["Shift+S without Ctrl", { key: "S", shift: true }, null],
    ["Ctrl+B", { key: "b", ctrl: true }, null],
    ["Ctrl alone", { key: "Control", ctrl: true }, null],
  ])("%s", (_name, keys, expected) => {
    expect(shortcutCommand(press(keys))).toBe(expected);
  });
});

describe("the key listener", () => {
  function listenerOn() {
    const target = new EventTarget();
    const ran: string[] = [];
    const command = (name: ShortcutCommand) => async () => void ran.push(name);
    const remove = installShortcuts(
      {
        onSave: command("onSave"),
        onSaveAs: command("onSaveAs"),
        onOpen: command("onOpen"),
        onOpenSearch: command("onOpenSearch"),
        onAddChapter: command("onAddChapter"),
        // A command that fails is reported, not thrown at the key press.
        onOpenOverview: () => Promise.reject(new Error("boom")),
      },
      target as unknown as Window,
    );
    const send = (keys: Press) => {
      const event = Object.assign(new Event("keydown", { cancelable: true }), press(keys));
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    return { ran, remove, send };
  }

  it("starts the matching command and prevents the key's default; other keys are left alone", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { ran, send } = listenerOn();
    expect(send({ key: "s", ctrl: true })).toBe(true);
    expect(send({ key: "N", ctrl: true, shift: true })).toBe(true);
    expect(send({ key: "N", ctrl: true, shift: true })).toBe(true);
    expect(send({ key: "n", ctrl: true })).toBe(false);
    expect(send({ key: "a" })).toBe(false);
    expect(ran).toEqual(["onSave", "onAddChapter", "onAddChapter"]);
    expect(send({ key: "H", ctrl: true, shift: true })).toBe(true);
    await new Promise((r) => setTimeout(r, 0));
    expect(error).toHaveBeenCalledWith("Falha no atalho de teclado:", expect.any(Error));
    error.mockRestore();
  });

  it("is gone once removed", () => {
    const { ran, remove, send } = listenerOn();
    remove();
    expect(send({ key: "s", ctrl: true })).toBe(false);
    expect(ran).toEqual([]);
  });
});
