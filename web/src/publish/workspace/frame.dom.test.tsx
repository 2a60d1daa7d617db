// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { i18nStore } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { freshPage, openWorld } from "../../testing/page";
import type { World } from "../../store/records";
import { buildWorld, docOf, words as wordsOf } from "../../testing/world";
import { settingsWith } from "../../testing/publish";
import { PublishCheckbox, PublishSegmented } from "./controls";
import { PublishFooter } from "./PublishFooter";
import { PublishPage, type PublishPageProps } from "./PublishPage";
import { PublishSidebar } from "./PublishSidebar";
import { publishUiStore } from "./publishUiStore";
import { computePublishSummary } from "../summary";

function open(world: World) {
  act(() => kestrelStore.getState().setKestrel(world, null));
  kestrelStore.setState({ isDirty: false });
}

function pageProps(): PublishPageProps {
  return {
    exporting: false,
    onExport: vi.fn(),
    onExportGlossary: vi.fn(),
    onExportReviewed: vi.fn(),
    onExportEpubAndPdf: vi.fn(),
  };
}

const q = (selector: string) => document.querySelector(selector) as HTMLElement;
const all = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);

beforeEach(() => {
  freshPage();
  publishUiStore.setState(publishUiStore.getInitialState(), true);
});
afterEach(cleanup);

describe("the form controls", () => {
  it("mark the segment strictly equal to the value and report clicks on the active one too", () => {
    const onChange = vi.fn();
    const options = [0, 1, 2].map((value) => ({ value, label: `d${value}` }));
    render(<PublishSegmented value={0} options={options} onChange={onChange} ariaLabel="depth" />);
    expect(screen.getByRole("group", { name: "depth" })).toBeTruthy();
    expect([...document.querySelectorAll(".publish-segment")].map((b) => b.getAttribute("aria-pressed"))).toEqual([
      "true",
      "false",
      "false",
    ]);
    fireEvent.click(screen.getByText("d0"));
    expect(onChange).toHaveBeenCalledWith(0);
    cleanup();
    render(<PublishSegmented<string | number> value="0" options={options} onChange={onChange} ariaLabel="depth" />);
    expect(document.querySelectorAll(".publish-segment.active")).toHaveLength(0);
  });

  it("keep a disabled checkbox's mark and ignore clicks on it", () => {
    const onChange = vi.fn();
    render(<PublishCheckbox checked disabled onChange={onChange} label="Título" hint="EPUB" />);
    expect(q(".publish-check").className).toBe("publish-check disabled");
    expect(q(".publish-check-box svg")).toBeTruthy();
    fireEvent.click(screen.getByText("Título"));
    expect(onChange).not.toHaveBeenCalled();
    expect(q(".publish-check-hint").textContent).toBe("EPUB");
  });
});

describe("the export footer", () => {
  const summary = (w: number) => ({
    ...computePublishSummary(buildWorld(), settingsWith()),
    includedChapters: 3,
    words: w,
    estimatedBytes: w * 7 + 320000,
  });

  it.each([
    ["en", 0, 0, "0 chapters · 0 words · ~320 kB"],
    ["pt", 0, 0, "0 capítulos · 0 palavras · ~320 kB"],
    ["en", 3, 12345, "3 chapters · 12,345 words · ~406 kB"],
    ["pt", 3, 12345, "3 capítulos · 12.345 palavras · ~406 kB"],
    ["en", 1, 97100, "1 chapter · 97,100 words · ~1,000 kB"],
    ["pt", 1, 97100, "1 capítulo · 97.100 palavras · ~1.000 kB"],
    ["en", 2, 100000, "2 chapters · 100,000 words · ~1 MB"],
    ["pt", 2, 200000, "2 capítulos · 200.000 palavras · ~1,7 MB"],
  ] as const)("summary in %s for %i chapters and %i words", (lang, chapters, w, expected) => {
    i18nStore.getState().setLocale(lang);
    render(
      <PublishFooter
        format="epub"
        summary={{ ...summary(w), includedChapters: chapters }}
        busy={false}
        onExport={vi.fn()}
        onExportGlossary={vi.fn()}
        onExportReviewed={vi.fn()}
        onExportEpubAndPdf={vi.fn()}
      />,
    );
    expect(q(".publish-footer-summary").textContent).toBe(expected);
  });

  it("names the format, goes quiet while busy but keeps its menu, and closes the menu before an entry runs", () => {
    i18nStore.getState().setLocale("en");
    const actions = {
      onExport: vi.fn(),
      onExportGlossary: vi.fn(),
      onExportReviewed: vi.fn(),
      onExportEpubAndPdf: vi.fn(),
    };
    const view = render(<PublishFooter format="markdown" summary={summary(0)} busy={false} {...actions} />);
    expect(q(".publish-export-button").textContent).toBe("Export Markdown");
    fireEvent.click(q(".publish-export-button"));
    expect(actions.onExport).toHaveBeenCalledTimes(1);
    view.rerender(<PublishFooter format="markdown" summary={summary(0)} busy {...actions} />);
    // Busy, it keeps the focus (it is not disabled) and says so; a press starts nothing.
    const main = q(".publish-export-button") as HTMLButtonElement;
    expect([main.textContent, main.disabled, main.getAttribute("aria-disabled")]).toEqual([
      "Exporting…",
      false,
      "true",
    ]);
    fireEvent.click(main);
    expect(actions.onExport).toHaveBeenCalledTimes(1);

    const split = screen.getByRole("button", { name: "More export options" });
    fireEvent.click(split);
    expect([split.className, split.getAttribute("aria-expanded")]).toEqual(["publish-split-button active", "true"]);
    expect(all(".publish-split-menu-item")).toEqual([
      "Only the entity glossary",
      "Only the revised chapters",
      "EPUB + print PDFtwo files",
      "Save as preset…",
    ]);
    let menuAtCall: boolean | null = null;
    actions.onExportReviewed.mockImplementation(
      () => (menuAtCall = document.querySelector(".publish-split-menu") !== null),
    );
    fireEvent.click(screen.getByText("Only the revised chapters"));
    expect([actions.onExportReviewed.mock.calls.length, menuAtCall]).toEqual([1, false]);

    fireEvent.click(split);
    fireEvent.click(q(".publish-menu-scrim"));
    expect(q(".publish-split-menu")).toBeNull();
    expect(Object.values(actions).map((a) => a.mock.calls.length)).toEqual([1, 0, 1, 0]);

    fireEvent.click(split);
    fireEvent.click(screen.getByText("Save as preset…"));
    expect(publishUiStore.getState().presetDraft).toBe("");
  });
});

describe("the publish page", () => {
  it("renders nothing without a world", () => {
    const { container } = render(<PublishPage {...pageProps()} />);
    expect(container.innerHTML).toBe("");
  });

  it("stores nothing until the first change, then the whole default record with it", () => {
    open(buildWorld({ chapters: [{ id: "c1", content: docOf([wordsOf(5)]) }] }));
    render(<PublishPage {...pageProps()} />);
    expect(openWorld().publish).toBeUndefined();
    expect(kestrelStore.getState().isDirty).toBe(false);
    expect(q(".publish-export-button").textContent).toBe("Exportar EPUB");
    expect(q(".publish-footer-summary").textContent).toBe("1 capítulo · 5 palavras · ~320 kB");
  });

  it("follows the section and the language without touching the settings", () => {
    open(buildWorld());
    render(<PublishPage {...pageProps()} />);
    expect([q(".publish-center-header h1").textContent, q(".publish-center-header p").textContent]).toEqual([
      "Metadados",
      "como o livro se identifica em leitores e lojas",
    ]);
    act(() => publishUiStore.getState().setSection("format"));
    act(() => i18nStore.getState().setLocale("en"));
    expect([q(".publish-center-header h1").textContent, q(".publish-center-header p").textContent]).toEqual([
      "Format",
      "choose where the file is going — the options follow the format",
    ]);
    expect(q(".publish-export-button").textContent).toBe("Export EPUB");
    expect(openWorld().publish).toBeUndefined();
  });

  it("merges a nested change over the settings, keeping every other field, the presets included", () => {
    const preset = { id: "p1", name: "Print", settings: settingsWith({ format: "pdf" }) };
    const stored = settingsWith({
      format: "docx",
      presets: [preset],
      activePresetId: "p1",
      excludedChapterIds: ["c9"],
    });
    open(buildWorld({ publish: stored }));
    act(() => publishUiStore.getState().setSection("content"));
    render(<PublishPage {...pageProps()} />);
    fireEvent.click(screen.getByText("Folha de rosto"));
    expect(openWorld().publish).toEqual({ ...stored, frontMatter: { ...stored.frontMatter, titlePage: false } });
    expect(q(".publish-rail-hint")).toBeNull();
    cleanup();
    render(<PublishSidebar />);
    expect(q(".publish-rail-hint").textContent).toBe(
      "Excluir um capítulo aqui não o apaga do mundo — ele só não entra nesta exportação.",
    );
    act(() => publishUiStore.getState().setSection("cover"));
    expect(q(".publish-rail-hint").textContent).toContain("Uma predefinição guarda formato");
  });

  it("hands the export actions to the footer and calls them without arguments", () => {
    open(buildWorld());
    const props = pageProps();
    render(<PublishPage {...props} />);
    fireEvent.click(q(".publish-export-button"));
    fireEvent.click(q(".publish-split-button"));
    fireEvent.click(screen.getByText("EPUB + PDF de impressão"));
    expect(props.onExport).toHaveBeenCalledWith();
    expect(props.onExportEpubAndPdf).toHaveBeenCalledWith();
  });
});

describe("the publish rail", () => {
  const badges = () =>
    [...document.querySelectorAll(".publish-rail-badge")].map((b) =>
      b.classList.contains("done") ? "✓" : b.textContent,
    );

  it("shows the steps, the facts and what is missing", () => {
    i18nStore.getState().setLocale("en");
    open(buildWorld({ name: "Saga", chapters: [{ id: "c1" }, { id: "c2" }] }));
    render(<PublishSidebar />);
    expect(badges()).toEqual(["1", "2", "✓", "✓"]);
    expect(all(".publish-rail-counter")).toEqual(["2/2"]);
    expect(q(".publish-rail-status-note").textContent).toBe("Missing: language set.");
    expect(all(".publish-rail-fact")).toEqual([
      "2 chapters · 0 words",
      "2 front matter pages",
      "Glossary: 0 entities",
      "about 3 printed pages",
    ]);
    expect(q(".publish-rail-hint").textContent).toBe(
      "Metadata applies to every format. EPUB requires a title, a language and an identifier.",
    );
    expect(screen.getByRole("navigation", { name: "Prepare publication" })).toBeTruthy();

    fireEvent.click(screen.getByText("Content"));
    expect(publishUiStore.getState().section).toBe("content");
    expect(q(".publish-rail-item.active").getAttribute("aria-current")).toBe("step");
    expect(q(".publish-rail-hint").textContent).toContain("Excluding a chapter here");
  });

  it.each([
    ["pt", "pdf", [], "Falta: idioma definido, pelo menos um capítulo incluído."],
    ["en", "docx", ["c1", "c2"], "Missing: language set, at least one chapter included. 2 chapters excluded."],
    ["pt", "markdown", ["c2"], "Nada pendente. 1 capítulo excluído."],
  ] as const)("in %s with %s and exclusions %j", (lang, format, excluded, note) => {
    i18nStore.getState().setLocale(lang);
    const hasChapters = excluded.length > 0;
    open(
      buildWorld({
        metadata: format === "markdown" ? { language: "pt-BR" } : {},
        chapters: hasChapters ? [{ id: "c1" }, { id: "c2" }] : [],
        publish: settingsWith({ format, excludedChapterIds: [...excluded] }),
      }),
    );
    render(<PublishSidebar />);
    expect(badges()[3]).toBe("4");
    expect(q(".publish-rail-status-note").textContent).toBe(note);
    if (!hasChapters) expect(all(".publish-rail-counter")).toEqual(["0/0"]);
  });

  it("saves a preset under the trimmed name, ignores a blank one and applies a preset whole", () => {
    i18nStore.getState().setLocale("en");
    open(buildWorld({ chapters: [{ id: "c1" }, { id: "c2" }] }));
    render(<PublishSidebar />);
    fireEvent.click(screen.getByText("+ Save current…"));
    const input = () => screen.getByPlaceholderText("Preset name") as HTMLInputElement;
    expect(document.activeElement).toBe(input());
    fireEvent.change(input(), { target: { value: "   " } });
    fireEvent.keyDown(input(), { key: "Enter" });
    expect([openWorld().publish, input().value]).toEqual([undefined, "   "]);
    fireEvent.change(input(), { target: { value: "  Print  " } });
    fireEvent.keyDown(input(), { key: "Enter" });
    const saved = openWorld().publish!;
    expect(saved.presets!.map((p) => p.name)).toEqual(["Print"]);
    expect(saved.activePresetId).toBe(saved.presets![0].id);
    expect(Object.keys(saved.presets![0].settings)).not.toContain("presets");
    expect(publishUiStore.getState().presetDraft).toBeNull();
    expect(q(".publish-preset.active").textContent).toBe("Print");

    act(() => kestrelStore.getState().setPublishSettings({ ...saved, format: "pdf", excludedChapterIds: ["c1"] }));
    expect(q(".publish-preset.active").textContent).toBe("Print");
    fireEvent.click(screen.getByText("Print"));
    const applied = openWorld().publish!;
    expect([applied.format, applied.excludedChapterIds, applied.presets, applied.activePresetId]).toEqual([
      "epub",
      [],
      saved.presets,
      saved.presets![0].id,
    ]);
  });

  it("closes the name input on Escape and on blur without saving, and opens it from the store with its text", () => {
    open(buildWorld());
    act(() => publishUiStore.getState().setPresetDraft("Rascunho"));
    render(<PublishSidebar />);
    const input = screen.getByPlaceholderText("Nome da predefinição") as HTMLInputElement;
    expect([input.value, document.activeElement]).toEqual(["Rascunho", input]);
    fireEvent.keyDown(input, { key: "Escape" });
    expect(publishUiStore.getState().presetDraft).toBeNull();
    fireEvent.click(screen.getByText("+ Salvar atual…"));
    fireEvent.blur(screen.getByPlaceholderText("Nome da predefinição"));
    expect([publishUiStore.getState().presetDraft, openWorld().publish]).toEqual([null, undefined]);
  });
});
