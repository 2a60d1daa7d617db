import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeHost } from "../host/fake";
import { freshPage, settle } from "../testing/page";
import { exportsAnswering, type ExportAnswers } from "../testing/publish";
import { currentAnnouncement } from "../ui/announcer";
import type { BookExports } from "./bookExports";
import { createExportCommands } from "./exportCommands";
import { publishUiStore } from "./workspace/publishUiStore";

let host: FakeHost;

beforeEach(() => {
  host = freshPage();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

/** Commands over the given exports, recording the busy flags and what the shell is told. */
function commandsOver(exports: BookExports) {
  const flags: boolean[] = [];
  const told: string[] = [];
  const commands = createExportCommands({
    setExporting: (flag) => flags.push(flag),
    exports: () => exports,
    written: () => told.push("written"),
    epubWritten: () => told.push("epub"),
  });
  return { commands, flags, told };
}

describe("export commands", () => {
  it.each([
    ["an EPUB", { exportBook: "epub" }, "onExport", ["epub", "written"], []],
    ["a PDF", { exportBook: "pdf" }, "onExport", ["written"], []],
    ["a cancelled export", { exportBook: null }, "onExport", [], []],
    ["a glossary in EPUB", { exportGlossaryOnly: "epub" }, "onExportGlossary", ["written"], []],
    ["a reviewed-only EPUB", { exportReviewedOnly: "epub" }, "onExportReviewed", ["written"], []],
    [
      "no reviewed chapter",
      { exportReviewedOnly: "none" },
      "onExportReviewed",
      [],
      ["Nenhum capítulo foi marcado como revisado ainda."],
    ],
    ["EPUB and PDF", { exportEpubAndPdf: ["epub", "pdf"] }, "onExportEpubAndPdf", ["epub", "written"], []],
    [
      "EPUB with the PDF dialog cancelled",
      { exportEpubAndPdf: ["epub"] },
      "onExportEpubAndPdf",
      ["epub", "written"],
      ["O EPUB foi salvo. O PDF não — a escolha do arquivo foi cancelada."],
    ],
    ["the EPUB dialog cancelled", { exportEpubAndPdf: [] }, "onExportEpubAndPdf", [], []],
  ] as const)("%s: what the shell is told, and the notices", async (_name, answers, handler, told, notices) => {
    const run = commandsOver(exportsAnswering(answers as ExportAnswers));
    await run.commands[handler]();
    expect(run.told).toEqual(told);
    expect(host.messages).toEqual(notices.map((text) => ({ text, options: { title: "Preparar publicação" } })));
    expect(run.flags).toEqual([true, false]);
  });

  it("a failure after the EPUB was written tells the shell nothing and shows the export error", async () => {
    const { commands, flags, told } = commandsOver(exportsAnswering({ exportEpubAndPdf: new Error("pdf broke") }));
    await commands.onExportEpubAndPdf();
    expect(host.messages).toEqual([
      { text: "Não foi possível exportar: Error: pdf broke", options: { title: "Erro", kind: "error" } },
    ]);
    expect([told, flags]).toEqual([[], [true, false]]);
  });

  it("an export that wrote a book names its file in the footer and the live region; a failure says so there and clears the note", async () => {
    let files: string[] = [];
    const exports = {
      exportBook: async () => {
        files = ["/home/user/Livros/Saga - 2026.epub"];
        return "epub";
      },
      exportEpubAndPdf: async () => {
        files = ["/home/user/Saga.epub"];
        throw new Error("pdf broke");
      },
      takeWrittenFiles: async () => files.splice(0),
    } as unknown as BookExports;
    const { commands } = commandsOver(exports);
    const started = commands.onExport();
    expect(currentAnnouncement()).toBe("Exportando…");
    await started;
    expect(publishUiStore.getState().exportNote).toBe("Livro gravado em Saga - 2026.epub.");
    expect(currentAnnouncement()).toBe("Livro gravado em Saga - 2026.epub.");

    await commands.onExportEpubAndPdf();
    expect(publishUiStore.getState().exportNote).toBeNull();
    expect(currentAnnouncement()).toBe("Não foi possível exportar: Error: pdf broke");
    expect(host.messages).toEqual([
      { text: "Não foi possível exportar: Error: pdf broke", options: { title: "Erro", kind: "error" } },
    ]);

    // A cancelled export says nothing new.
    await commandsOver(exportsAnswering({ exportBook: null })).commands.onExport();
    expect(publishUiStore.getState().exportNote).toBeNull();
  });

  it("overlapping exports keep the workspace busy until the last has ended, whichever ends first", async () => {
    for (const order of [
      [0, 1],
      [1, 0],
    ]) {
      const ends: Array<(format: "epub" | "pdf") => void> = [];
      const pending = () => new Promise<"epub" | "pdf">((resolve) => ends.push(resolve));
      const exports = {
        exportBook: pending,
        exportGlossaryOnly: pending,
        takeWrittenFiles: async () => [],
      } as unknown as BookExports;
      const { commands, flags } = commandsOver(exports);
      const first = commands.onExport();
      const second = commands.onExportGlossary();
      await settle();
      expect(flags).toEqual([true]);
      ends[order[0]]("epub");
      await (order[0] === 0 ? first : second);
      expect(flags).toEqual([true]);
      ends[order[1]]("pdf");
      await Promise.all([first, second]);
      expect(flags).toEqual([true, false]);
      // A later export starts busy again.
      const third = commands.onExport();
      await settle();
      ends[2]("epub");
      await third;
      expect(flags).toEqual([true, false, true, false]);
    }
  });
});
