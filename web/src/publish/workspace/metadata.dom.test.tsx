// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { i18nStore } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { freshPage, openWorld } from "../../testing/page";
import { showPublishPage } from "../../testing/publishPage";
import type { World } from "../../store/records";
import { defaultCoverDesign, newCoverLayer } from "../cover/cover";
import { getPublishSettings } from "../settings";
import { CoverPreview } from "./CoverPreview";
import { buildWorld, docOf, words } from "../../testing/world";
import { settingsWith } from "../../testing/publish";
import { libraryMetaLine, PublishMetadataPanel } from "./MetadataPanel";
import { PublishMetadataSection } from "./MetadataSection";
import { publishUiStore } from "./publishUiStore";

const q = (selector: string) => document.querySelector(selector) as HTMLElement;
const all = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
const noop = () => {};

function open(world: World) {
  act(() => kestrelStore.getState().setKestrel(world, null));
}

/** The metadata form, following the store as the page would. */
function Form() {
  const world = kestrelStore((s) => s.kestrel)!;
  return <PublishMetadataSection kestrel={world} settings={getPublishSettings(world)} onChange={noop} />;
}

beforeEach(() => {
  freshPage();
  i18nStore.getState().setLocale("en");
  publishUiStore.setState(publishUiStore.getInitialState(), true);
});
afterEach(cleanup);

describe("the metadata form", () => {
  it("writes title, synopsis and texts as typed, untrimmed, on every change", () => {
    open(buildWorld({ name: "Saga" }));
    render(<Form />);
    fireEvent.change(screen.getByDisplayValue("Saga"), { target: { value: " Saga II " } });
    fireEvent.change(screen.getByPlaceholderText("What is this world about?"), { target: { value: "Um reino." } });
    fireEvent.change(screen.getByPlaceholderText("optional"), { target: { value: "x" } });
    fireEvent.change(screen.getByPlaceholderText("optional"), { target: { value: "" } });
    fireEvent.change(screen.getByPlaceholderText("e.g. en-GB"), { target: { value: "pt-BR " } });
    const w = openWorld();
    expect([w.name, w.description, w.metadata]).toEqual([
      " Saga II ",
      "Um reino.",
      { subtitle: "", language: "pt-BR " },
    ]);
    expect(q(".publish-counter").textContent).toBe("9 / 4,000 characters");
  });

  it("adds trimmed chips on Enter, ignores blank ones, removes by position and changes one role", () => {
    open(buildWorld());
    render(<Form />);
    const coauthor = screen.getByPlaceholderText("+ co-author") as HTMLInputElement;
    for (const name of ["  Ana  ", "Bruno"]) {
      fireEvent.change(coauthor, { target: { value: name } });
      fireEvent.keyDown(coauthor, { key: "Enter" });
    }
    expect(coauthor.value).toBe("");
    fireEvent.change(coauthor, { target: { value: "   " } });
    fireEvent.keyDown(coauthor, { key: "Enter" });
    expect(coauthor.value).toBe("   ");
    fireEvent.change(document.querySelectorAll('select[aria-label="author"]')[1], { target: { value: "translator" } });
    expect(openWorld().metadata!.contributors).toEqual([
      { name: "Ana", role: "author" },
      { name: "Bruno", role: "translator" },
    ]);
    expect(all(".publish-contributor .publish-chip")).toEqual(["Ana · author", "Bruno · translator"]);

    const keyword = screen.getByPlaceholderText("+ add");
    for (const k of ["fantasia", "fantasia"]) {
      fireEvent.change(keyword, { target: { value: k } });
      fireEvent.keyDown(keyword, { key: "Enter" });
    }
    expect(openWorld().metadata!.keywords).toEqual(["fantasia", "fantasia"]);
    fireEvent.click(document.querySelectorAll('button[aria-label="fantasia ✕"]')[1]);
    expect(openWorld().metadata!.keywords).toEqual(["fantasia"]);
  });

  it("stores the volume as a number and removes it when cleared", () => {
    open(buildWorld());
    const { container } = render(<Form />);
    const vol = container.querySelector("input[type=number]") as HTMLInputElement;
    expect(vol.min).toBe("1");
    for (const [typed, stored] of [
      ["2.5", 2.5],
      ["0", 0],
      ["", undefined],
    ] as const) {
      fireEvent.change(vol, { target: { value: typed } });
      expect(openWorld().metadata!.seriesIndex).toBe(stored);
    }
    expect("seriesIndex" in openWorld().metadata!).toBe(false);
  });

  it("switches the identifier between ISBN and UUID, clearing the ISBN on the way out", () => {
    open(buildWorld({ metadata: { isbn: "978-1", identifier: " 0a1b " } }));
    const view = render(<Form />);
    expect(screen.getByDisplayValue("978-1")).toBeTruthy();
    // The label's text focuses the input and does not press the switch.
    fireEvent.click(screen.getByText("Identifier"));
    expect([openWorld().metadata!.isbn, document.activeElement]).toEqual(["978-1", screen.getByDisplayValue("978-1")]);
    fireEvent.click(screen.getByRole("button", { name: "use UUID" }));
    expect(openWorld().metadata!.isbn).toBe("");
    expect(q(".publish-static").textContent).toBe("0a1b");
    fireEvent.click(screen.getByRole("button", { name: "use ISBN" }));
    expect((screen.getByPlaceholderText("978-1-0000-0000-0") as HTMLInputElement).value).toBe("");
    view.unmount();
    act(() => kestrelStore.getState().updateKestrelMetadata({ identifier: undefined }));
    render(<Form />);
    expect(q(".publish-static").textContent).toBe("generated on export");
  });

  it("proposes a synopsis from the chapters; cancel writes nothing, confirm stores at most 4,000 characters", () => {
    const long = `${"a".repeat(4500)}.`;
    open(buildWorld({ description: undefined, chapters: [{ id: "c1", content: docOf([words(3)]) }] } as never));
    render(<Form />);
    fireEvent.click(screen.getByRole("button", { name: "Draft one from the chapters" }));
    const box = () => q(".publish-draft textarea") as HTMLTextAreaElement;
    expect(box().value).toBe("w w w");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect([q(".publish-draft"), openWorld().description]).toEqual([null, undefined]);
    fireEvent.click(screen.getByRole("button", { name: "Draft one from the chapters" }));
    fireEvent.change(box(), { target: { value: long } });
    fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
    expect(openWorld().description).toBe("a".repeat(4000));
    expect(q(".publish-draft")).toBeNull();
  });

  it("shows reserved rights without storing them until another choice", () => {
    open(buildWorld());
    render(<Form />);
    const rights = screen.getByDisplayValue("© All rights reserved") as HTMLSelectElement;
    expect([...rights.options].map((o) => o.textContent)).toEqual([
      "© All rights reserved",
      "CC BY",
      "CC BY-NC",
      "CC BY-SA",
      "Public domain",
    ]);
    expect(openWorld().metadata).toBeUndefined();
    fireEvent.change(rights, { target: { value: "ccBySa" } });
    expect(openWorld().metadata).toEqual({ rights: "ccBySa" });
  });
});

describe("the metadata panel", () => {
  it.each([
    [{ series: "  ", seriesIndex: 3, publishedAt: "2025-04-01" }, "2025"],
    [{ series: "Crônicas", seriesIndex: 0 }, "Crônicas"],
    [{ series: " Crônicas ", seriesIndex: 2.5, publishedAt: "2024-01-02" }, "Crônicas #2.5 · 2024"],
    [{ publishedAt: "" }, ""],
  ])("meta line of %j is %j", (metadata, line) => {
    expect(libraryMetaLine(buildWorld({ metadata }))).toBe(line);
  });

  it("shows the card and the six checks, in Portuguese too", () => {
    const world = buildWorld({ name: "  ", metadata: { isbn: "  " } });
    const render1 = (w: World) =>
      render(
        <PublishMetadataPanel
          kestrel={{ ...w, description: "\nsecond line" }}
          settings={settingsWith()}
          onChange={noop}
        />,
      );
    render1(world);
    expect([q(".publish-library-title").textContent, q(".publish-library-author").textContent]).toEqual(["  ", ""]);
    expect(document.querySelectorAll(".publish-library-meta")).toHaveLength(0);
    expect([...document.querySelectorAll(".publish-validation-item")].map((li) => li.className)).toEqual([
      "publish-validation-item error",
      "publish-validation-item warning",
      "publish-validation-item error",
      "publish-validation-item ok",
      "publish-validation-item warning",
      "publish-validation-item error",
    ]);
    expect(all(".publish-validation-item")).toEqual([
      "!No title — EPUB requires one",
      "!No authorship — readers will show the book without an author",
      "!No language — EPUB requires `lang`",
      "Unique identifier",
      "!No ISBN — stores may require one",
      "!No chapter included",
    ]);
    cleanup();
    act(() => i18nStore.getState().setLocale("pt"));
    render(
      <PublishMetadataPanel
        kestrel={{
          ...buildWorld({ metadata: { author: "Ana", language: "pt" }, chapters: [{ id: "c" }] }),
          description: "Curta",
        }}
        settings={settingsWith()}
        onChange={noop}
      />,
    );
    expect(all(".publish-library-meta")).toEqual(["Curta…"]);
    expect(all(".publish-validation-item")).toEqual([
      "Título definido",
      "Autoria definida",
      "Idioma definido",
      "Identificador único",
      "!Sem ISBN — lojas podem exigir",
      "Pelo menos um capítulo incluído",
    ]);
    expect((q(".cover-preview") as HTMLElement).style.width).toBe("64px");
  });

  it("is what the page shows for the metadata section", () => {
    showPublishPage(buildWorld({ name: "Saga" }));
    expect(q(".publish-center-body .publish-form")).toBeTruthy();
    expect(q(".publish-panel-body .publish-library-title").textContent).toBe("Saga");
    fireEvent.change(screen.getByDisplayValue("Saga"), { target: { value: "Outra" } });
    expect(q(".publish-library-title").textContent).toBe("Outra");
  });
});

describe("the cover preview", () => {
  it("draws the visible layers with text at their fractions, aligned and framed", () => {
    const design = defaultCoverDesign();
    const right = {
      ...newCoverLayer("custom"),
      text: "  livre",
      align: "right" as const,
      frame: "double" as const,
      font: "Georgia",
      x: 0.2,
    };
    design.texts = [...design.texts.filter((l) => l.id !== "custom"), { ...newCoverLayer("subtitle") }, right];
    design.ratio = 1.5;
    render(
      <CoverPreview
        design={design}
        kestrel={buildWorld({ name: "Saga", metadata: {} })}
        width={300}
        selectedId="custom"
        showGuides
      />,
    );
    const root = q(".cover-preview");
    expect([root.className, root.style.width, root.style.height]).toEqual([
      "cover-preview with-guides",
      "300px",
      "450px",
    ]);
    const layers = [...document.querySelectorAll(".cover-text")] as HTMLElement[];
    expect(layers.map((l) => l.textContent)).toEqual(["Saga", "  livre"]);
    expect([layers[0].style.left, layers[0].style.top, layers[0].style.fontSize, layers[0].style.transform]).toEqual([
      "150px",
      "153px",
      "27px",
      "translate(-50%, -50%)",
    ]);
    expect([
      layers[1].className,
      layers[1].style.transform,
      layers[1].style.outlineOffset,
      layers[1].style.fontFamily,
    ]).toEqual(["cover-text selected", "translate(-100%, -50%)", "0.18em", 'Georgia, "Times New Roman", serif']);
  });
});
