// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { i18nStore } from "../../i18n";
import type { FakeHost } from "../../host/fake";
import { kestrelStore } from "../../store/kestrelStore";
import { freshPage, openWorld } from "../../testing/page";
import { showPublishPage } from "../../testing/publishPage";
import { dedicationNote, toggleExcluded } from "./ContentSection";
import { buildWorld, docOf, words } from "../../testing/world";
import { settingsWith } from "../../testing/publish";
import { importWorldMapImage, worldMapSize } from "./imageImport";
import { publishUiStore } from "./publishUiStore";

const q = (selector: string) => document.querySelector(selector) as HTMLElement;
const all = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
let host: FakeHost;

const five = () => ["a", "b", "c", "d", "e"].map((id) => ({ id, title: `Cap ${id}`, reviewed: id === "b" }));

beforeEach(() => {
  host = freshPage();
  i18nStore.getState().setLocale("en");
  publishUiStore.setState({ ...publishUiStore.getInitialState(), section: "content" }, true);
});
afterEach(cleanup);

describe("the content form's chapters", () => {
  it.each(["en", "pt"] as const)(
    "the header in %s names the arrow buttons as the way to reorder, and no row can be dragged",
    (lang) => {
      i18nStore.getState().setLocale(lang);
      showPublishPage(buildWorld({ chapters: five() }));
      const subtitle = q(".publish-center-header p").textContent ?? "";
      expect(subtitle).toMatch(lang === "en" ? /arrows/ : /setas/);
      expect(subtitle).not.toMatch(/drag|arrast/i);
      expect(document.querySelectorAll(".publish-reorder button")).toHaveLength(10);
      expect(document.querySelectorAll("[draggable=true]")).toHaveLength(0);
    },
  );

  it("toggles the whole selection by counts", () => {
    showPublishPage(
      buildWorld({ chapters: five(), publish: settingsWith({ excludedChapterIds: ["b", "d", "gone"] }) }),
    );
    expect(q(".publish-list-group-header .publish-hint").textContent).toBe("3 of 5 included");
    fireEvent.click(screen.getByRole("button", { name: "Select all" }));
    expect(openWorld().publish!.excludedChapterIds).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Clear selection" }));
    expect(openWorld().publish!.excludedChapterIds).toEqual(["a", "b", "c", "d", "e"]);
    expect(document.querySelectorAll(".publish-list-row.excluded")).toHaveLength(5);
  });

  it("reads 0 of 0 and clears the list on a world without chapters", () => {
    showPublishPage(buildWorld({ publish: settingsWith({ excludedChapterIds: ["x"] }) }));
    expect(q(".publish-list-group-header .publish-hint").textContent).toBe("0 of 0 included");
    fireEvent.click(screen.getByRole("button", { name: "Clear selection" }));
    expect(openWorld().publish!.excludedChapterIds).toEqual([]);
  });

  it("includes and excludes one chapter, moves chapters in publish order and shows badges and counts", () => {
    const chapters = [...five(), { id: "f", title: "", content: docOf([words(1234)]), reviewed: true }];
    showPublishPage(buildWorld({ chapters, publish: settingsWith({ chapterOrder: ["c", "zz"] }) }));
    const rows = () =>
      [...document.querySelectorAll(".publish-list-group:nth-of-type(2) .publish-list-row")] as HTMLElement[];
    expect(rows().map((r) => r.querySelector(".publish-check-label")!.textContent)).toEqual([
      "Cap c",
      "Cap a",
      "Cap b",
      "Cap d",
      "Cap e",
      "(untitled)",
    ]);
    expect(rows().map((r) => r.querySelector(".publish-badge")?.textContent ?? "")).toEqual([
      "draft",
      "draft",
      "",
      "draft",
      "draft",
      "",
    ]);
    expect(rows()[5].querySelector(".publish-list-count")!.textContent).toBe("1,234");
    const ups = screen.getAllByRole("button", { name: "Move up" }) as HTMLButtonElement[];
    const downs = screen.getAllByRole("button", { name: "Move down" }) as HTMLButtonElement[];
    expect([ups[0].disabled, downs[5].disabled, ups[1].disabled]).toEqual([true, true, false]);
    fireEvent.click(ups[2]);
    expect(openWorld().publish!.chapterOrder).toEqual(["c", "b", "a", "d", "e", "f"]);

    fireEvent.click(screen.getByText("Cap d"));
    expect(openWorld().publish!.excludedChapterIds).toEqual(["d"]);
    expect(rows()[3].className).toBe("publish-list-row excluded");
    fireEvent.click(screen.getByText("Cap d"));
    expect(openWorld().publish!.excludedChapterIds).toEqual([]);
    expect(toggleExcluded(["d", "x", "d"], "d")).toEqual(["x"]);
    act(() => i18nStore.getState().setLocale("pt"));
    expect(rows()[5].querySelector(".publish-list-count")!.textContent).toBe("1.234");
  });
});

describe("the content form's front and back matter", () => {
  it("edits the rights text from the filled default and restores it", () => {
    showPublishPage(buildWorld({ name: "Saga", metadata: { author: "Ana", publishedAt: "2024-05-01" } }));
    fireEvent.click(screen.getAllByRole("button", { name: "edit" })[0]);
    const area = () => q(".publish-inline-editor textarea") as HTMLTextAreaElement;
    expect(document.activeElement).toBe(area());
    expect(area().value.startsWith("© 2024 Ana\n\nAll rights reserved.")).toBe(true);
    expect(q(".publish-variable-preview")).toBeNull();
    expect(q(".publish-inline-editor .publish-hint").textContent).toBe("Variables: {titulo} {autor} {ano} {isbn}");
    fireEvent.change(area(), { target: { value: `${area().value}!` } });
    expect(openWorld().publish!.frontMatter.rightsPageText).toMatch(/^© 2024 Ana[\s\S]*!$/);
    expect(openWorld().publish!.frontMatter.titlePage).toBe(true);
    fireEvent.change(area(), { target: { value: "" } });
    expect([openWorld().publish!.frontMatter.rightsPageText, area().value]).toEqual(["", ""]);
    fireEvent.click(screen.getByRole("button", { name: "restore default" }));
    expect("rightsPageText" in openWorld().publish!.frontMatter).toBe(false);
    expect(area().value.startsWith("© 2024 Ana")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(q(".publish-inline-editor")).toBeNull();
  });

  it("shows the dedication's first line unfilled in the note and filled in the preview", () => {
    showPublishPage(
      buildWorld({
        metadata: { author: "Ana" },
        publish: settingsWith({
          frontMatter: { ...settingsWith().frontMatter, dedicationText: "  Para {autor} e {título}\nfim" },
        }),
      }),
    );
    expect(all(".publish-list-note")[1]).toBe("“Para {autor} e {título}”");
    fireEvent.click(screen.getAllByRole("button", { name: "edit" })[1]);
    expect(q(".publish-variable-preview p").textContent).toBe("  Para Ana e {título}\nfim");
    expect([dedicationNote("   "), dedicationNote(undefined)]).toEqual([null, null]);
    // Opening another editor closes this one.
    fireEvent.click(screen.getAllByRole("button", { name: "edit" })[2]);
    expect(document.querySelectorAll(".publish-inline-editor")).toHaveLength(1);
    fireEvent.change(q(".publish-inline-editor textarea"), { target: { value: "Ana escreve." } });
    expect(openWorld().publish!.backMatter).toEqual({
      glossary: true,
      aboutAuthor: false,
      aboutAuthorText: "Ana escreve.",
    });
  });

  it("keeps the world-map switch disabled without an image and removes an image with its flag", () => {
    showPublishPage(
      buildWorld({ publish: settingsWith({ frontMatter: { ...settingsWith().frontMatter, worldMap: true } }) }),
    );
    const mapBox = () => screen.getByRole("checkbox", { name: "World map (image)" }) as HTMLInputElement;
    expect([mapBox().disabled, mapBox().checked]).toEqual([true, true]);
    expect(all(".publish-list-note")).toContain("no image uploaded");
    act(() => kestrelStore.getState().setWorldMap({ dataUrl: "data:image/jpeg;base64,AAAA" }));
    expect(mapBox().disabled).toBe(false);
    expect(q(".publish-map-thumb").getAttribute("src")).toBe("data:image/jpeg;base64,AAAA");
    fireEvent.click(screen.getByRole("button", { name: "Remove the map" }));
    expect(["worldMap" in openWorld(), openWorld().publish!.frontMatter.worldMap, mapBox().disabled]).toEqual([
      false,
      false,
      true,
    ]);
  });

  it("changes nothing when the image dialog is cancelled or the file cannot be read", async () => {
    showPublishPage(buildWorld());
    const button = screen.getByRole("button", { name: /Choose image/ }) as HTMLButtonElement;
    host.openAnswers.push(null);
    await act(async () => fireEvent.click(button));
    host.openAnswers.push("/missing.png");
    await act(async () => fireEvent.click(button));
    expect([openWorld().worldMap, openWorld().publish, button.disabled]).toEqual([undefined, undefined, false]);
    expect(host.dialogCalls.map((c) => c.options)).toEqual([
      {
        title: "Choose image",
        acceptLabel: "Open",
        cancelLabel: "Cancel",
        filters: [{ name: "Image", extensions: ["jpg", "jpeg", "png", "webp"] }],
      },
      {
        title: "Choose image",
        acceptLabel: "Open",
        cancelLabel: "Cancel",
        filters: [{ name: "Image", extensions: ["jpg", "jpeg", "png", "webp"] }],
      },
    ]);
    host.openAnswers.push(null);
    expect(await importWorldMapImage()).toBeNull();
  });
});

describe("world-map size", () => {
  it.each([
    [3200, 2000, 1600, 1000],
    [2400, 1601, 1600, 1067],
    [800, 600, 800, 600],
  ])("%i × %i gives %i × %i", (w, h, width, height) => {
    expect(worldMapSize(w, h)).toEqual({ width, height });
  });
});
