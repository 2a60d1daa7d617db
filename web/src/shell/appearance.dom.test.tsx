// @vitest-environment jsdom
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { i18nStore } from "../i18n";
import { freshPage } from "../testing/page";
import { useLocale, useSound, useSpellChecking, useTheme } from "./appearance";
import { spellWordsDelay, useSpellWords, worldNameWords } from "./spellWords";
import { kestrelStore } from "../store/kestrelStore";
import { buildWorld } from "../testing/world";
import type { FakeHost } from "../host/fake";
import { HostError } from "../host";
import { deferred, settle } from "../testing/page";
import { prefsFile, putPreferences } from "../testing/shell";

let host: FakeHost;
const stored = () => JSON.parse((host.files.get(prefsFile) as string | undefined) ?? "{}");

beforeEach(() => {
  host = freshPage();
  document.documentElement.removeAttribute("data-theme");
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** Renders the three hooks and hands back their latest results. */
function mountHooks() {
  const latest: {
    theme?: ReturnType<typeof useTheme>;
    locale?: ReturnType<typeof useLocale>;
    sound?: ReturnType<typeof useSound>;
  } = {};
  function Probe() {
    latest.theme = useTheme();
    latest.locale = useLocale();
    latest.sound = useSound();
    return null;
  }
  render(<Probe />);
  return latest;
}

const theme = () => document.documentElement.getAttribute("data-theme");

describe("the theme", () => {
  it.each([
    [{ themePreference: "dark" }, "dark", true],
    [{}, "light", false],
    [{ themePreference: "sepia" }, "light", false],
  ])("stored as %j gives data-theme %s", async (prefs, expected, isDark) => {
    putPreferences(host, prefs);
    const hooks = mountHooks();
    expect(theme()).toBeNull(); // nothing until the preference has been read
    await act(settle);
    expect(theme()).toBe(expected);
    expect(hooks.theme?.isDark).toBe(isDark);
  });

  it("switches at once and stores the choice; a failed write only warns", async () => {
    const hooks = mountHooks();
    await act(settle);
    act(() => hooks.theme!.toggleTheme());
    expect(theme()).toBe("dark");
    await act(settle);
    expect(stored().themePreference).toBe("dark");
    host.failures.set("store.save", "read-only");
    act(() => hooks.theme!.toggleTheme());
    await act(settle);
    expect(theme()).toBe("light");
    expect(console.warn).toHaveBeenCalledWith(
      "Não foi possível salvar o tema:",
      new HostError("plugin:store|save", "read-only"),
    );
  });

  it("leaves the attribute alone when the read fails", async () => {
    host.failures.set("store.get", "broken");
    const hooks = mountHooks();
    await act(settle);
    expect(console.warn).toHaveBeenCalledWith(
      "Não foi possível carregar a preferência de tema:",
      new HostError("plugin:store|get", "broken"),
    );
    expect(theme()).toBeNull();
    expect(hooks.theme?.preference).toBe("light");
  });

  it("keeps a switch made before the first read answered, which is also what gets stored", async () => {
    putPreferences(host, { themePreference: "dark", soundEnabled: true });
    const gate = deferred<void>();
    const load = host.store.load;
    host.store.load = async (name) => {
      await gate.promise;
      return load(name);
    };
    const hooks = mountHooks();
    act(() => hooks.theme!.toggleTheme()); // light → dark on screen
    act(() => hooks.theme!.toggleTheme()); // and back to light
    act(() => hooks.sound!.toggleSound());
    gate.resolve();
    await act(settle);
    expect(theme()).toBe("light");
    expect(hooks.sound?.enabled).toBe(false);
    expect(stored()).toMatchObject({ themePreference: "light", soundEnabled: false });
  });
});

describe("the sounds", () => {
  it("are on without a stored value, follow the stored one, and store each switch", async () => {
    const first = mountHooks();
    await act(settle);
    expect(first.sound?.enabled).toBe(true);
    cleanup();
    putPreferences(host, { soundEnabled: false });
    host = freshPage({ files: Object.fromEntries(host.files) });
    const hooks = mountHooks();
    await act(settle);
    expect(hooks.sound?.enabled).toBe(false);
    act(() => hooks.sound!.toggleSound());
    await act(settle);
    expect(hooks.sound?.enabled).toBe(true);
    expect(stored().soundEnabled).toBe(true);
  });
});

describe("the language", () => {
  it.each([
    [["pt-BR"], "pt"],
    [["de-DE", "en-US"], "en"],
    [["fr-FR"], "en"],
  ])("without a stored one follows the browser's %j: %s, and stores nothing", async (languages, expected) => {
    vi.stubGlobal("navigator", { languages, language: languages[0], userAgent: "" });
    mountHooks();
    await act(settle);
    expect(i18nStore.getState().locale).toBe(expected);
    expect(stored().locale).toBeUndefined();
  });

  it("prefers the stored one, and a change switches the table at once and is stored", async () => {
    vi.stubGlobal("navigator", { languages: ["pt-BR"], language: "pt-BR", userAgent: "" });
    putPreferences(host, { locale: "en" });
    const hooks = mountHooks();
    await act(settle);
    expect(hooks.locale?.locale).toBe("en");
    act(() => hooks.locale!.changeLocale("pt"));
    expect(i18nStore.getState().t.common.cancel).toBe("Cancelar");
    await act(settle);
    expect(stored().locale).toBe("pt");
  });

  it("inside the window, hands the shell the language to check spelling in once the start-up is ready and the screen drawn, then each change", async () => {
    putPreferences(host, { locale: "en" });
    (host as { inside: boolean }).inside = true;
    i18nStore.setState({ chosen: false });
    const latest: { locale?: ReturnType<typeof useLocale> } = {};
    function Probe({ ready }: { ready: boolean }) {
      latest.locale = useLocale();
      useSpellChecking(latest.locale.locale, ready);
      return null;
    }
    const view = render(<Probe ready={false} />, { wrapper: StrictMode });
    const spell = () => host.invocations.filter((i) => i.command === "set_spell_language").map((i) => i.args);
    await act(settle);
    expect(i18nStore.getState().locale).toBe("en");
    await act(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 10))));
    expect(spell()).toEqual([]); // the language is known, the start-up is not done yet
    view.rerender(<Probe ready />);
    await vi.waitFor(() => expect(spell()).toEqual([{ language: "en" }]));
    act(() => latest.locale!.changeLocale("pt"));
    await vi.waitFor(() => expect(spell()).toEqual([{ language: "en" }, { language: "pt" }]));
  });

  it("falls back to the detected one when the read fails", async () => {
    vi.stubGlobal("navigator", { languages: ["en-GB"], language: "en-GB", userAgent: "" });
    putPreferences(host, { locale: "pt" });
    host.store.load = () => Promise.reject("broken");
    mountHooks();
    await act(settle);
    expect(i18nStore.getState().locale).toBe("en");
  });
});

describe("the names the spell checker takes as written", () => {
  it("are the words of the entries' names and aliases, the categories and the tags, apostrophes within kept and cut", () => {
    const world = buildWorld({
      categories: ["Facção"],
      entities: [{ name: "Kael d’Ember-hold", aliases: ["o Ferreiro", "  "] }, { name: "Ana 2" }],
      tags: ["anti-herói"],
    });
    expect(worldNameWords(world)).toEqual(
      ["2", "Ana", "Ember", "Facção", "Ferreiro", "Kael", "anti", "d", "d’Ember", "herói", "hold", "o"].sort(),
    );
    expect(worldNameWords(null)).toEqual([]);
  });

  it("inside the window, go to the shell once the names have rested after the world opens or they change, not at every edit", async () => {
    vi.useFakeTimers();
    try {
      (host as { inside: boolean }).inside = true;
      const words = () => host.invocations.filter((i) => i.command === "set_spell_words").map((i) => i.args.words);
      function Probe() {
        useSpellWords();
        return null;
      }
      render(<Probe />, { wrapper: StrictMode });
      const s = () => kestrelStore.getState();
      const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
      act(() => s().setKestrel(buildWorld({ categories: ["Lugar"], entities: ["Emberhold"], chapters: ["Um"] }), null));
      await wait(spellWordsDelay);
      expect(words()).toEqual([["Emberhold", "Lugar"]]);
      act(() => s().updateChapter("c-Um", { title: "Dois" }));
      await wait(spellWordsDelay);
      expect(words()).toEqual([["Emberhold", "Lugar"]]);
      act(() => s().updateEntity("e-Emberhold", { name: "Kael" }));
      await wait(spellWordsDelay - 1);
      expect(words()).toEqual([["Emberhold", "Lugar"]]);
      await wait(1);
      expect(words()).toEqual([
        ["Emberhold", "Lugar"],
        ["Kael", "Lugar"],
      ]);
      act(() => s().closeKestrel());
      await wait(spellWordsDelay);
      expect(words()).toEqual([["Emberhold", "Lugar"], ["Kael", "Lugar"], []]);
    } finally {
      vi.useRealTimers();
    }
  });
});
