import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18nStore } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { parseWorldFile, serializeWorldFile } from "../../store/file/worldFormat";
import { freshPage, openWorld, dismissOpenConfirm } from "../../testing/page";
import { replaceOpenWorld } from "../closing";
import { answerConfirm, currentConfirmRequest, registerConfirmHost } from "../../ui/dialogs";
import type { FakeHost } from "../../host/fake";
import { autosaveFile, putAutosave } from "../../testing/shell";
import { buildWorld } from "../../testing/world";
import { exportsAnswering, type ExportAnswers } from "../../testing/publish";
import { settle } from "../../testing/page";
import { readUsageCounters } from "../usage";
import { createProjectCommands, type ProjectCommandContext } from "./projectCommands";

const chimes = vi.hoisted(() => ({ played: [] as string[] }));
vi.mock("../sounds", () => ({
  playSaveChime: () => chimes.played.push("save"),
  playExportChime: () => chimes.played.push("export"),
}));

let host: FakeHost;
let unregister: () => void;
const s = () => kestrelStore.getState();

beforeEach(() => {
  host = freshPage();
  unregister = registerConfirmHost();
  chimes.played = [];
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  dismissOpenConfirm();
  unregister();
  vi.restoreAllMocks();
});

/** Commands over a context that records what the root was asked to do. */
function commandsWith(overrides: Partial<ProjectCommandContext> = {}) {
  const calls: string[] = [];
  const flags: boolean[] = [];
  let sound = true;
  const ctx: ProjectCommandContext = {
    soundEnabled: () => sound,
    replaceOpenWorld,
    deleteWorld: async () => void calls.push("deleteWorld"),
    openOverview: () => calls.push("overview"),
    openSearch: () => calls.push("search"),
    openHelp: () => calls.push("help"),
    openBook: () => calls.push("book:metadata"),
    openExport: () => calls.push("book:format"),
    showNewChapter: (id) => calls.push(`chapter:${id}`),
    showNewEntity: (id) => calls.push(`entity:${id}`),
    setExporting: (flag) => flags.push(flag),
    ...overrides,
  };
  return { commands: createProjectCommands(ctx), calls, flags, soundOff: () => (sound = false) };
}

/** The counters once every counting write has landed. */
async function counters() {
  await settle();
  await settle();
  return readUsageCounters();
}

describe("file commands", () => {
  it("Save of a world never saved opens the save dialog with the default name and filter; cancelled, nothing follows", async () => {
    const { commands } = commandsWith();
    s().newKestrel("Saga: Norte");
    await commands.onSave();
    expect(host.dialogCalls).toEqual([
      {
        kind: "save",
        options: {
          title: "Salvar mundo",
          acceptLabel: "Salvar",
          cancelLabel: "Cancelar",
          defaultPath: "Saga_ Norte.kestrel",
          filters: [{ name: "Kestrel", extensions: ["kestrel", "json"] }],
        },
      },
    ]);
    expect(chimes.played).toEqual([]);
    expect(host.messages).toEqual([]);
    expect(s().isDirty).toBe(true);
  });

  it("Save writes the file and chimes with sounds on; silent with sounds off", async () => {
    const { commands, soundOff } = commandsWith();
    s().newKestrel("Saga");
    host.saveAnswers.push("/books/saga.kestrel");
    await commands.onSave();
    expect(parseWorldFile(host.fileText("/books/saga.kestrel") as string).kestrel.name).toBe("Saga");
    expect([s().filePath, s().isDirty]).toEqual(["/books/saga.kestrel", false]);
    expect(chimes.played).toEqual(["save"]);

    soundOff();
    s().renameKestrel("Saga II");
    await commands.onSave(); // to the known path, no dialog
    expect(host.dialogCalls).toHaveLength(1);
    expect(parseWorldFile(host.fileText("/books/saga.kestrel") as string).kestrel.name).toBe("Saga II");
    expect(chimes.played).toEqual(["save"]);
  });

  it("Save as always asks; a failed write shows the save error in the current language", async () => {
    const { commands } = commandsWith();
    s().newKestrel("Saga");
    host.saveAnswers.push("/books/a.kestrel");
    await commands.onSave();
    i18nStore.getState().setLocale("en");
    host.saveAnswers.push("/books/b.kestrel");
    host.failures.set("fs.writeFile", "disk full");
    await commands.onSaveAs();
    expect(host.dialogCalls.map((c) => c.kind)).toEqual(["save", "save"]);
    expect(host.messages).toEqual([{ text: "Could not save: disk full", options: { title: "Error", kind: "error" } }]);
    expect(chimes.played).toEqual(["save"]);
    expect(s().filePath).toBe("/books/a.kestrel");
  });

  it("Save whose file cannot be written says why before the save dialog asks where; cancelled, the world stays unsaved", async () => {
    const { commands } = commandsWith();
    s().newKestrel("Saga");
    host.saveAnswers.push("/books/saga.kestrel");
    await commands.onSave();
    s().renameKestrel("Saga II");
    i18nStore.getState().setLocale("en");
    host.failures.set(
      "fs.writeFile",
      "failed to write file at path: /books/saga.kestrel with error: Read-only file system (os error 30)",
    );
    const shownBeforeTheDialog: number[] = [];
    const save = host.dialog.save.bind(host.dialog);
    vi.spyOn(host.dialog, "save").mockImplementation((options) => {
      shownBeforeTheDialog.push(host.messages.length);
      return save(options);
    });
    await commands.onSave();
    expect(host.messages).toEqual([
      {
        text: "Could not save: failed to write file at path: /books/saga.kestrel with error: Read-only file system (os error 30)",
        options: { title: "Error", kind: "error" },
      },
    ]);
    expect(shownBeforeTheDialog).toEqual([1]);
    expect(s()).toMatchObject({ filePath: "/books/saga.kestrel", isDirty: true });
    expect(chimes.played).toEqual(["save"]);
  });

  it("Save and Save as without a world do nothing", async () => {
    const { commands } = commandsWith();
    await commands.onSave();
    await commands.onSaveAs();
    expect([host.dialogCalls, host.messages, chimes.played]).toEqual([[], [], []]);
  });

  it("Open asks about unsaved changes first; no keeps the world and opens no dialog", async () => {
    const { commands } = commandsWith();
    s().newKestrel("Unsaved");
    const opening = commands.onOpen();
    await settle();
    const question = currentConfirmRequest();
    expect(question?.title).toBe("Alterações não salvas");
    answerConfirm(question!, false);
    await opening;
    expect(host.dialogCalls).toEqual([]);
    expect(openWorld().name).toBe("Unsaved");
  });

  it("Open with yes opens the picked file and drops the recovery copy of the discarded changes", async () => {
    const { commands } = commandsWith();
    const other = buildWorld({ name: "Other" });
    host.files.set("/books/other.kestrel", serializeWorldFile(other));
    s().newKestrel("Unsaved");
    putAutosave(host, openWorld());
    host.openAnswers.push("/books/other.kestrel");
    const opening = commands.onOpen();
    await settle();
    answerConfirm(currentConfirmRequest()!, true);
    await opening;
    expect([openWorld().id, s().filePath, s().isDirty]).toEqual([other.id, "/books/other.kestrel", false]);
    expect(host.files.has(autosaveFile)).toBe(false);
  });

  it("Open of a file that is not a world shows the open error", async () => {
    const { commands } = commandsWith();
    host.files.set("/books/bad.kestrel", "not json");
    host.openAnswers.push("/books/bad.kestrel");
    await commands.onOpen();
    expect(host.messages).toHaveLength(1);
    expect(host.messages[0].text).toBe(
      "Não foi possível abrir o arquivo: o arquivo está danificado ou não é um mundo do Kestrelon: o texto dele não está no formato em que os mundos são salvos.",
    );
    expect(s().kestrel).toBeNull();
  });

  it("New world with unsaved changes: no keeps everything; yes closes the world and drops its recovery copy; nothing is counted", async () => {
    const { commands } = commandsWith();
    s().newKestrel("Draft");
    putAutosave(host, openWorld());
    let asking = commands.onNew();
    await settle();
    answerConfirm(currentConfirmRequest()!, false);
    await asking;
    expect(openWorld().name).toBe("Draft");
    expect(host.files.has(autosaveFile)).toBe(true);

    asking = commands.onNew();
    await settle();
    answerConfirm(currentConfirmRequest()!, true);
    await asking;
    expect(s().kestrel).toBeNull();
    expect(host.files.has(autosaveFile)).toBe(false);
    expect((await counters()).kestrelsCreated).toBe(0);
  });

  it("Duplicate counts a world only when the copy was written, and never chimes", async () => {
    const { commands } = commandsWith();
    s().newKestrel("Saga");
    await commands.onDuplicate(); // dialog cancelled
    expect((await counters()).kestrelsCreated).toBe(0);
    host.saveAnswers.push("/books/copy.kestrel");
    await commands.onDuplicate();
    expect(openWorld().name).toBe("Saga (cópia)");
    expect((await counters()).kestrelsCreated).toBe(1);
    host.saveAnswers.push("/books/copy2.kestrel");
    host.failures.set("fs.writeFile", "read-only");
    await commands.onDuplicate();
    expect(host.messages.map((m) => m.text)).toEqual(["Não foi possível duplicar: read-only"]);
    expect((await counters()).kestrelsCreated).toBe(1);
    expect(chimes.played).toEqual([]);
  });

  it("the openers and Delete world go to the root", async () => {
    const { commands, calls } = commandsWith();
    commands.onExportEpub();
    commands.onOpenBook();
    commands.onOpenHelp();
    commands.onOpenSearch();
    commands.onOpenOverview();
    await commands.onDelete();
    expect(calls).toEqual(["book:format", "book:metadata", "help", "search", "overview", "deleteWorld"]);
  });
});

describe("New chapter and New entry", () => {
  it("add records named in the current language, count them and show them", async () => {
    const { commands, calls } = commandsWith();
    s().newKestrel("Saga");
    commands.onAddChapter();
    i18nStore.getState().setLocale("en");
    commands.onAddChapter();
    const category = openWorld().categories[1];
    commands.onAddEntity(category.id);
    const w = openWorld();
    expect(w.chapters.map((c) => [c.title, c.order])).toEqual([
      ["Novo Capítulo", 0],
      ["New Chapter", 1],
    ]);
    expect(w.entities.map((e) => [e.name, e.categoryId])).toEqual([["New Entry", category.id]]);
    expect(calls).toEqual([`chapter:${w.chapters[0].id}`, `chapter:${w.chapters[1].id}`, `entity:${w.entities[0].id}`]);
    const c = await counters();
    expect([c.chaptersCreated, c.entitiesCreated]).toEqual([2, 1]);
  });

  it("do nothing and count nothing without an open world", async () => {
    const { commands, calls } = commandsWith();
    commands.onAddChapter();
    commands.onAddEntity("any");
    expect(calls).toEqual([]);
    const c = await counters();
    expect([c.chaptersCreated, c.entitiesCreated]).toEqual([0, 0]);
  });
});

// What the export commands do is tested in publish/exportCommands.test.ts; here, what the shell adds.
describe("export handlers", () => {
  it.each([
    ["an EPUB", { exportBook: "epub" }, "onExport", 1, ["export"]],
    ["a PDF", { exportBook: "pdf" }, "onExport", 0, ["export"]],
    ["a cancelled export", { exportBook: null }, "onExport", 0, []],
    ["a glossary in EPUB", { exportGlossaryOnly: "epub" }, "onExportGlossary", 0, ["export"]],
    ["no reviewed chapter", { exportReviewedOnly: "none" }, "onExportReviewed", 0, []],
    ["EPUB with the PDF dialog cancelled", { exportEpubAndPdf: ["epub"] }, "onExportEpubAndPdf", 1, ["export"]],
    ["a failure after the EPUB was written", { exportEpubAndPdf: new Error("pdf broke") }, "onExportEpubAndPdf", 0, []],
  ] as const)("%s: counts and chimes", async (_name, answers, handler, epubs, played) => {
    const { commands, flags } = commandsWith({ exports: exportsAnswering(answers as ExportAnswers) });
    await commands[handler]();
    expect((await counters()).epubExports).toBe(epubs);
    expect(chimes.played).toEqual(played);
    expect(flags).toEqual([true, false]);
  });

  it("chime only with sounds on", async () => {
    const { commands, soundOff } = commandsWith({ exports: exportsAnswering({ exportBook: "epub" }) });
    soundOff();
    await commands.onExport();
    expect([chimes.played, (await counters()).epubExports]).toEqual([[], 1]);
  });

  it("reach the book builders' export actions", async () => {
    i18nStore.getState().setLocale("en");
    const { commands, flags } = commandsWith();
    s().newKestrel("Saga");
    host.saveAnswers.push(null, null, null);
    for (const handler of ["onExport", "onExportGlossary", "onExportReviewed", "onExportEpubAndPdf"] as const) {
      await commands[handler]();
    }
    expect(host.dialogCalls.map((d) => d.options.defaultPath)).toEqual([
      "Saga.epub",
      "Saga-glossary.epub",
      "Saga.epub",
    ]);
    expect(host.messages).toEqual([
      { text: "No chapter has been marked as reviewed yet.", options: { title: "Prepare publication" } },
    ]);
    expect(s().kestrel?.metadata?.identifier).toMatch(/^[0-9a-f-]{36}$/);
    expect(flags).toEqual([true, false, true, false, true, false, true, false]);
  });
});
