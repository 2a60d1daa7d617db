import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeHost } from "../../host/fake";
import { HostError } from "../../host";
import {
  deleteAutosave,
  isNewerAutosave,
  readAutosave,
  replaceDiscardingChanges,
  startAutosave,
  writeAutosave,
} from "./autosave";
import { kestrelStore } from "../kestrelStore";
import type { World } from "../records";
import { doc, freshPage, openWorld, para, text } from "../../testing/page";
import { buildWorld } from "../../testing/world";
import { openWorldFile, openWorldWithPicker } from "./fileOperations";
import { serializeWorldFile } from "./worldFormat";

const appData = "/home/user/.local/share/dev.qorv.kestrelon";
const autosaveFile = `${appData}/autosave.kestrel.json`;
let host: FakeHost;
const s = () => kestrelStore.getState();

beforeEach(() => {
  host = freshPage();
  host.folders.delete(appData);
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("the recovery copy", () => {
  it("is the compact envelope, written after recording progress, without saving the world", async () => {
    s().newKestrel("Saga");
    const c = s().addChapter("Um");
    s().updateChapter(c.id, { content: doc(para(text("duas palavras"))) });
    await writeAutosave();
    expect(host.folders.has(appData)).toBe(true); // created when missing
    const written = host.fileText(autosaveFile) as string;
    expect(written.startsWith('{"schemaVersion":1,"kestrel":{"id":')).toBe(true);
    expect(written).not.toMatch(/\n|": /);
    expect(JSON.parse(written).kestrel.writingStats).toEqual({
      dailyWords: {},
      lastKnownTotal: 2,
      wordBaseline: { words: 2, lastKnownTotal: 2 },
    });
    expect(s()).toMatchObject({ isDirty: true, filePath: null });
    expect(await readAutosave()).toEqual(openWorld());
  });

  it("is not written without a world, and reads as absent when missing or without a world", async () => {
    await writeAutosave();
    expect(host.files.has(autosaveFile)).toBe(false);
    expect(await readAutosave()).toBeNull();
    host.files.set(autosaveFile, '{"schemaVersion":1}');
    expect(await readAutosave()).toBeNull();
    await deleteAutosave();
    expect(host.files.has(autosaveFile)).toBe(false);
    await deleteAutosave(); // nothing there: no error
  });

  it.each([
    ["not JSON", "{", /JSON/],
    [
      "a world without lists",
      '{"schemaVersion":1,"kestrel":{"id":"x","name":"n","createdAt":"","updatedAt":""}}',
      "kestrel.categories",
    ],
    ["a world that is a number", '{"schemaVersion":1,"kestrel":5}', "Arquivo sem um mundo válido"],
  ])("is refused when it holds %s", async (_, content, message) => {
    host.files.set(autosaveFile, content);
    await expect(readAutosave()).rejects.toThrow(message);
  });

  it("is not written when the copy was deleted while it was being made: changes the user dropped stay dropped", async () => {
    s().newKestrel("Saga");
    s().addChapter("Um");
    const writing = writeAutosave();
    await deleteAutosave(); // Don't save, or another world opened, while a tick's copy is being made
    await writing;
    expect(host.files.has(autosaveFile)).toBe(false);
    await writeAutosave(); // a later tick copies the world again
    expect(host.files.has(autosaveFile)).toBe(true);
  });

  it.each<[string, Partial<World>, Partial<World>, boolean]>([
    ["a later copy of the same world", {}, { updatedAt: "2025-01-02T00:00:00.000Z" }, true],
    ["a copy as old as the world", {}, {}, false],
    ["an older copy", { updatedAt: "2025-01-02T00:00:00.000Z" }, {}, false],
    ["a copy of another world", {}, { id: "other", updatedAt: "2025-01-02T00:00:00.000Z" }, false],
    ["a copy whose time is not a date", {}, { updatedAt: "ontem" }, false],
    ["a world whose time is not a date", { updatedAt: "ontem" }, {}, false],
  ])("isNewerAutosave: %s is %s", (_, open, copy, expected) => {
    const base = buildWorld({ updatedAt: "2025-01-01T00:00:00.000Z" });
    expect(isNewerAutosave({ ...base, ...open }, { ...base, ...copy })).toBe(expected);
  });
});

describe("the timer", () => {
  it("writes only while the world is unsaved, every interval, and logs a failed write", async () => {
    vi.useFakeTimers();
    const writes = () => [...host.files.keys()].filter((k) => k === autosaveFile).length;
    const stop = startAutosave();
    s().newKestrel("W");
    s().markSaved("/w.kestrel");
    await vi.advanceTimersByTimeAsync(30_000);
    expect(writes()).toBe(0);
    s().renameKestrel("sujo");
    await vi.advanceTimersByTimeAsync(29_999);
    expect(writes()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(JSON.parse(host.fileText(autosaveFile) as string).kestrel.name).toBe("sujo");
    s().renameKestrel("de novo");
    host.failures.set("fs.writeFile", "disk full");
    await vi.advanceTimersByTimeAsync(30_000);
    expect(console.error).toHaveBeenCalledWith(
      "Falha ao salvar automaticamente:",
      new HostError("plugin:fs|write_file", "disk full"),
    );
    await vi.advanceTimersByTimeAsync(30_000);
    expect(JSON.parse(host.fileText(autosaveFile) as string).kestrel.name).toBe("de novo");
    stop();
    s().renameKestrel("parado");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(JSON.parse(host.fileText(autosaveFile) as string).kestrel.name).toBe("de novo");
  });
});

describe("discarding unsaved changes", () => {
  async function dirtyWorldWithCopy() {
    s().newKestrel("não salvo");
    await writeAutosave();
    expect(host.files.has(autosaveFile)).toBe(true);
  }

  it("keeps the copy when the replacement does not happen (picker cancelled)", async () => {
    await dirtyWorldWithCopy();
    host.openAnswers.push(null);
    expect(await replaceDiscardingChanges(openWorldWithPicker)).toBe(false);
    expect(host.files.has(autosaveFile)).toBe(true);
    expect(openWorld().name).toBe("não salvo");
  });

  it("keeps the copy when opening the chosen file fails", async () => {
    await dirtyWorldWithCopy();
    host.openAnswers.push("/w/missing.kestrel");
    await expect(replaceDiscardingChanges(openWorldWithPicker)).rejects.toMatchObject({
      command: "plugin:fs|read_text_file",
      text: expect.stringMatching(/No such file/),
    });
    expect(host.files.has(autosaveFile)).toBe(true);
  });

  it("deletes the copy once another world has replaced the open one", async () => {
    await dirtyWorldWithCopy();
    host.files.set("/w/b.kestrel", serializeWorldFile({ ...openWorld(), id: "w2" }));
    host.openAnswers.push("/w/b.kestrel");
    expect(await replaceDiscardingChanges(openWorldWithPicker)).toBe(true);
    expect(openWorld().id).toBe("w2");
    expect(host.files.has(autosaveFile)).toBe(false);
  });

  it("does the same for a new world", async () => {
    await dirtyWorldWithCopy();
    expect(await replaceDiscardingChanges(() => (s().newKestrel("novo"), true))).toBe(true);
    expect(host.files.has(autosaveFile)).toBe(false);
  });

  it("replaces even when the copy cannot be deleted", async () => {
    await dirtyWorldWithCopy();
    host.files.set("/w/b.kestrel", serializeWorldFile({ ...openWorld(), id: "w3" }));
    host.failures.set("fs.remove", "busy");
    expect(await replaceDiscardingChanges(() => openWorldFile("/w/b.kestrel").then(() => true))).toBe(true);
    expect(openWorld().id).toBe("w3");
  });
});
