// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { i18nStore } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { freshPage, openWorld } from "../../testing/page";
import { showPublishPage } from "../../testing/publishPage";
import { buildWorld } from "../../testing/world";
import { settingsWith } from "../../testing/publish";
import { publishUiStore } from "./publishUiStore";

const q = (selector: string) => document.querySelector(selector) as HTMLElement;
const box = (name: string | RegExp) => screen.getByRole("checkbox", { name }) as HTMLInputElement;

function worldWithEntities(publish = settingsWith()) {
  return buildWorld({
    categories: ["Personagem", "Lugar"],
    entities: [
      { id: "e1", name: "e1" },
      { id: "e2", name: "e2" },
      { id: "e3", name: "e3", category: 1 },
    ],
    chapters: [
      { id: "c1", paragraphs: ["[[e1]][[e2]][[e1]]"] },
      { id: "c2", paragraphs: ["[[e3]]"] },
    ],
    publish,
  });
}

beforeEach(() => {
  freshPage();
  i18nStore.getState().setLocale("en");
  publishUiStore.setState({ ...publishUiStore.getInitialState(), section: "content" }, true);
});
afterEach(cleanup);

describe("the content panel", () => {
  it("counts the glossary per category as if none were excluded, and toggles a category", () => {
    const world = worldWithEntities();
    showPublishPage(world);
    const places = world.categories[1];
    const counts = () =>
      [...document.querySelectorAll(".publish-panel-body .publish-list-count")].map((e) => e.textContent);
    expect(counts()).toEqual(["2", "1"]);
    fireEvent.click(screen.getByText(places.name));
    expect(openWorld().publish!.glossary).toEqual({ excludedCategoryIds: [places.id], hidePrivateFields: true });
    expect(counts()).toEqual(["2", "1"]);
    expect(box(new RegExp(places.name)).checked).toBe(false);
    // Leaving out the chapter that alone mentions a place lowers its count.
    fireEvent.click(screen.getByText("Capítulo 2"));
    expect(counts()).toEqual(["2", "0"]);
    fireEvent.click(box("Hide fields marked as private"));
    expect(openWorld().publish!.glossary).toEqual({ excludedCategoryIds: [places.id], hidePrivateFields: false });
  });

  it("shows the mention modes for EPUB only and disables the link without notes", () => {
    showPublishPage(worldWithEntities(settingsWith({ mentions: "none" })));
    expect([...document.querySelectorAll(".publish-radio-label")].map((e) => e.textContent)).toEqual([
      "Full description (recommended)",
      "Summary only",
      "None",
    ]);
    const link = () => box("When the glossary is included, the note also links to the full entry");
    expect([link().disabled, link().checked]).toEqual([true, true]);
    expect(screen.getByText("Notes work without the glossary — nothing depends on the appendix.")).toBeTruthy();
    fireEvent.click(screen.getByText("Summary only"));
    expect(openWorld().publish!.mentions).toBe("summaryOnly");
    act(() => kestrelStore.getState().setPublishSettings({ ...openWorld().publish!, format: "pdf", mentions: "none" }));
    expect([
      document.querySelectorAll(".publish-radio").length,
      link().disabled,
      openWorld().publish!.mentions,
    ]).toEqual([0, false, "none"]);
    expect(q(".publish-panel-body").textContent).toContain("Outside EPUB the mention is the entry's name");
  });

  it("turns the table of contents off by removing the depth and keeps its switches' values", () => {
    showPublishPage(worldWithEntities());
    const group = screen.getByRole("group", { name: "Automatic table of contents" });
    expect(
      [...group.querySelectorAll("button")].map((b) => `${b.textContent}:${b.getAttribute("aria-pressed")}`),
    ).toEqual(["no table of contents:false", "1 level:false", "2 levels:true"]);
    fireEvent.click(screen.getByText("no table of contents"));
    expect("tocDepth" in openWorld().publish!).toBe(false);
    const back = box("Include back matter in the table of contents");
    expect([back.disabled, back.checked, box("Include front matter in the table of contents").disabled]).toEqual([
      true,
      true,
      true,
    ]);
    kestrelStore.setState({ isDirty: false });
    fireEvent.click(screen.getByText("no table of contents"));
    expect(kestrelStore.getState().isDirty).toBe(true);
    fireEvent.click(screen.getByText("1 level"));
    expect([openWorld().publish!.tocDepth, back.disabled]).toEqual([1, false]);
    fireEvent.click(box("Chapter starts on a new page"));
    expect(openWorld().publish!.chapterStartsOnNewPage).toBe(false);
  });
});
