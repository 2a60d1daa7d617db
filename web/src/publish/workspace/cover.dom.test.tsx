// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { i18nStore } from "../../i18n";
import type { FakeHost } from "../../host/fake";
import { kestrelStore } from "../../store/kestrelStore";
import { freshPage, openWorld } from "../../testing/page";
import { showPublishPage } from "../../testing/publishPage";
import { defaultCoverDesign, newCoverLayer } from "../cover/cover";
import { buildWorld } from "../../testing/world";
import { publishUiStore } from "./publishUiStore";

const q = (selector: string) => document.querySelector(selector) as HTMLElement;
const all = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
let host: FakeHost;

const stageLayer = (text: string) =>
  [...document.querySelectorAll(".publish-cover-stage > .cover-preview .cover-text")].find(
    (e) => e.textContent === text,
  ) as HTMLElement;
const pointer = (type: string, x: number, y: number, altKey = false) =>
  act(() => void window.dispatchEvent(new MouseEvent(type, { clientX: x, clientY: y, altKey })));

beforeEach(() => {
  host = freshPage();
  i18nStore.getState().setLocale("en");
  publishUiStore.setState({ ...publishUiStore.getInitialState(), section: "cover" }, true);
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({
    left: 100,
    top: 50,
    width: 300,
    height: 399,
  } as DOMRect);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the cover stage", () => {
  it("shows the default design unstored, and the first ratio choice stores a whole design", () => {
    showPublishPage(buildWorld({ name: "Saga" }));
    expect(openWorld().cover).toBeUndefined();
    const ratios = screen.getByRole("group", { name: "Proportion" });
    expect(
      [...ratios.querySelectorAll("button")].map(
        (b) => `${b.textContent}|${b.title}|${b.getAttribute("aria-pressed")}`,
      ),
    ).toEqual([
      "Screen|1:1.33 — fills a Kindle screen, with no side bands|true",
      "Print|1:1.5 — printed book proportion|false",
      "Store|1:1.6 — what stores ask for the thumbnail|false",
    ]);
    expect(q(".publish-cover-aside b").className).toBe("publish-contrast-pass");
    fireEvent.click(screen.getByText("Print"));
    expect(openWorld().cover).toEqual({ ...defaultCoverDesign(), ratio: 1.5 });
    expect(q(".publish-cover-stage > .cover-preview").style.height).toBe("450px");
  });

  it("drags a layer's anchor under the pointer, clamped, with guides while Alt is held", () => {
    showPublishPage(buildWorld({ name: "Saga", metadata: { author: "Ana" } }));
    fireEvent.pointerDown(stageLayer("Ana"));
    expect([publishUiStore.getState().selectedLayer, kestrelStore.getState().isDirty]).toEqual(["author", false]);
    pointer("pointerup", 0, 0);
    fireEvent.pointerDown(stageLayer("Saga"), { altKey: true });
    expect(q(".publish-cover-stage > .cover-preview").className).toContain("with-guides");
    pointer("pointermove", 175, 149.75, true);
    let title = openWorld().cover!.texts.find((l) => l.id === "title")!;
    expect([title.x, title.y]).toEqual([0.25, 0.25]);
    pointer("pointermove", 900, -40);
    title = openWorld().cover!.texts.find((l) => l.id === "title")!;
    expect([title.x, title.y, title.size]).toEqual([1, 0, 0.09]);
    expect(q(".publish-cover-stage > .cover-preview").className).not.toContain("with-guides");
    pointer("pointermove", 160, 50, true);
    pointer("pointerup", 160, 50, true);
    expect(q(".publish-cover-stage > .cover-preview").className).not.toContain("with-guides");
    const stored = openWorld().cover;
    pointer("pointermove", 300, 300);
    expect(openWorld().cover).toBe(stored);
  });

  it("judges the contrast and replaces everything with the automatic cover", () => {
    const design = {
      ...defaultCoverDesign(),
      ratio: 1.6,
      background: { kind: "image" as const, dataUrl: "data:image/jpeg;base64,AA" },
      texts: [newCoverLayer("series")],
    };
    showPublishPage({ ...buildWorld(), cover: design });
    expect(q(".publish-cover-aside b").textContent).toBe("not verifiable");
    fireEvent.click(screen.getByRole("button", { name: "Automatic cover" }));
    expect(openWorld().cover).toEqual(defaultCoverDesign());
    act(() =>
      kestrelStore.getState().setCover({ ...defaultCoverDesign(), background: { kind: "color", color: "#e2d6b8" } }),
    );
    expect(q(".publish-cover-aside").textContent).toContain("Title contrast against the background: below AA");
  });
});

describe("the cover layers panel", () => {
  it("lists the default layers, adds missing kinds and removes the selected layer", () => {
    showPublishPage(buildWorld({ name: "Saga" }));
    expect(all(".publish-layer-name")).toEqual(["Title", "Author", "Free text"]);
    expect(all(".publish-layer-origin")).toEqual(["metadata", "metadata", "free"]);
    expect([...document.querySelectorAll<HTMLInputElement>(".publish-layer-visible")].map((b) => b.checked)).toEqual([
      true,
      true,
      false,
    ]);
    const add = screen.getByRole("combobox", { name: "+ Add" }) as HTMLSelectElement;
    expect([...add.options].map((o) => o.textContent)).toEqual(["+ Add", "Subtitle", "Series and volume"]);
    fireEvent.change(add, { target: { value: "series" } });
    expect([openWorld().cover!.texts.map((l) => l.id), publishUiStore.getState().selectedLayer, add.value]).toEqual([
      ["title", "author", "custom", "series"],
      "series",
      "",
    ]);
    fireEvent.change(add, { target: { value: "subtitle" } });
    expect(screen.queryByRole("combobox", { name: "+ Add" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Remove layer: Subtitle" }));
    expect(publishUiStore.getState().selectedLayer).toBe("title");
    for (const name of ["Title", "Author", "Free text", "Series and volume"])
      fireEvent.click(screen.getByRole("button", { name: `Remove layer: ${name}` }));
    expect([all(".publish-layer-empty"), q(".publish-origin-note"), publishUiStore.getState().selectedLayer]).toEqual([
      ["No layers — the cover shows the background only."],
      null,
      "series",
    ]);
  });

  it("unlinks a layer with the text it shows, edits it, and relinks it", () => {
    showPublishPage(buildWorld({ name: "Saga", metadata: { series: " Crônicas ", seriesIndex: 2 } }));
    act(() => publishUiStore.getState().setSelectedLayer("series"));
    fireEvent.change(screen.getByRole("combobox", { name: "+ Add" }), { target: { value: "series" } });
    expect(q(".publish-origin-note").textContent).toBe("Comes from Metadata › Series and volumeunlink");
    fireEvent.click(screen.getByRole("button", { name: "unlink" }));
    const series = () => openWorld().cover!.texts.find((l) => l.id === "series")!;
    expect([series().unlinked, series().text]).toEqual([true, "Crônicas · 2"]);
    fireEvent.change(screen.getByPlaceholderText("a novel, volume I..."), { target: { value: " Livro II " } });
    expect(all(".publish-layer-name")[3]).toBe(" Livro II ");
    fireEvent.click(screen.getByRole("button", { name: "relink" }));
    expect([series().unlinked, series().text]).toEqual([false, " Livro II "]);
  });

  it("styles the selected layer, or the first one when the selection is gone", () => {
    showPublishPage({
      ...buildWorld({ name: "Saga" }),
      cover: {
        ...defaultCoverDesign(),
        texts: defaultCoverDesign().texts.map((l) => (l.id === "title" ? { ...l, color: "oklch(90% 0 0)" } : l)),
      },
    });
    act(() => publishUiStore.getState().setSelectedLayer("subtitle"));
    expect(document.querySelector(".publish-layer-list li.active")).toBeNull();
    const picker = screen.getByLabelText("Text colour") as HTMLInputElement;
    expect([picker.value, document.querySelectorAll(".publish-swatch.active").length]).toEqual(["#ffffff", 0]);
    fireEvent.click(screen.getByRole("button", { name: "#c98a54" }));
    fireEvent.click(screen.getByText("Double"));
    fireEvent.click(screen.getByText("Left"));
    const size = document.querySelector(".publish-inspector input[type=range]") as HTMLInputElement;
    fireEvent.change(size, { target: { value: "0.035" } });
    const title = openWorld().cover!.texts[0];
    expect([title.color, title.frame, title.align, title.size]).toEqual(["#c98a54", "double", "left", 0.035]);
    expect(q(".publish-inspector-value").textContent).toBe("56");
    fireEvent.click(q('.publish-background[aria-label="#e2d6b8"]'));
    expect(openWorld().cover!.background).toEqual({ kind: "color", color: "#e2d6b8" });
  });

  it("leaves the background alone when the image dialog is cancelled, and removes an image", async () => {
    showPublishPage({
      ...buildWorld(),
      cover: { ...defaultCoverDesign(), background: { kind: "image", dataUrl: "data:image/jpeg;base64,AA" } },
    });
    host.openAnswers.push(null);
    const choose = screen.getByRole("button", { name: /Choose image/ }) as HTMLButtonElement;
    await act(async () => fireEvent.click(choose));
    expect([openWorld().cover!.background.kind, choose.disabled]).toEqual(["image", false]);
    fireEvent.click(screen.getByRole("button", { name: "Remove image" }));
    expect(openWorld().cover!.background).toEqual({ kind: "color", color: "oklch(32% .04 60)" });
    expect(q(".publish-background.active").getAttribute("aria-label")).toBe("oklch(32% .04 60)");
  });
});
