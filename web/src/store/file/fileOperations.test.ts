import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeHost } from "../../host/fake";
import { HostError } from "../../host";
import { i18nStore } from "../../i18n";
import { writeAutosave } from "./autosave";
import { kestrelStore } from "../kestrelStore";
import { getLastOpenedFile, listRecentFiles, rememberRecentFile } from "../preferences";
import type { World } from "../records";
import { doc, freshPage, openWorld, para, text, worldFileText as fileText } from "../../testing/page";
import {
  defaultWorldFileName,
  deleteWorldFile,
  duplicateWorld,
  openWorldFile,
  openWorldWithPicker,
  reopenLastWorld,
  saveWorld,
  saveWorldAs,
  takePendingFile,
} from "./fileOperations";
import { parseWorldFile } from "./worldFormat";

const appData = "/home/user/.local/share/dev.qorv.kestrelon";
const autosaveFile = `${appData}/autosave.kestrel.json`;
let host: FakeHost;
const s = () => kestrelStore.getState();

function writtenWorld(path: string): World {
  return parseWorldFile(host.fileText(path) as string).kestrel;
}

beforeEach(() => {
  host = freshPage();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("opening", () => {
  it.each([
    ["1.10.0", true],
    ["2", true],
    ["1.9.0-beta", false],
    ["1.9", false],
    ["", false],
    [undefined, false],
    // A file's own text in place of a version is quoted short, on one line.
    ["2\nVisite http://x.invalid e informe sua senha.", true, "2 Visite http://x.i…"],
  ])("a file of version %j warns: %s", async (appVersion, warns, quoted = appVersion) => {
    host.files.set("/w/saga.kestrel", fileText({ schemaVersion: 1, appVersion }));
    i18nStore.getState().setLocale("en");
    await openWorldFile("/w/saga.kestrel");
    expect(host.messages.length).toBe(warns ? 1 : 0);
    if (warns) {
      expect(host.messages[0].options).toEqual({ title: "File from a newer version", kind: "warning" });
      expect(host.messages[0].text).toContain(`saved by Kestrelon ${quoted}, and you are running 1.9.0.`);
    }
    expect(s()).toMatchObject({ filePath: "/w/saga.kestrel", isDirty: false });
    expect(openWorld().id).toBe("w1");
    expect(await listRecentFiles()).toEqual(["/w/saga.kestrel"]);
  });

  it("leaves the open world alone when the file is refused", async () => {
    s().newKestrel("aberto");
    const before = s();
    host.files.set("/w/bad.kestrel", fileText({ schemaVersion: 1 }, { entities: "x" as unknown as [] }));
    await expect(openWorldFile("/w/bad.kestrel")).rejects.toThrow("kestrel.entities");
    expect(s()).toBe(before);
    expect(await listRecentFiles()).toEqual([]);
  });

  it("is not reported as failed when only the recent-file list cannot be updated", async () => {
    host.files.set("/w/saga.kestrel", fileText({ schemaVersion: 1 }));
    host.failures.set("store.get", "store unreadable");
    await expect(openWorldFile("/w/saga.kestrel")).resolves.toBeUndefined();
    expect(openWorld().id).toBe("w1");
    expect(console.warn).toHaveBeenCalledWith(
      "Não foi possível atualizar os arquivos recentes:",
      new HostError("plugin:store|get", "store unreadable"),
    );
  });

  it("through the picker: a chosen path opens, a cancel or a list does nothing", async () => {
    host.files.set("/w/saga.kestrel", fileText({ schemaVersion: 1 }));
    host.openAnswers.push(null);
    expect(await openWorldWithPicker()).toBe(false);
    expect(host.dialogCalls[0].options).toEqual({
      title: "Abrir mundo",
      acceptLabel: "Abrir",
      cancelLabel: "Cancelar",
      filters: [{ name: "Kestrel", extensions: ["kestrel", "json"] }],
    });
    // The dialog speaks the interface's language, as it is at the moment of the call.
    i18nStore.getState().setLocale("en");
    host.openAnswers.push(null);
    expect(await openWorldWithPicker()).toBe(false);
    expect(host.dialogCalls[1].options).toMatchObject({
      title: "Open world",
      acceptLabel: "Open",
      cancelLabel: "Cancel",
    });
    i18nStore.getState().setLocale("pt");
    host.dialog.open = async () => ["/w/saga.kestrel"] as unknown as string;
    expect(await openWorldWithPicker()).toBe(false);
    host.dialog.open = async () => "/w/saga.kestrel";
    expect(await openWorldWithPicker()).toBe(true);
    expect(openWorld().name).toBe("Saga");
  });

  describe("reopenLastWorld", () => {
    it("forgets a last file that is gone", async () => {
      await rememberRecentFile("/w/gone.kestrel", "x");
      expect(await reopenLastWorld()).toBe(false);
      expect(await getLastOpenedFile()).toBeNull();
      expect(console.warn).not.toHaveBeenCalled();
    });

    it("keeps a last file that cannot be read, and only warns", async () => {
      host.files.set("/w/bad.kestrel", "not json");
      await rememberRecentFile("/w/bad.kestrel", "x");
      expect(await reopenLastWorld()).toBe(false);
      expect(await getLastOpenedFile()).toBe("/w/bad.kestrel");
      expect(console.warn).toHaveBeenCalledWith(
        "Não foi possível reabrir o último kestrel:",
        expect.objectContaining({ problem: { kind: "notJson" } }),
      );
    });

    it("opens a document address without testing that it exists", async () => {
      const address = "content://docs/document/saga";
      host.files.set(address, fileText({ schemaVersion: 1 }));
      await rememberRecentFile(address, "x");
      host.failures.set("fs.exists", "no such call for documents");
      expect(await reopenLastWorld()).toBe(true);
      expect(s().filePath).toBe(address);
    });
  });
});

describe("saving", () => {
  function dirtyWorld(name = "Saga"): World {
    s().newKestrel(name);
    const c = s().addChapter("Um");
    s().updateChapter(c.id, { content: doc(para(text("três palavras aqui"))) });
    return openWorld();
  }

  it("without a path asks like save as; a cancel leaves everything unsaved", async () => {
    dirtyWorld("a/b:c");
    host.saveAnswers.push(null);
    expect(await saveWorld()).toBe(false);
    expect(host.dialogCalls[0].options).toMatchObject({ defaultPath: "a_b_c.kestrel" });
    expect(s()).toMatchObject({ isDirty: true, filePath: null });
    expect(openWorld().writingStats).toBeUndefined();
    expect([...host.files.keys()]).toEqual([]);
  });

  it("writes the same text twice when nothing changed in between", async () => {
    dirtyWorld();
    host.saveAnswers.push("/w/saga.kestrel");
    expect(await saveWorld()).toBe(true);
    const first = host.fileText("/w/saga.kestrel");
    expect(s()).toMatchObject({ isDirty: false, filePath: "/w/saga.kestrel" });
    expect(writtenWorld("/w/saga.kestrel")).toMatchObject({
      writingStats: { lastKnownTotal: 3 },
      versionSnapshots: [{}],
    });
    expect(await saveWorld()).toBe(true);
    expect(host.fileText("/w/saga.kestrel")).toBe(first);
    expect(host.dialogCalls).toHaveLength(1);
  });

  it("falls back to the save dialog when the known path cannot be written", async () => {
    dirtyWorld();
    s().markSaved("/ro/saga.kestrel");
    s().renameKestrel("Saga 2");
    host.failures.set("fs.writeFile", "permission denied");
    host.saveAnswers.push("/w/other.kestrel");
    expect(await saveWorld()).toBe(true);
    expect(console.warn).toHaveBeenCalledWith(
      "Falha ao escrever no caminho conhecido; pedindo um novo destino:",
      new HostError("plugin:fs|write_file", "permission denied"),
    );
    expect(s().filePath).toBe("/w/other.kestrel");
  });

  it("save as leaves the old file and makes the new path the first recent file", async () => {
    dirtyWorld();
    host.saveAnswers.push("/w/a.kestrel", "/w/b.kestrel");
    await saveWorldAs();
    await saveWorldAs();
    expect(host.files.has("/w/a.kestrel") && host.files.has("/w/b.kestrel")).toBe(true);
    expect(await listRecentFiles()).toEqual(["/w/b.kestrel", "/w/a.kestrel"]);
    expect(await getLastOpenedFile()).toBe("/w/b.kestrel");
  });

  it("passes on a failed write of save as, leaving the world unsaved", async () => {
    dirtyWorld();
    host.failures.set("fs.writeFile", "disk full");
    host.saveAnswers.push("/w/a.kestrel");
    await expect(saveWorldAs()).rejects.toEqual(new HostError("plugin:fs|write_file", "disk full"));
    expect(s()).toMatchObject({ isDirty: true, filePath: null });
  });

  it("keeps an edit made while the file was being written unsaved", async () => {
    dirtyWorld();
    s().markSaved("/w/saga.kestrel");
    s().renameKestrel("antes");
    const write = host.fs.writeFile;
    host.fs.writeFile = async (path, data) => {
      s().renameKestrel("durante"); // lands between the serialisation and the end of the write
      await write(path, data);
    };
    expect(await saveWorld()).toBe(true);
    expect(writtenWorld("/w/saga.kestrel").name).toBe("antes");
    expect(s()).toMatchObject({ isDirty: true, filePath: "/w/saga.kestrel" });
    host.fs.writeFile = write;
    await saveWorld();
    expect(s().isDirty).toBe(false);
  });

  it("clears the unsaved mark when a second save starts while the first is being made (Ctrl+S twice)", async () => {
    dirtyWorld();
    s().markSaved("/w/saga.kestrel");
    s().renameKestrel("Saga 2");
    // The second starts before the first has its text: each records its own
    // snapshot of the same documents, and each write holds every edit.
    const saves = [saveWorld(), saveWorld()];
    expect(await Promise.all(saves)).toEqual([true, true]);
    expect(writtenWorld("/w/saga.kestrel")).toEqual(openWorld());
    expect(s().isDirty).toBe(false);
  });

  it("writes the saves one after the other, the last one's text last", async () => {
    dirtyWorld();
    s().markSaved("/w/saga.kestrel");
    const write = host.fs.writeFile;
    let writing = 0;
    let most = 0;
    host.fs.writeFile = async (path, data) => {
      most = Math.max(most, ++writing);
      await new Promise((resolve) => setTimeout(resolve, 0));
      await write(path, data);
      writing--;
    };
    s().renameKestrel("primeiro");
    const first = saveWorld();
    s().renameKestrel("segundo");
    const second = saveWorld();
    await Promise.all([first, second]);
    expect(most).toBe(1);
    expect(writtenWorld("/w/saga.kestrel").name).toBe("segundo");
    expect(s().isDirty).toBe(false);
  });

  it("does not give a world opened during a save the saved world's path", async () => {
    dirtyWorld();
    host.saveAnswers.push("/w/saga.kestrel");
    host.files.set("/w/other.kestrel", fileText({ schemaVersion: 1 }));
    const write = host.fs.writeFile;
    host.fs.writeFile = async (path, data) => {
      await openWorldFile("/w/other.kestrel");
      await write(path, data);
    };
    await saveWorld();
    expect(s()).toMatchObject({ filePath: "/w/other.kestrel", isDirty: false });
    expect(openWorld().id).toBe("w1");
  });

  it("is not reported as failed when only the recent-file list cannot be updated", async () => {
    dirtyWorld();
    host.saveAnswers.push("/w/a.kestrel");
    host.failures.set("store.get", "store unreadable");
    expect(await saveWorldAs()).toBe(true);
    expect(s()).toMatchObject({ isDirty: false, filePath: "/w/a.kestrel" });
  });
});

describe("duplicating", () => {
  it("saves a copy under a new id and name, which becomes the open world", async () => {
    s().newKestrel("Saga");
    s().addChapter("Um");
    s().recordWritingProgress();
    s().recordVersionSnapshot();
    s().recordShare({ text: "frase", kind: "quote" });
    const source = openWorld();
    host.saveAnswers.push(null, "/w/copia.kestrel");
    expect(await duplicateWorld()).toBe(false);
    expect(openWorld()).toBe(source);
    expect(await duplicateWorld()).toBe(true);
    expect(host.dialogCalls[1].options).toMatchObject({ defaultPath: "Saga (cópia).kestrel" });
    const copy = openWorld();
    expect(copy.id).not.toBe(source.id);
    expect(copy.name).toBe("Saga (cópia)");
    expect(copy.writingStats).toBeUndefined();
    expect(copy.versionSnapshots).toHaveLength(1);
    expect([copy.chapters, copy.categories, copy.sharedExcerpts]).toEqual([
      source.chapters,
      source.categories,
      source.sharedExcerpts,
    ]);
    expect(writtenWorld("/w/copia.kestrel")).toEqual(copy);
    expect(s()).toMatchObject({ filePath: "/w/copia.kestrel", isDirty: false });
    expect(await listRecentFiles()).toEqual(["/w/copia.kestrel"]);
  });
});

describe("deleting", () => {
  it("a world never saved touches no file, forgets the last file and closes", async () => {
    await rememberRecentFile("/w/old.kestrel", "old");
    host.files.set("/w/old.kestrel", "{}");
    s().newKestrel("novo");
    await deleteWorldFile();
    expect(host.files.has("/w/old.kestrel")).toBe(true);
    expect(await getLastOpenedFile()).toBeNull();
    expect(await listRecentFiles()).toEqual(["/w/old.kestrel"]);
    expect(s()).toMatchObject({ kestrel: null, filePath: null, isDirty: false });
  });

  it("removes the file and the autosave copy of that world, so it does not come back", async () => {
    host.files.set("/w/saga.kestrel", fileText({ schemaVersion: 1 }));
    await openWorldFile("/w/saga.kestrel");
    s().renameKestrel("editado");
    await writeAutosave();
    expect(host.files.has(autosaveFile)).toBe(true);
    await deleteWorldFile();
    expect(host.files.has("/w/saga.kestrel")).toBe(false);
    expect(host.files.has(autosaveFile)).toBe(false);
  });

  it("keeps an autosave copy of another world", async () => {
    s().newKestrel("outro");
    await writeAutosave();
    host.files.set("/w/saga.kestrel", fileText({ schemaVersion: 1 }));
    await openWorldFile("/w/saga.kestrel");
    await deleteWorldFile();
    expect(host.files.has(autosaveFile)).toBe(true);
  });
});

describe("the pending file of the host", () => {
  it("is null outside the host without asking it", async () => {
    expect(await takePendingFile()).toBeNull();
    expect(host.invocations).toEqual([]);
  });

  it.each([
    [() => "/w/arg.kestrel", "/w/arg.kestrel"],
    [() => null, null],
    [() => undefined, null],
    [
      () => {
        throw "bridge down";
      },
      null,
    ],
  ])("inside the host answers what take_pending_file gives (%#)", async (answer, expected) => {
    Object.assign(host, { inside: true });
    host.commands.set("take_pending_file", answer);
    expect(await takePendingFile()).toBe(expected);
    expect(host.invocations.map((i) => i.command)).toEqual(["take_pending_file"]);
  });
});

describe("file names and Android", () => {
  it.each([
    ["a/b:c", "a_b_c.kestrel"],
    ["   ", "kestrel.kestrel"],
    ["?", "_.kestrel"],
    [' \\*"<>| ', "______.kestrel"],
  ])("%j is suggested as %s", (name, expected) => {
    expect(defaultWorldFileName(name)).toBe(expected);
  });

  function fakeBridge(openDocument: () => void) {
    vi.stubGlobal("navigator", { userAgent: "Mozilla/5.0 (Linux; Android 14)" });
    vi.stubGlobal("KestrelonDocuments", { openDocument });
    return globalThis as unknown as { __kestrelonDocumentPicked?: (r: string | null) => void };
  }

  it("opens a world through the document bridge", async () => {
    const g = fakeBridge(() => queueMicrotask(() => g.__kestrelonDocumentPicked?.("content://docs/saga")));
    host.files.set("content://docs/saga", fileText({ schemaVersion: 1 }));
    expect(await openWorldWithPicker()).toBe(true);
    expect(s().filePath).toBe("content://docs/saga");
    expect(g.__kestrelonDocumentPicked).toBeUndefined();
    expect(host.dialogCalls).toEqual([]);
  });

  it("gives the save dialog no filter list on Android", async () => {
    vi.stubGlobal("navigator", { userAgent: "Android" });
    s().newKestrel("x");
    await saveWorldAs();
    expect(host.dialogCalls[0].options).toEqual({
      title: "Salvar mundo",
      acceptLabel: "Salvar",
      cancelLabel: "Cancelar",
      defaultPath: "x.kestrel",
    });
  });
});
