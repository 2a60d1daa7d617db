// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { i18nStore } from "../i18n";
import { freshPage } from "../testing/page";
import { pressKey } from "../testing/dom";
import { SaveOnCloseDialog } from "./SaveOnCloseDialog";

beforeEach(() => {
  freshPage();
  i18nStore.getState().setLocale("en");
});
afterEach(cleanup);

describe("the save-on-close dialog", () => {
  const handlers = () => ({ onSave: vi.fn(), onDiscard: vi.fn(), onCancel: vi.fn() });

  it("has Cancel, then Don't save and Save, with the focus on Save", () => {
    render(<SaveOnCloseDialog busy={false} {...handlers()} />);
    const dialog = screen.getByRole("dialog", { name: "Save before closing?" });
    expect([...dialog.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Cancel", "Don't save", "Save"]);
    expect(dialog.querySelector(".unsaved-dialog-decisions")?.textContent).toBe("Don't saveSave");
    expect(document.activeElement?.textContent).toBe("Save");
  });

  it("Enter saves wherever the focus is, Escape cancels", () => {
    const h = handlers();
    render(<SaveOnCloseDialog busy={false} {...h} />);
    screen.getByText("Don't save").focus();
    pressKey("Enter");
    expect(h.onSave).toHaveBeenCalledTimes(1);
    expect(h.onDiscard).not.toHaveBeenCalled();
    pressKey("Escape");
    expect(h.onCancel).toHaveBeenCalledTimes(1);
  });

  it("while saving: buttons disabled and reading Saving…, Enter does nothing, Escape still cancels", () => {
    const h = handlers();
    render(<SaveOnCloseDialog busy {...h} />);
    expect(screen.getAllByRole("button").map((b) => [(b as HTMLButtonElement).disabled, b.textContent])).toEqual([
      [true, "Cancel"],
      [true, "Don't save"],
      [true, "Saving…"],
    ]);
    pressKey("Enter", {}, window);
    expect(h.onSave).not.toHaveBeenCalled();
    pressKey("Escape", {}, window);
    expect(h.onCancel).toHaveBeenCalledTimes(1);
  });
});
