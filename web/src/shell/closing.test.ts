import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18nStore } from "../i18n";
import { kestrelStore } from "../store/kestrelStore";
import { freshPage, openWorld, dismissOpenConfirm } from "../testing/page";
import { CloseFlow, confirmDiscardChanges, deleteWorld, replaceOpenWorld, type CloseDeps } from "./closing";
import { answerConfirm, currentConfirmRequest, registerConfirmHost } from "../ui/dialogs";
import type { CloseRequest } from "../host";
import type { FakeHost } from "../host/fake";
import { autosaveFile, putAutosave } from "../testing/shell";
import { deferred, settle } from "../testing/page";

let host: FakeHost;
let unregister: () => void;
const s = () => kestrelStore.getState();

beforeEach(() => {
  host = freshPage();
  unregister = registerConfirmHost();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  dismissOpenConfirm();
  unregister();
  vi.restoreAllMocks();
});

function closeRequest() {
  let prevented = false;
  const event: CloseRequest = { preventDefault: () => (prevented = true) };
  return { event, prevented: () => prevented };
}

function flowWith(overrides: Partial<CloseDeps> = {}) {
  const calls: string[] = [];
  const deps: CloseDeps = {
    isDirty: () => true,
    save: async () => true,
    deleteAutosave: async () => void calls.push("deleteAutosave"),
    destroy: async () => void calls.push("destroy"),
    ...overrides,
  };
  return { flow: new CloseFlow(deps), calls };
}

describe("the close request", () => {
  it("closes at once without unsaved changes", () => {
    const { flow } = flowWith({ isDirty: () => false });
    const close = closeRequest();
    flow.request(close.event);
    expect(close.prevented()).toBe(false);
    expect(flow.getState().question).toBe(false);
  });

  it("is held with the question while there are unsaved changes; Cancel keeps the window", () => {
    const { flow, calls } = flowWith();
    const close = closeRequest();
    flow.request(close.event);
    expect(close.prevented()).toBe(true);
    expect(flow.getState()).toEqual({ question: true, busy: false });
    flow.cancel();
    expect(flow.getState().question).toBe(false);
    expect(calls).toEqual([]);
  });

  it("Save closes once written; a cancelled save dialog keeps the question with the buttons usable", async () => {
    const answers = [false, true];
    const { flow, calls } = flowWith({ save: async () => answers.shift()! });
    flow.request(closeRequest().event);
    await flow.save();
    expect(flow.getState()).toEqual({ question: true, busy: false });
    expect(calls).toEqual([]);
    await flow.save();
    expect(calls).toEqual(["destroy"]);
    expect(flow.getState().busy).toBe(true);
  });

  it("shows a failed save and keeps the question", async () => {
    i18nStore.getState().setLocale("en");
    const { flow, calls } = flowWith({ save: () => Promise.reject("disk full") });
    flow.request(closeRequest().event);
    await flow.save();
    expect(host.messages).toEqual([{ text: "Could not save: disk full", options: { title: "Error", kind: "error" } }]);
    expect(flow.getState()).toEqual({ question: true, busy: false });
    expect(calls).toEqual([]);
  });

  it("ignores a second Save while one runs, and stays open when cancelled during the save", async () => {
    const pending = deferred<boolean>();
    const save = vi.fn(() => pending.promise);
    const { flow, calls } = flowWith({ save });
    flow.request(closeRequest().event);
    const first = flow.save();
    expect(flow.getState().busy).toBe(true);
    await flow.save(); // Enter again while saving
    await flow.discard(); // nor can Don't save slip in
    expect(save).toHaveBeenCalledTimes(1);
    flow.cancel(); // Escape during the save
    pending.resolve(true);
    await first;
    expect(calls).toEqual([]);
    expect(flow.getState()).toEqual({ question: false, busy: false });
  });

  it("Don't save deletes the copy, then closes, even when the deletion fails", async () => {
    const { flow, calls } = flowWith();
    flow.request(closeRequest().event);
    await flow.discard();
    expect(calls).toEqual(["deleteAutosave", "destroy"]);
    const failing = flowWith({ deleteAutosave: () => Promise.reject(new Error("locked")) });
    failing.flow.request(closeRequest().event);
    await failing.flow.discard();
    expect(failing.calls).toEqual(["destroy"]);
  });

  it("with the real world store: Don't save leaves no recovery copy behind", async () => {
    s().newKestrel("Saga");
    putAutosave(host, openWorld());
    const flow = new CloseFlow();
    flow.request(closeRequest().event);
    await flow.discard();
    expect(host.files.has(autosaveFile)).toBe(false);
    expect(host.destroyed).toBe(true);
  });
});

describe("replacing the open world", () => {
  it("asks only with unsaved changes; no keeps the world and its copy", async () => {
    expect(await confirmDiscardChanges()).toBe(true);
    s().newKestrel("Saga");
    putAutosave(host, openWorld());
    const asked = replaceOpenWorld(() => true);
    expect(currentConfirmRequest()).toMatchObject({
      title: "Alterações não salvas",
      body: "Há alterações não salvas. Deseja continuar mesmo assim e perdê-las?",
      kind: "warning",
    });
    answerConfirm(currentConfirmRequest()!, false);
    expect(await asked).toBe(false);
    expect(host.files.has(autosaveFile)).toBe(true);
  });

  it("drops the copy only once the world was actually replaced", async () => {
    s().newKestrel("Saga");
    putAutosave(host, openWorld());
    const cancelled = replaceOpenWorld(() => false); // the file picker was cancelled
    answerConfirm(currentConfirmRequest()!, true);
    expect(await cancelled).toBe(false);
    expect(host.files.has(autosaveFile)).toBe(true);
    const replaced = replaceOpenWorld(() => {
      s().closeKestrel();
      return true;
    });
    answerConfirm(currentConfirmRequest()!, true);
    expect(await replaced).toBe(true);
    expect(host.files.has(autosaveFile)).toBe(false);
  });
});

describe("Delete world", () => {
  it.each([
    ["en", "Delete world", 'Deleting "Saga" removes its file from the disk and cannot be undone. Continue?'],
    ["pt", "Excluir mundo", 'Excluir "Saga" apaga o arquivo do disco e não pode ser desfeito. Continuar?'],
  ] as const)("asks in the interface's language (%s), and no touches nothing", async (lang, title, body) => {
    i18nStore.getState().setLocale(lang);
    s().newKestrel("Saga");
    s().markSaved("/docs/saga.kestrel");
    host.files.set("/docs/saga.kestrel", "{}");
    const done = deleteWorld();
    expect(currentConfirmRequest()).toMatchObject({ title, body, kind: "warning" });
    answerConfirm(currentConfirmRequest()!, false);
    await done;
    expect(host.files.has("/docs/saga.kestrel")).toBe(true);
    expect(s().kestrel).not.toBeNull();
  });

  it("removes the file and closes the world on yes; a world never saved closes touching no file", async () => {
    s().newKestrel("Saga");
    s().markSaved("/docs/saga.kestrel");
    host.files.set("/docs/saga.kestrel", "{}");
    const done = deleteWorld();
    answerConfirm(currentConfirmRequest()!, true);
    await done;
    expect(host.files.has("/docs/saga.kestrel")).toBe(false);
    expect(s().kestrel).toBeNull();

    s().newKestrel("Rascunho");
    const files = [...host.files.keys()];
    const again = deleteWorld();
    answerConfirm(currentConfirmRequest()!, true);
    await again;
    expect(s().kestrel).toBeNull();
    expect([...host.files.keys()].filter((k) => !k.endsWith("preferences.json"))).toEqual(
      files.filter((k) => !k.endsWith("preferences.json")),
    );
  });

  it("shows a file that cannot be removed and keeps the world open", async () => {
    s().newKestrel("Saga");
    s().markSaved("/docs/saga.kestrel");
    host.files.set("/docs/saga.kestrel", "{}");
    host.failures.set("fs.remove", "permission denied");
    const done = deleteWorld();
    answerConfirm(currentConfirmRequest()!, true);
    await done;
    await settle();
    expect(host.messages[0].text).toBe("Não foi possível excluir: permission denied");
    expect(s().kestrel?.name).toBe("Saga");
  });
});
