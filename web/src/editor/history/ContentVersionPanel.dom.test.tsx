// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { deferred } from "../../testing/page";
import { doc, freshPage, para, text } from "../../testing/page";
import { kestrelStore, type ContentHistoryEntry, type DocNode } from "../../store";
import { ContentVersionPanel, type ContentVersionPanelProps } from "./ContentVersionPanel";

beforeEach(() => {
  freshPage();
  kestrelStore.getState().newKestrel("Mundo");
});
afterEach(cleanup);

const words = (s: string): DocNode => doc(para(text(s)));
const rows = (root: HTMLElement) => [...root.querySelectorAll(".version-entry-label")].map((e) => e.textContent);

function mount(over: Partial<ContentVersionPanelProps>) {
  const props: ContentVersionPanelProps = {
    kestrelId: "w",
    targetId: "c1",
    title: "",
    content: words("o gato branco"),
    fetchHistory: () => Promise.resolve([]),
    onRestore: vi.fn(),
    onClose: vi.fn(),
    ...over,
  };
  const view = render(<ContentVersionPanel {...props} />);
  return {
    ...view,
    props,
    rerender: (more: Partial<ContentVersionPanelProps>) => view.rerender(<ContentVersionPanel {...props} {...more} />),
  };
}

describe("version history panel", () => {
  it("drops a load that answers after its target changed", async () => {
    const first = deferred<ContentHistoryEntry[]>();
    const second = deferred<ContentHistoryEntry[]>();
    const fetchHistory = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const { container, rerender } = mount({ fetchHistory });
    expect(container.querySelector(".placeholder-note")?.textContent).toBe("Carregando…");
    rerender({ targetId: "c2" });
    expect(fetchHistory.mock.calls).toEqual([
      ["w", "c1"],
      ["w", "c2"],
    ]);
    await act(async () => second.resolve([]));
    await act(async () => first.resolve([{ timestamp: new Date().toISOString(), content: words("velho") }]));
    expect(rows(container)).toEqual(["Agora · versão atual"]);
  });

  it("lists the current text alone when the loader fails, and never reloads for a new text", async () => {
    const fetchHistory = vi.fn(() => Promise.reject(new Error("snapshot")));
    const { container, rerender } = mount({ fetchHistory, title: "" });
    await act(async () => undefined);
    expect(rows(container)).toEqual(["Agora · versão atual"]);
    expect(container.querySelector(".version-panel-title")?.textContent).toBe("Versões — (sem título)");
    expect(container.querySelector(".version-entry-line")).toBeNull();
    rerender({ content: words("um dois três quatro") });
    expect(container.querySelector(".version-entry-meta")?.textContent).toBe("3 palavras");
    expect(fetchHistory).toHaveBeenCalledTimes(1);
  });

  it("selects an earlier version, shows what changed and restores it", async () => {
    const old = words("o gato preto");
    const { container, props } = mount({
      fetchHistory: () => Promise.resolve([{ timestamp: new Date().toISOString(), content: old }]),
    });
    await act(async () => undefined);
    const entries = container.querySelectorAll<HTMLElement>(".version-entry");
    expect(container.querySelector(".version-restore-button")).toBeNull();
    fireEvent.keyDown(entries[1], { key: "Enter" });
    expect(entries[1].className).toBe("version-entry selected");
    expect([...container.querySelectorAll(".version-diff-box span")].map((s) => [s.className, s.textContent])).toEqual([
      ["", "o gato "],
      ["version-diff-removed", "preto"],
      ["version-diff-added", "branco"],
    ]);
    // Activating the current row clears the selection.
    fireEvent.click(entries[0]);
    expect(container.querySelector(".version-diff-box")).toBeNull();
    fireEvent.click(entries[1]);
    fireEvent.click(container.querySelector(".version-restore-button")!);
    expect(props.onRestore).toHaveBeenCalledWith(old);
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });
});
