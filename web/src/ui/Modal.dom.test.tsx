// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { pressKey } from "../testing/dom";
import { buttonRoleProps, useNarrowLayout } from "./interaction";
import { Modal } from "./Modal";

afterEach(cleanup);

describe("the modal frame and the interaction helpers", () => {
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
    pressKey("Escape", {}, window);
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(card.querySelector(".modal-header .modal-title")?.textContent).toBe("Categoria");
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
    pressKey(" ");
    pressKey("Enter");
    expect(action).not.toHaveBeenCalled();
    row.focus();
    const space = new KeyboardEvent("keydown", { key: " ", bubbles: true, cancelable: true });
    act(() => void row.dispatchEvent(space));
    pressKey("Enter");
    pressKey("a");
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
