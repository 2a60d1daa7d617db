// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { i18nStore } from "../../i18n";
import { TopBar, type TopBarProps } from "./TopBar";

beforeEach(() => i18nStore.getState().setLocale("pt"));
afterEach(cleanup);

const handlers = [
  "onOpenBook",
  "onOpenSearch",
  "onNew",
  "onOpen",
  "onSave",
  "onSaveAs",
  "onDuplicate",
  "onExportEpub",
  "onOpenHelp",
  "onDelete",
] as const;

function mount(props: Partial<TopBarProps> = {}) {
  const calls: string[] = [];
  const all = {
    kestrelName: "Saga",
    isDirty: false,
    bookOpen: false,
    searchOpen: false,
    ...Object.fromEntries(handlers.map((h) => [h, (...args: unknown[]) => calls.push(args.length ? `${h}+args` : h)])),
    ...props,
  } as TopBarProps;
  const view = render(<TopBar {...all} />);
  const menu = () => view.container.querySelector(".project-menu-dropdown");
  const toggle = () => fireEvent.click(view.container.querySelector(".project-menu-button")!);
  return {
    view,
    calls,
    menu,
    toggle,
    rerender: (p: Partial<TopBarProps>) => view.rerender(<TopBar {...all} {...p} />),
  };
}

describe("the top bar", () => {
  it("labels the menu button in the interface language", () => {
    const { view, rerender } = mount();
    expect(view.container.querySelector(".project-menu-button")?.getAttribute("aria-label")).toBe("Menu do projeto");
    i18nStore.getState().setLocale("en");
    rerender({});
    expect(view.container.querySelector(".project-menu-button")?.getAttribute("aria-label")).toBe("Project menu");
  });

  it("shows the name, the unsaved mark only while dirty, and the two marked buttons", () => {
    const { view, rerender } = mount();
    expect(view.container.querySelector(".kestrel-name")?.textContent).toBe("Saga");
    expect(view.container.querySelector(".dirty-dot")).toBeNull();
    rerender({ isDirty: true, bookOpen: true });
    expect(view.container.querySelector(".dirty-dot")?.getAttribute("title")).toBe("Alterações não salvas");
    const buttons = [...view.container.querySelectorAll(".top-bar-search")];
    expect(
      buttons.map((b) => [b.className, b.getAttribute("aria-label"), b.getAttribute("title"), b.textContent]),
    ).toEqual([
      ["top-bar-search active", "Publicar", "Publicar", "Publicar"],
      ["top-bar-search", "Buscar no mundo…", "Buscar no mundo…", "Buscar no mundo…"],
    ]);
  });

  it("the Publish and Search buttons call their props without arguments", () => {
    const { calls } = mount();
    fireEvent.click(screen.getByTitle("Publicar"));
    fireEvent.click(screen.getByTitle("Buscar no mundo…"));
    expect(calls).toEqual(["onOpenBook", "onOpenSearch"]);
  });

  it("the menu lists its eight entries with dividers; choosing one closes the menu first", () => {
    i18nStore.getState().setLocale("en");
    const { view, calls, menu, toggle } = mount();
    toggle();
    const parts = [...menu()!.children].map((e) =>
      e.classList.contains("project-menu-divider") ? "—" : `${e.textContent}|${e.className}`,
    );
    expect(parts).toEqual([
      "New world|project-menu-item",
      "Open…|project-menu-item",
      "Save|project-menu-item",
      "Save as…|project-menu-item",
      "—",
      "Duplicate world|project-menu-item",
      "Publish…|project-menu-item project-menu-item-highlight",
      "—",
      "Help|project-menu-item",
      "—",
      "Delete world|project-menu-item project-menu-item-danger",
    ]);
    const order = ["onNew", "onOpen", "onSave", "onSaveAs", "onDuplicate", "onExportEpub", "onOpenHelp", "onDelete"];
    for (let i = 0; i < order.length; i++) {
      if (!menu()) toggle();
      const item = view.container.querySelectorAll(".project-menu-item")[i];
      fireEvent.click(item);
      expect(menu()).toBeNull();
    }
    expect(calls).toEqual(order);
  });

  it("closes on the scrim, on its own button and on Escape, without calling anything", () => {
    const { view, calls, menu, toggle } = mount();
    toggle();
    fireEvent.click(view.container.querySelector(".project-menu-scrim")!);
    expect(menu()).toBeNull();
    toggle();
    toggle();
    expect(menu()).toBeNull();
    toggle();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(menu()).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(calls).toEqual([]);
  });
});
