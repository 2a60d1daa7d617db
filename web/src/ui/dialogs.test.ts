import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18nStore } from "../i18n";
import { freshPage, dismissOpenConfirm } from "../testing/page";
import {
  answerConfirm,
  askConfirm,
  confirmDialog,
  currentConfirmRequest,
  registerConfirmHost,
  showError,
} from "./dialogs";
import type { FakeHost } from "../host/fake";
import { HostError } from "../host";
import { settle } from "../testing/page";

let host: FakeHost;
let unregister: (() => void) | undefined;

beforeEach(() => {
  host = freshPage();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  dismissOpenConfirm();
  unregister?.();
  unregister = undefined;
  vi.restoreAllMocks();
});

describe("confirmDialog", () => {
  it("answers no at once while no host is mounted, and shows nothing", async () => {
    expect(await confirmDialog("Apagar?", { title: "T", kind: "warning" })).toBe(false);
    expect(currentConfirmRequest()).toBeNull();
  });

  it("hands the question to the host and resolves with its answer", async () => {
    unregister = registerConfirmHost();
    const answer = confirmDialog("Apagar?", { title: "Excluir", kind: "warning", confirmLabel: "Sim" });
    const shown = currentConfirmRequest();
    expect(shown).toMatchObject({ body: "Apagar?", title: "Excluir", kind: "warning", confirmLabel: "Sim" });
    answerConfirm(shown!, true);
    expect(await answer).toBe(true);
    expect(currentConfirmRequest()).toBeNull();
  });

  it("settles a question that a later one replaces with no, so no caller waits for ever", async () => {
    unregister = registerConfirmHost();
    const first = askConfirm("Primeira?", { title: "1" });
    const firstAsBoolean = confirmDialog("Segunda?", { title: "2" });
    const third = confirmDialog("Terceira?", { title: "3" });
    expect(await first).toBe("replaced");
    expect(await firstAsBoolean).toBe(false);
    expect(currentConfirmRequest()?.title).toBe("3");
    // A late answer aimed at a replaced question changes nothing.
    answerConfirm({ ...currentConfirmRequest()!, settle: () => {} }, true);
    answerConfirm(currentConfirmRequest()!, false);
    expect(await third).toBe(false);
  });

  it("keeps a question that must reach the user until a host mounts", async () => {
    const answer = askConfirm("Recuperar?", { title: "R", waitForHost: true });
    let done = false;
    void answer.then(() => (done = true));
    await settle();
    expect(done).toBe(false);
    expect(currentConfirmRequest()?.title).toBe("R");
    unregister = registerConfirmHost();
    answerConfirm(currentConfirmRequest()!, true);
    expect(await answer).toBe("yes");
  });
});

describe("showError", () => {
  it.each([
    ["en", "Could not save", new HostError("plugin:fs|write_file", "disk full"), "Could not save: disk full", "Error"],
    [
      "pt",
      "Não foi possível salvar",
      new TypeError("x is null"),
      "Não foi possível salvar: TypeError: x is null",
      "Erro",
    ],
    [
      "pt",
      "Não foi possível abrir o arquivo",
      new HostError("plugin:fs|read_text_file", "Permission Denial: ACTION_OPEN_DOCUMENT revoked"),
      "Não foi possível abrir o arquivo: o Android retirou o acesso a este arquivo quando o app foi fechado. Use Abrir e escolha o arquivo de novo — ele continua inteiro, e nada do que você escreveu se perdeu.",
      "Erro",
    ],
  ] as const)("in %s shows the prefix, the detail and the title", async (lang, prefix, error, text, title) => {
    i18nStore.getState().setLocale(lang);
    await showError(prefix, error);
    expect(host.messages).toEqual([{ text, options: { title, kind: "error" } }]);
    expect(console.error).toHaveBeenCalledWith(prefix, error);
  });

  it("rejects when the message box cannot be shown", async () => {
    host.dialog.message = () => Promise.reject("no dialog");
    await expect(showError("P", "e")).rejects.toBe("no dialog");
  });
});
