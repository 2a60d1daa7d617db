import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18nStore } from "../i18n";
import { kestrelStore } from "../store/kestrelStore";
import { freshPage, openWorld, dismissOpenConfirm } from "../testing/page";
import { answerConfirm, currentConfirmRequest, registerConfirmHost } from "../ui/dialogs";
import type { FakeHost } from "../host/fake";
import { openHandedOverFile, runStartupFileSequence } from "./startup";
import { createWorldNamed } from "./chrome/StartScreen";
import { writeAutosave } from "../store/file/autosave";
import { listRecentFiles } from "../store/preferences";
import { actInside, autosaveFile, putAutosave, putPreferences, putWorldFile } from "../testing/shell";
import { settle } from "../testing/page";
import { buildWorld } from "../testing/world";

let host: FakeHost;
let unregister: (() => void) | undefined;
const s = () => kestrelStore.getState();

const last = "/docs/last.kestrel";
const handed = "/docs/handed.kestrel";

beforeEach(() => {
  host = freshPage();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  dismissOpenConfirm();
  unregister?.();
  unregister = undefined;
  vi.restoreAllMocks();
});

/** When the worlds of these tests were last saved. */
const savedAt = "2024-05-01T10:00:00.000Z";
const world = (name: string) => buildWorld({ name, updatedAt: savedAt });

/** A last opened file holding `saved`, and an autosave copy holding `copy`. */
async function lastFileAndCopy(saved = world("Saga"), copyUpdatedAt = "2024-05-01T12:00:00.000Z") {
  await putWorldFile(last, saved);
  putPreferences(host, { lastOpenedFile: last });
  const copy = { ...saved, name: "Saga (mais nova)", updatedAt: copyUpdatedAt };
  putAutosave(host, copy);
  return { saved, copy };
}

describe("the start-up file sequence", () => {
  it("opens the handed-over file and stops there: no reopening, the copy left alone", async () => {
    const w = world("Entregue");
    await putWorldFile(handed, w);
    await lastFileAndCopy();
    actInside(host, handed);
    await runStartupFileSequence();
    expect(s()).toMatchObject({ filePath: handed, isDirty: false });
    expect(openWorld().id).toBe(w.id);
    expect(host.files.has(autosaveFile)).toBe(true);
    expect(currentConfirmRequest()).toBeNull();
  });

  it("shows a handed-over file that cannot be opened, then reopens the last file", async () => {
    host.files.set(handed, "not json");
    const { saved } = await lastFileAndCopy(world("Saga"), savedAt);
    actInside(host, handed);
    await runStartupFileSequence();
    expect(host.messages).toHaveLength(1);
    expect(host.messages[0].text).toBe(
      "Não foi possível abrir o arquivo: o arquivo está danificado ou não é um mundo do Kestrelon: o texto dele não está no formato em que os mundos são salvos.",
    );
    expect(host.messages[0].options).toEqual({ title: "Erro", kind: "error" });
    expect(openWorld().id).toBe(saved.id);
    expect(s().filePath).toBe(last);
  });

  it("waits for the interface's language before its first message box: an English one for a user who reads English", async () => {
    host.files.set(handed, "not json");
    actInside(host, handed);
    i18nStore.setState({ chosen: false });
    const run = runStartupFileSequence();
    await settle();
    expect(host.messages).toEqual([]);
    i18nStore.getState().setLocale("en");
    await run;
    expect(host.messages).toEqual([
      {
        text: "Could not open the file: the file is damaged or is not a Kestrelon world: its text is not in the form worlds are saved in.",
        options: { title: "Error", kind: "error" },
      },
    ]);
  });

  it("restores the copy without a question when nothing was reopened", async () => {
    const copy = world("Só na cópia");
    putAutosave(host, copy);
    putPreferences(host, { lastOpenedFile: "/docs/gone.kestrel" });
    await runStartupFileSequence();
    expect(openWorld()).toMatchObject({ id: copy.id, name: "Só na cópia" });
    expect(s()).toMatchObject({ filePath: null, isDirty: true });
    expect(currentConfirmRequest()).toBeNull();
  });

  it("brings back a new world made after a file was open, unsaved, from its copy at the next start", async () => {
    const saved = world("Saga");
    await putWorldFile(last, saved);
    putPreferences(host, { lastOpenedFile: last, recentFiles: [last] });
    await runStartupFileSequence();
    expect(openWorld().id).toBe(saved.id);
    // New world, a chapter written in it, its copy written by a tick; then the program ends.
    expect(createWorldNamed("Nova")).toBe(true);
    s().addChapter("Começo");
    await settle();
    await writeAutosave();
    s().closeKestrel();

    await runStartupFileSequence();
    expect(openWorld()).toMatchObject({ name: "Nova", chapters: [expect.objectContaining({ title: "Começo" })] });
    expect(s()).toMatchObject({ filePath: null, isDirty: true });
    expect(await listRecentFiles()).toEqual([last]);
  });

  it("reopens the file open before a new world that ended before its first copy, not an older copy of that file", async () => {
    const { saved } = await lastFileAndCopy(world("Saga"), savedAt); // a copy written before the last save
    await runStartupFileSequence();
    expect(createWorldNamed("Nova")).toBe(true);
    s().closeKestrel(); // the program ends within the new world's first 30 seconds

    await runStartupFileSequence();
    expect(openWorld().id).toBe(saved.id);
    expect(s()).toMatchObject({ filePath: last, isDirty: false });
  });

  it.each([
    ["the same time", savedAt],
    ["an earlier time", "2024-04-30T10:00:00.000Z"],
  ])("asks nothing when the copy of the reopened world has %s, and keeps the copy", async (_, at) => {
    await lastFileAndCopy(world("Saga"), at);
    unregister = registerConfirmHost();
    await runStartupFileSequence();
    expect(currentConfirmRequest()).toBeNull();
    expect(s()).toMatchObject({ filePath: last, isDirty: false });
    expect(host.files.has(autosaveFile)).toBe(true);
  });

  it("asks about a newer copy of the reopened world; yes restores it under the file's path", async () => {
    const { copy } = await lastFileAndCopy();
    unregister = registerConfirmHost();
    const done = runStartupFileSequence();
    await vi.waitFor(() => expect(currentConfirmRequest()).not.toBeNull());
    expect(currentConfirmRequest()).toMatchObject({
      title: "Recuperar alterações não salvas",
      body: expect.stringMatching(/^Encontramos alterações mais recentes/),
      kind: "warning",
    });
    answerConfirm(currentConfirmRequest()!, true);
    await done;
    expect(openWorld().name).toBe(copy.name);
    expect(s()).toMatchObject({ filePath: last, isDirty: true });
  });

  it("waits for the question to be shown instead of answering no, and deletes the copy only on no", async () => {
    const { saved } = await lastFileAndCopy();
    let finished = false;
    const done = runStartupFileSequence().then(() => (finished = true));
    await vi.waitFor(() => expect(currentConfirmRequest()).not.toBeNull());
    await settle();
    // No host yet (the consent screen shows): nothing answered, nothing deleted.
    expect(finished).toBe(false);
    expect(host.files.has(autosaveFile)).toBe(true);
    unregister = registerConfirmHost();
    answerConfirm(currentConfirmRequest()!, false);
    await done;
    expect(host.files.has(autosaveFile)).toBe(false);
    expect(openWorld().name).toBe(saved.name);
    expect(s().isDirty).toBe(false);
  });

  it("keeps the copy when the recovery question is replaced by a later question", async () => {
    await lastFileAndCopy();
    unregister = registerConfirmHost();
    const recovery = runStartupFileSequence();
    await vi.waitFor(() => expect(currentConfirmRequest()).not.toBeNull());
    const other = world("Outro");
    await putWorldFile(handed, other);
    s().renameKestrel("Editado"); // unsaved changes: the hand-over asks, in place of the recovery question
    const handOver = openHandedOverFile(handed);
    await recovery;
    expect(host.files.has(autosaveFile)).toBe(true);
    expect(currentConfirmRequest()?.title).toBe("Alterações não salvas");
    answerConfirm(currentConfirmRequest()!, false);
    await handOver;
    expect(openWorld().name).toBe("Editado");
    expect(host.files.has(autosaveFile)).toBe(true);
  });

  it("does not put the copy over another world opened while the question waited", async () => {
    const { saved } = await lastFileAndCopy();
    unregister = registerConfirmHost();
    const recovery = runStartupFileSequence();
    await vi.waitFor(() => expect(currentConfirmRequest()).not.toBeNull());
    const other = world("Outro");
    await putWorldFile(handed, other);
    await openHandedOverFile(handed); // nothing unsaved: opened without a question
    answerConfirm(currentConfirmRequest()!, true);
    await recovery;
    expect(openWorld()).toMatchObject({ id: other.id, name: "Outro" });
    expect(s()).toMatchObject({ filePath: handed, isDirty: false });
    expect(JSON.parse(host.files.get(autosaveFile) as string).kestrel.id).toBe(saved.id);
  });
});

describe("a world file handed over by a second launch", () => {
  it("opens at once when nothing is unsaved", async () => {
    await putWorldFile(handed, world("Entregue"));
    s().newKestrel("Limpo");
    s().markSaved("/docs/limpo.kestrel");
    putAutosave(host, openWorld());
    await openHandedOverFile(handed);
    expect(s().filePath).toBe(handed);
    expect(host.files.has(autosaveFile)).toBe(true);
  });

  it("asks first when there are unsaved changes: no keeps the world, yes opens the file and drops the copy", async () => {
    await putWorldFile(handed, world("Entregue"));
    unregister = registerConfirmHost();
    s().newKestrel("Sujo");
    putAutosave(host, openWorld());
    const no = openHandedOverFile(handed);
    expect(currentConfirmRequest()).toMatchObject({ title: "Alterações não salvas", kind: "warning" });
    answerConfirm(currentConfirmRequest()!, false);
    await no;
    expect(openWorld().name).toBe("Sujo");
    expect(host.files.has(autosaveFile)).toBe(true);

    const yes = openHandedOverFile(handed);
    answerConfirm(currentConfirmRequest()!, true);
    await yes;
    expect(openWorld().name).toBe("Entregue");
    expect(host.files.has(autosaveFile)).toBe(false);
  });

  it("shows a file that cannot be opened and keeps the world and its copy", async () => {
    unregister = registerConfirmHost();
    s().newKestrel("Sujo");
    putAutosave(host, openWorld());
    const done = openHandedOverFile("/docs/missing.kestrel");
    answerConfirm(currentConfirmRequest()!, true);
    await done;
    expect(host.messages[0].text).toMatch(/^Não foi possível abrir o arquivo: failed to open file/);
    expect(openWorld().name).toBe("Sujo");
    expect(host.files.has(autosaveFile)).toBe(true);
  });
});
