// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18nStore } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { createPreferencesHandle } from "../../store/preferences";
import { freshPage, openWorld } from "../../testing/page";
import type { FakeHost } from "../../host/fake";
import { putPreferences, putWorldFile } from "../../testing/shell";
import { buildWorld } from "../../testing/world";
import { settle } from "../../testing/page";
import { readUsageCounters } from "../usage";
import { StartScreen } from "./StartScreen";

let host: FakeHost;
beforeEach(() => {
  host = freshPage();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function mount() {
  const view = render(<StartScreen />);
  await act(settle);
  const field = view.container.querySelector(".welcome-form input") as HTMLInputElement;
  const recent = () =>
    [...view.container.querySelectorAll(".welcome-recent-item")].map((b) => [b.textContent, b.getAttribute("title")]);
  return { view, field, recent };
}

describe("creating a world", () => {
  it("creates a world under the trimmed name, unsaved and without a path, and counts it", async () => {
    const { view, field } = await mount();
    expect(field.value).toBe("Meu Kestrel");
    expect(field.placeholder).toBe("Nome do kestrel");
    fireEvent.change(field, { target: { value: "  Terra Média " } });
    fireEvent.click(screen.getByText("Novo Kestrel"));
    expect([openWorld().name, kestrelStore.getState().filePath, kestrelStore.getState().isDirty]).toEqual([
      "Terra Média",
      null,
      true,
    ]);
    expect(openWorld().categories.map((c) => c.name)).toEqual(["Personagem", "Lugar", "Objeto"]);
    await act(settle);
    expect((await readUsageCounters()).kestrelsCreated).toBe(1);
    expect(view.container.querySelector(".welcome-recent")).toBeNull();
  });

  it("a name of only spaces creates nothing and counts nothing", async () => {
    const { field } = await mount();
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.submit(field.form!);
    await act(settle);
    expect(kestrelStore.getState().kestrel).toBeNull();
    expect((await readUsageCounters()).kestrelsCreated).toBe(0);
  });

  it("the field starts in the interface language and keeps its text when the language changes", async () => {
    i18nStore.getState().setLocale("en");
    const { field } = await mount();
    expect([field.value, screen.getByRole("heading").textContent]).toEqual(["My World", "Kestrelon"]);
    act(() => i18nStore.getState().setLocale("pt"));
    expect(field.value).toBe("My World");
    expect(screen.getByText("ou abrir um kestrel existente…")).toBeTruthy();
  });
});

describe("opening a world", () => {
  it("lists the recent files newest first, named by the stored world name or the file name", async () => {
    putPreferences(host, {
      recentFiles: ["/w/Saga.kestrel.json", "/w/Notas%20soltas.kestrel", "/w/Mar.kestrel"],
      recentFileNames: { "/w/Mar.kestrel": "O Mar" },
    });
    const { recent } = await mount();
    expect(screen.getByText("Recentes").className).toBe("welcome-recent-label");
    expect(recent()).toEqual([
      ["Saga", "/w/Saga.kestrel.json"],
      ["Notas soltas", "/w/Notas%20soltas.kestrel"],
      ["O Mar", "/w/Mar.kestrel"],
    ]);
  });

  it("with no recent list the last opened file is the one entry; a failed read shows none", async () => {
    putPreferences(host, { lastOpenedFile: "/w/Ultimo.kestrel" });
    const first = await mount();
    expect(first.recent()).toEqual([["Ultimo", "/w/Ultimo.kestrel"]]);
    cleanup();
    host.failures.set("store.get", "locked");
    const second = await mount();
    expect(second.view.container.querySelector(".welcome-recent")).toBeNull();
    expect(host.messages).toEqual([]);
  });

  it("a recent world opens; a missing one is forgotten, taken off the list and reported once", async () => {
    const saga = buildWorld({ name: "Saga" });
    await putWorldFile("/w/Saga.kestrel", saga);
    putPreferences(host, { recentFiles: ["/w/Gone.kestrel", "/w/Saga.kestrel"], lastOpenedFile: "/w/Gone.kestrel" });
    const { recent } = await mount();
    fireEvent.click(screen.getByText("Gone"));
    await act(settle);
    expect(recent()).toEqual([["Saga", "/w/Saga.kestrel"]]);
    expect(host.messages).toHaveLength(1);
    expect(host.messages[0]).toMatchObject({ options: { title: "Erro", kind: "error" } });
    expect(host.messages[0].text).toMatch(
      /^Não foi possível abrir o arquivo: failed to open file at path: \/w\/Gone.kestrel/,
    );
    const prefs = createPreferencesHandle();
    expect(await prefs.get("recentFiles")).toEqual(["/w/Saga.kestrel"]);
    expect(await prefs.get("lastOpenedFile")).toBeUndefined();

    fireEvent.click(screen.getByText("Saga"));
    await act(settle);
    expect([openWorld().id, kestrelStore.getState().filePath]).toEqual([saga.id, "/w/Saga.kestrel"]);
  });

  it("Open existing opens the picked file; a cancelled picker does nothing; a bad file is reported", async () => {
    await mount();
    const open = screen.getByText("ou abrir um kestrel existente…");
    fireEvent.click(open);
    await act(settle);
    expect([kestrelStore.getState().kestrel, host.messages]).toEqual([null, []]);
    host.files.set("/w/bad.kestrel", JSON.stringify({ schemaVersion: 2, kestrel: {} }));
    host.openAnswers.push("/w/bad.kestrel");
    fireEvent.click(open);
    await act(settle);
    expect(host.messages.map((m) => m.text)).toEqual([
      "Não foi possível abrir o arquivo: o arquivo está na versão 2 do formato, que esta versão do Kestrelon não sabe ler.",
    ]);
    await putWorldFile("/w/ok.kestrel", buildWorld({ name: "Ok" }));
    host.openAnswers.push("/w/ok.kestrel");
    fireEvent.click(open);
    await act(settle);
    expect(openWorld().name).toBe("Ok");
    expect(host.dialogCalls.map((c) => c.kind)).toEqual(["open", "open", "open"]);
  });
});
