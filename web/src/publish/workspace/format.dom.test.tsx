// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { i18nStore } from "../../i18n";
import { freshPage, openWorld } from "../../testing/page";
import { showPublishPage } from "../../testing/publishPage";
import type { DocNode } from "../../store/doc";
import { buildWorld } from "../../testing/world";
import { settingsWith } from "../../testing/publish";
import { interiorExcerpt, lineHeightLabel } from "./FormatSection";
import { publishUiStore } from "./publishUiStore";

const q = (selector: string) => document.querySelector(selector) as HTMLElement;
const all = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
const box = (name: string) => screen.getByRole("checkbox", { name }) as HTMLInputElement;

const paragraphs = (...texts: (string | DocNode)[]): DocNode => ({
  type: "doc",
  content: texts.map((t) => ({ type: "paragraph", content: [typeof t === "string" ? { type: "text", text: t } : t] })),
});

beforeEach(() => {
  freshPage();
  i18nStore.getState().setLocale("en");
  publishUiStore.setState({ ...publishUiStore.getInitialState(), section: "format" }, true);
});
afterEach(cleanup);

describe("the format form", () => {
  it("shows the blocks of each format and keeps hidden options stored", () => {
    showPublishPage(buildWorld());
    const labels = () => all(".publish-format-controls > .publish-field-label");
    expect(all(".publish-format-name")).toEqual(["EPUB 3", "PDF", "DOCX", "Markdown"]);
    expect(labels()).toEqual(["Interior typography", "EPUB specific"]);
    expect(all(".publish-format-controls .publish-inspector-row > span:first-child")).toEqual([
      "Body font",
      "Body size",
      "Line height",
      "Opening",
      "Separator",
    ]);
    fireEvent.click(screen.getByText("DOCX"));
    expect(openWorld().publish!.format).toBe("docx");
    expect(all(".publish-format-controls .publish-inspector-row > span:first-child")).toEqual(["Separator"]);
    expect(q(".publish-export-button").textContent).toBe("Export DOCX");
    fireEvent.click(screen.getByText("PDF"));
    expect(labels()).toEqual(["Interior typography", "PDF specific"]);
    expect(openWorld().publish!.typography).toEqual(settingsWith().typography);
  });

  it("writes the PDF options as a whole record when the settings have none", () => {
    const { pdf: _, ...noPdf } = settingsWith({ format: "pdf" });
    showPublishPage(buildWorld({ publish: noPdf }));
    expect((screen.getByDisplayValue("6×9 in") as HTMLSelectElement).value).toBe("trade");
    expect(screen.getByText("152 × 229 mm — the print-on-demand novel standard")).toBeTruthy();
    fireEvent.click(box("Number the pages"));
    expect(openWorld().publish!.pdf).toEqual({ pageSize: "trade", pageNumbers: false, runningHead: true });
  });

  it("writes the typography from the sliders and segments, with the value labels of each language", () => {
    showPublishPage(buildWorld());
    const [size, line] = [...document.querySelectorAll("input[type=range]")] as HTMLInputElement[];
    expect([size.min, size.max, size.step, line.min, line.max, line.step]).toEqual([
      "8",
      "16",
      "0.5",
      "1.1",
      "2",
      "0.05",
    ]);
    fireEvent.change(size, { target: { value: "10.5" } });
    fireEvent.change(line, { target: { value: "2" } });
    expect(all(".publish-inspector-value")).toEqual(["10.5 pt", "2.0"]);
    act(() => i18nStore.getState().setLocale("pt"));
    expect(all(".publish-inspector-value")).toEqual(["10.5 pt", "2,0"]);
    expect(all(".publish-segmented[aria-label='Separador'] .publish-segment")).toEqual(["* * *", "❧", "—"]);
    expect(q(".publish-segmented[aria-label='Separador'] .active").textContent).toBe("❧");
    fireEvent.click(screen.getByText("Versalete"));
    expect(openWorld().publish!.typography).toEqual({
      ...settingsWith().typography,
      sizePt: 10.5,
      lineHeight: 2,
      chapterOpening: "smallCaps",
    });
    expect(q(".publish-interior-body").className).toBe("publish-interior-body opening-smallCaps");
    expect([lineHeightLabel(1.15, "en-US"), lineHeightLabel(1.6, "pt-BR")]).toEqual(["1.15", "1,6"]);
  });

  it("embeds fonts only for an embeddable font, keeping the stored flag", () => {
    showPublishPage(buildWorld({ publish: settingsWith({ epub: { ...settingsWith().epub, embedFonts: true } }) }));
    expect(box("Embed the fonts in the file").checked).toBe(true);
    fireEvent.change(screen.getByDisplayValue("Lora"), { target: { value: "Georgia" } });
    const embed = screen.getByRole("checkbox", { name: /Embed the fonts/ }) as HTMLInputElement;
    expect([embed.checked, embed.disabled, q(".publish-check.disabled .publish-check-hint").textContent]).toEqual([
      false,
      true,
      "system font",
    ]);
    expect(openWorld().publish!.epub.embedFonts).toBe(true);
    expect(q(".publish-interior-page").style.fontFamily).toBe('Georgia, "Times New Roman", serif');
    fireEvent.change(screen.getByPlaceholderText("beta reader's name"), { target: { value: " Ana " } });
    expect(openWorld().publish!.epub.watermark).toBe(" Ana ");
  });

  it("previews the first published chapter's text, or the fiction note", () => {
    const world = buildWorld({
      chapters: [
        {
          id: "c1",
          title: "Prólogo",
          content: paragraphs(
            "Uma\u00a0noite",
            { type: "entityMention", attrs: { entityId: "gone", label: null } },
            "x".repeat(300),
          ),
        },
        { id: "c2", title: "", content: paragraphs("") },
      ],
    });
    expect(interiorExcerpt(world, settingsWith())).toBe(`Uma noite (deleted entity) ${"x".repeat(260 - 27)}`);
    const marked = buildWorld({
      entities: [{ id: "ana", name: "Ana" }],
      chapters: [
        {
          id: "c1",
          content: {
            type: "doc",
            content: [
              {
                type: "paragraph",
                content: [
                  { type: "text", text: "pala", marks: [{ type: "italic" }] },
                  { type: "text", text: "vra de " },
                  { type: "entityMention", attrs: { entityId: "ana", label: null } },
                  { type: "text", text: " ." },
                ],
              },
            ],
          },
        },
      ],
    });
    expect(interiorExcerpt(marked, settingsWith())).toBe("palavra de Ana.");
    showPublishPage({ ...world, publish: settingsWith({ excludedChapterIds: ["c1"] }) });
    expect([q(".publish-interior-title").textContent, q(".publish-interior-body").textContent]).toEqual([
      "(untitled)",
      "This is a work of fiction. Names, characters, places and events are products of the author's imagination.",
    ]);
    expect(q(".publish-interior-page").style.fontSize).toBe("11pt");
  });
});

it("shows a settings record without typography and EPUB options with their defaults", () => {
  const { typography: _t, epub: _e, ...partial } = settingsWith();
  showPublishPage(buildWorld({ publish: partial as never }));
  expect(all(".publish-inspector-value")).toEqual(["11 pt", "1.6"]);
  fireEvent.click(box("Let the reader change the font"));
  expect(openWorld().publish!.epub).toEqual({ ...settingsWith().epub, allowReaderFontChange: false });
});

describe("the format panel", () => {
  it("sums up the export and shows the file name the template gives", () => {
    showPublishPage(
      buildWorld({
        name: "A/B: C?",
        chapters: [{ id: "c1" }, { id: "c2" }],
        publish: settingsWith({ excludedChapterIds: ["c2"] }),
      }),
    );
    expect(
      [...document.querySelectorAll(".publish-summary > div")].map(
        (d) => `${d.children[0].textContent}=${d.children[1].textContent}`,
      ),
    ).toEqual(["Format=EPUB 3", "Chapters=1 / 2", "Words=0", "Glossary=0 entries", "Estimated size=320 kB"]);
    const name = () => q(".publish-panel-body .publish-hint.mono").textContent;
    expect(name()).toBe("A_B_ C_.epub");
    const input = screen.getByDisplayValue("{titulo}");
    fireEvent.change(input, { target: { value: "  {autor} " } });
    expect([openWorld().publish!.fileNameTemplate, name()]).toEqual(["  {autor} ", "kestrel.epub"]);
    fireEvent.change(input, { target: { value: "{title}-{versao}" } });
    fireEvent.click(screen.getByText("Markdown"));
    expect(name()).toBe("{title}-1.9.0.md");
    expect(q(".publish-panel-body .publish-hint:not(.mono)").textContent).toBe("Variables: {titulo} {versao} {data}");
  });
});
