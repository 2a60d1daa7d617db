// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { i18nStore } from "../i18n";
import { freshPage } from "../store/testing";
import { ConfirmDialogHost } from "./ConfirmDialogHost";
import { answerConfirm, confirmDialog, currentConfirmRequest } from "./dialogs";
import { buttonRoleProps, useNarrowLayout } from "./interaction";
import { Modal } from "./Modal";
import { SaveOnCloseDialog } from "./SaveOnCloseDialog";

beforeEach(() => {
  freshPage();
  i18nStore.getState().setLocale("en");
});
afterEach(() => {
  const open = currentConfirmRequest();
  if (open) answerConfirm(open, false);
  cleanup();
});

const key = (k: string, init: KeyboardEventInit = {}, target: EventTarget = document.activeElement ?? window) =>
  act(() => void target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init })));

describe("the confirmation host", () => {
  it("renders nothing and captures no key without a question", () => {
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    const { container } = render(<ConfirmDialogHost />);
    expect(container.innerHTML).toBe("");
    key("s", { ctrlKey: true }, window);
    expect(seen).toHaveBeenCalledTimes(1);
    window.removeEventListener("keydown", seen);
  });

  it("shows a warning with the danger button and the default label", async () => {
    render(<ConfirmDialogHost />);
    let answer!: Promise<boolean>;
    act(() => void (answer = confirmDialog("Delete it?", { title: "Delete chapter", kind: "warning" })));
    const dialog = screen.getByRole("dialog", { name: "Delete chapter" });
    expect(dialog.className).toBe("modal-card unsaved-dialog");
    expect(dialog.querySelector("h2.unsaved-dialog-title")?.textContent).toBe("Delete chapter");
    expect(dialog.querySelector("p.unsaved-dialog-body")?.textContent).toBe("Delete it?");
    const buttons = [...dialog.querySelectorAll(".confirm-dialog-actions button")].map((b) => `${b.className}:${b.textContent}`);
    expect(buttons).toEqual(["form-button-secondary:Cancel", "form-button-danger:Confirm"]);
    fireEvent.click(screen.getByText("Confirm"));
    expect(await answer).toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("takes every key: Escape answers no, Enter yes even on the cancel button, Ctrl+S never reaches the page", async () => {
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    render(<ConfirmDialogHost />);
    let answer!: Promise<boolean>;
    act(() => void (answer = confirmDialog("Q?", { title: "T" })));
    expect(screen.getByText("Confirm").className).toBe("form-button-primary");
    key("s", { ctrlKey: true }, window);
    screen.getByText("Cancel").focus();
    key("Enter");
    expect(await answer).toBe(true);
    act(() => void (answer = confirmDialog("Q2?", { title: "T2" })));
    key("Escape");
    expect(await answer).toBe(false);
    expect(seen).not.toHaveBeenCalled();
    key("x", {}, window);
    expect(seen).toHaveBeenCalledTimes(1);
    window.removeEventListener("keydown", seen);
  });

  it("shows a question asked before it mounted", async () => {
    const answer = confirmDialog("Recover?", { title: "Recover", waitForHost: true });
    render(<ConfirmDialogHost />);
    expect(screen.getByRole("dialog", { name: "Recover" })).toBeTruthy();
    key("Enter", {}, window);
    expect(await answer).toBe(true);
  });
});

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
    key("Enter");
    expect(h.onSave).toHaveBeenCalledTimes(1);
    expect(h.onDiscard).not.toHaveBeenCalled();
    key("Escape");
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
    key("Enter", {}, window);
    expect(h.onSave).not.toHaveBeenCalled();
    key("Escape", {}, window);
    expect(h.onCancel).toHaveBeenCalledTimes(1);
  });
});

describe("the modal frame and helpers", () => {
  it("closes on Escape, on its close button and beside the card, never inside it", () => {
    const onClose = vi.fn();
    render(
      <Modal title="Categoria" onClose={onClose}>
        <input aria-label="nome" />
      </Modal>,
    );
    const card = screen.getByRole("dialog", { name: "Categoria" });
    fireEvent.click(screen.getByLabelText("nome"));
    fireEvent.click(card);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
    fireEvent.click(card.parentElement!);
    key("Escape", {}, window);
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(card.querySelector(".modal-header .modal-title")?.textContent).toBe("Categoria");
  });

  it("does not close behind a shown question, which takes the key first", async () => {
    const onClose = vi.fn();
    render(
      <>
        <ConfirmDialogHost />
        <Modal title="M" onClose={onClose} />
      </>,
    );
    let answer!: Promise<boolean>;
    act(() => void (answer = confirmDialog("Q?", { title: "Q" })));
    key("Escape", {}, window);
    expect(await answer).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("lets a list item act as a button from the keyboard, leaving its inner field alone", () => {
    const action = vi.fn();
    render(
      <li {...buttonRoleProps(action)} onClick={action} data-testid="row">
        <input aria-label="campo" />
      </li>,
    );
    const row = screen.getByTestId("row");
    expect([row.getAttribute("role"), row.tabIndex]).toEqual(["button", 0]);
    const field = screen.getByLabelText("campo");
    field.focus();
    key(" ");
    key("Enter");
    expect(action).not.toHaveBeenCalled();
    row.focus();
    const space = new KeyboardEvent("keydown", { key: " ", bubbles: true, cancelable: true });
    act(() => void row.dispatchEvent(space));
    key("Enter");
    key("a");
    expect(action).toHaveBeenCalledTimes(2);
    expect(space.defaultPrevented).toBe(true);
  });

  it("follows the 900-pixel query", () => {
    const listeners = new Set<() => void>();
    let matches = false;
    const queries: string[] = [];
    window.matchMedia = ((q: string) => {
      queries.push(q);
      return {
        get matches() {
          return matches;
        },
        addEventListener: (_: string, l: () => void) => listeners.add(l),
        removeEventListener: (_: string, l: () => void) => listeners.delete(l),
      };
    }) as unknown as typeof window.matchMedia;
    const Probe = () => <span>{String(useNarrowLayout())}</span>;
    const { container, unmount } = render(<Probe />);
    expect(container.textContent).toBe("false");
    const flip = (m: boolean) => act(() => ((matches = m), listeners.forEach((l) => l())));
    flip(true);
    expect(container.textContent).toBe("true");
    flip(false);
    expect(container.textContent).toBe("false");
    expect(new Set(queries)).toEqual(new Set(["(max-width: 900px)"]));
    unmount();
    expect(listeners.size).toBe(0);
  });
});
