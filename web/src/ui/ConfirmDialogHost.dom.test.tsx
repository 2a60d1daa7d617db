// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { i18nStore } from "../i18n";
import { freshPage, dismissOpenConfirm } from "../testing/page";
import { pressKey } from "../testing/dom";
import { ConfirmDialogHost } from "./ConfirmDialogHost";
import { confirmDialog } from "./dialogs";
import { Modal } from "./Modal";

beforeEach(() => {
  freshPage();
  i18nStore.getState().setLocale("en");
});
afterEach(() => {
  dismissOpenConfirm();
  cleanup();
});

describe("the confirmation host", () => {
  it("renders nothing and captures no key without a question", () => {
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    const { container } = render(<ConfirmDialogHost />);
    expect(container.innerHTML).toBe("");
    pressKey("s", { ctrlKey: true }, window);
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
    const buttons = [...dialog.querySelectorAll(".confirm-dialog-actions button")].map(
      (b) => `${b.className}:${b.textContent}`,
    );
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
    pressKey("s", { ctrlKey: true }, window);
    screen.getByText("Cancel").focus();
    pressKey("Enter");
    expect(await answer).toBe(true);
    act(() => void (answer = confirmDialog("Q2?", { title: "T2" })));
    pressKey("Escape");
    expect(await answer).toBe(false);
    expect(seen).not.toHaveBeenCalled();
    pressKey("x", {}, window);
    expect(seen).toHaveBeenCalledTimes(1);
    window.removeEventListener("keydown", seen);
  });

  it("shows a question asked before it mounted", async () => {
    const answer = confirmDialog("Recover?", { title: "Recover", waitForHost: true });
    render(<ConfirmDialogHost />);
    expect(screen.getByRole("dialog", { name: "Recover" })).toBeTruthy();
    pressKey("Enter", {}, window);
    expect(await answer).toBe(true);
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
    pressKey("Escape", {}, window);
    expect(await answer).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });
});
