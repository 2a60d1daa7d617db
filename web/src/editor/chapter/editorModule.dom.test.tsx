// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { doc, freshPage, para, text } from "../../testing/page";
import { kestrelStore } from "../../store";

beforeEach(() => {
  freshPage();
  kestrelStore.getState().newKestrel("Mundo");
});
afterEach(cleanup);

const content = doc(para(text("Era uma vez")));
const surface = (root: HTMLElement) => root.querySelector(".ProseMirror");
/** The loader as a fresh page has it: nothing loaded yet. */
async function freshLoader() {
  vi.resetModules();
  return import("./editorModule");
}

describe("the editor behind its module", () => {
  it("shows nothing until the module is there, then the editor", async () => {
    const { ChapterEditor, loadEditorModule } = await freshLoader();
    const view = render(<ChapterEditor label="Texto" content={content} onChange={() => {}} />);
    expect(surface(view.container)).toBeNull();
    await act(() => loadEditorModule());
    expect(surface(view.container)?.textContent).toBe("Era uma vez");
  });

  it("loaded ahead, the first editor is made in the very render that shows it, with no suspended render before", async () => {
    const { ChapterEditor, loadEditorModule } = await freshLoader();
    await loadEditorModule();
    const view = render(<ChapterEditor label="Texto" content={content} onChange={() => {}} />);
    expect(surface(view.container)?.textContent).toBe("Era uma vez");
  });
});
