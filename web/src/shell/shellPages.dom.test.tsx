// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { i18nStore, messageTables } from "../i18n";
import { freshPage } from "../testing/page";
import { HelpPage } from "./HelpPage";
import type { FakeHost } from "../host/fake";
import { Onboarding, getOnboardingSeen, setOnboardingSeen } from "./Onboarding";
import { SettingsPage, type SettingsPageProps } from "./SettingsPage";
import { deferred, settle } from "../testing/page";
import { prefsFile, putPreferences } from "../testing/shell";
import { UpdateNotice } from "./UpdateNotice";

let host: FakeHost;
const stored = () => JSON.parse((host.files.get(prefsFile) as string | undefined) ?? "{}");
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);

beforeEach(() => {
  host = freshPage();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the tour", () => {
  const steps = messageTables.en.onboarding.steps;

  function mountTour(soundEnabled = true) {
    const props = { soundEnabled, onToggleSound: vi.fn(), onFinish: vi.fn() };
    const view = render(<Onboarding {...props} />);
    const primary = () => document.querySelector<HTMLButtonElement>(".onboarding-footer .form-button-primary")!;
    return { props, view, primary };
  }

  it("walks the twelve steps forward and back; only the first can skip, only the last finishes", () => {
    i18nStore.getState().setLocale("en");
    const { props, primary } = mountTour();
    const seen: (string | null)[][] = [];
    const look = () =>
      seen.push([
        texts(".onboarding-eyebrow")[0],
        texts(".onboarding-title")[0],
        texts(".onboarding-footer > button")[0],
        primary().textContent,
        String(document.querySelectorAll(".onboarding-dot").length),
        String([...document.querySelectorAll(".onboarding-dot")].findIndex((d) => d.classList.contains("active"))),
      ]);
    look();
    for (let i = 1; i < steps.length; i++) {
      fireEvent.click(primary());
      look();
    }
    expect(seen[0]).toEqual(["Step 1 of 12", "Writing chapters", "Skip tour", "Next", "12", "0"]);
    expect(seen[1]).toEqual(["Step 2 of 12", "Link entries with [[", "Back", "Next", "12", "1"]);
    expect(seen[11]).toEqual(["Step 12 of 12", "Sounds on save and export", "Back", "Finish", "12", "11"]);
    // The arrows are drawn, not characters of the text.
    expect(primary().querySelector("svg")).toBeNull();
    expect(document.querySelector(".onboarding-footer > button svg")).not.toBeNull();
    expect(seen.map((s) => s[1])).toEqual(steps.map((s) => s.title));
    expect(props.onFinish).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(texts(".onboarding-title")).toEqual(["Share a passage"]);
    expect(texts(".onboarding-body")).toEqual([steps[10].body]);
    fireEvent.click(primary());
    fireEvent.click(primary());
    expect(props.onFinish).toHaveBeenCalledTimes(1);
  });

  it("skips from the first step; Escape and the backdrop do nothing", () => {
    const { props } = mountTour();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(document.querySelector(".onboarding-overlay")!);
    expect(props.onFinish).not.toHaveBeenCalled();
    expect(texts(".onboarding-title")).toEqual(["Escrever capítulos"]);
    fireEvent.click(screen.getByRole("button", { name: "Pular tour" }));
    expect(props.onFinish).toHaveBeenCalledTimes(1);
  });

  it("shows the sound switch on the sound step alone, after the sound state", () => {
    const { props, view, primary } = mountTour(true);
    for (let i = 0; i < steps.length - 1; i++) {
      expect(document.querySelector(".onboarding-sound-row")).toBeNull();
      fireEvent.click(primary());
    }
    const toggle = screen.getByRole("switch", { name: "Alternar sons" });
    expect([texts(".onboarding-sound-row")[0], toggle.className]).toEqual(["Sons ativados", "theme-toggle on"]);
    fireEvent.click(toggle);
    expect(props.onToggleSound).toHaveBeenCalledTimes(1);
    view.rerender(<Onboarding {...props} soundEnabled={false} />);
    expect([texts(".onboarding-sound-row")[0], toggle.className]).toEqual(["Sons desativados", "theme-toggle"]);
    expect(texts(".onboarding-eyebrow")).toEqual(["Passo 12 de 12"]);
  });

  it("has the same twelve steps, in the same order, in both languages", () => {
    const ids = [
      "chapters",
      "mentions",
      "relations",
      "backlinks",
      "tags",
      "search",
      "history",
      "epub",
      "book",
      "overview",
      "share",
      "sound",
    ];
    expect(messageTables.pt.onboarding.steps.map((s) => s.id)).toEqual(ids);
    expect(messageTables.en.onboarding.steps.map((s) => s.id)).toEqual(ids);
    expect(messageTables.en.onboarding.steps[1].body).toContain("type [[Johnny:: and pick");
    expect(messageTables.pt.onboarding.steps[2].body).toContain('— "filho de", "governa", "alia-se a".');
  });

  it("keeps its flag in the preferences, false when absent", async () => {
    expect(await getOnboardingSeen()).toBe(false);
    await setOnboardingSeen(true);
    expect(stored()).toEqual({ onboardingSeen: true });
    expect(await getOnboardingSeen()).toBe(true);
  });
});

describe("the settings page", () => {
  function mountSettings(over: Partial<SettingsPageProps> = {}) {
    const props: SettingsPageProps = {
      locale: "en",
      onLocaleChange: vi.fn(),
      isDark: false,
      onToggleTheme: vi.fn(),
      soundEnabled: true,
      onToggleSound: vi.fn(),
      consent: false,
      onConsentChange: vi.fn(),
      ...over,
    };
    return { props, view: render(<SettingsPage {...props} />) };
  }
  const switchOf = (name: string) => screen.getByRole("switch", { name });
  const caption = (name: string) => switchOf(name).nextElementSibling as HTMLElement;

  it("shows its three cards with the values it is given, in English", async () => {
    i18nStore.getState().setLocale("en");
    mountSettings({ consent: true });
    await act(settle);
    expect(texts("h1")).toEqual(["Settings"]);
    expect(texts(".settings-card-title")).toEqual(["About", "Appearance and sound", "Privacy"]);
    expect(texts(".settings-about-version")).toEqual(["Kestrelon 1.9.0"]);
    expect(texts(".settings-toggle-row .form-label")).toEqual([
      "Tell me when an update is available: on",
      "Dark theme: off",
      "App sounds: on",
      "Share anonymous usage: on",
    ]);
    const group = screen.getByRole("group", { name: "Interface language" });
    expect(
      within(group)
        .getAllByRole("button")
        .map((b) => [b.textContent, b.className, b.getAttribute("aria-pressed")]),
    ).toEqual([
      ["Português", "settings-segment", "false"],
      ["English", "settings-segment active", "true"],
    ]);
  });

  it("hands every control's press to its owner, the active language and the consent's opposite included", () => {
    const { props } = mountSettings({ isDark: true, consent: true });
    fireEvent.click(switchOf("Tema escuro"));
    fireEvent.click(caption("Sons do app"));
    fireEvent.click(screen.getByRole("button", { name: "English" }));
    fireEvent.click(screen.getByRole("button", { name: "Português" }));
    fireEvent.click(caption("Compartilhar uso anônimo"));
    expect(props.onToggleTheme).toHaveBeenCalledTimes(1);
    expect(props.onToggleSound).toHaveBeenCalledTimes(1);
    expect(vi.mocked(props.onLocaleChange).mock.calls).toEqual([["en"], ["pt"]]);
    expect(vi.mocked(props.onConsentChange).mock.calls).toEqual([[false]]);
    expect(caption("Tema escuro").textContent).toBe("Tema escuro: ativado");
  });

  it("reads the update switch when it opens and stores each flip at once", async () => {
    putPreferences(host, { updateCheckEnabled: false });
    const { view } = mountSettings();
    const update = () => switchOf("Avisar quando houver atualização");
    expect(update().getAttribute("aria-checked")).toBe("true"); // on until read
    await act(settle);
    expect(caption("Avisar quando houver atualização").textContent).toBe(
      "Avisar quando houver atualização: desativado",
    );
    fireEvent.click(caption("Avisar quando houver atualização"));
    expect(update().getAttribute("aria-checked")).toBe("true");
    await act(settle);
    expect(stored().updateCheckEnabled).toBe(true);

    // A failed write keeps the new value on screen; the next opening reads the stored one.
    host.failures.set("store.set", "read-only");
    fireEvent.click(update());
    await act(settle);
    expect(update().getAttribute("aria-checked")).toBe("false");
    view.unmount();
    mountSettings();
    await act(settle);
    expect(update().getAttribute("aria-checked")).toBe("true");
  });

  it("a read that fails leaves the switch on; a read that answers after a flip is not shown", async () => {
    host.failures.set("store.get", "unreadable");
    mountSettings();
    await act(settle);
    expect(switchOf("Avisar quando houver atualização").getAttribute("aria-checked")).toBe("true");
    cleanup();

    host = freshPage();
    putPreferences(host, { updateCheckEnabled: true });
    const gate = deferred<void>();
    const load = host.store.load;
    host.store.load = async (name) => {
      await gate.promise;
      return load(name);
    };
    mountSettings();
    fireEvent.click(switchOf("Avisar quando houver atualização"));
    gate.resolve();
    await act(settle);
    expect(switchOf("Avisar quando houver atualização").getAttribute("aria-checked")).toBe("false");
    expect(stored().updateCheckEnabled).toBe(false);
  });
});

describe("the help page", () => {
  it("shows the tour's steps as contents and sections, and follows only its buttons", () => {
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element, options?: boolean | ScrollIntoViewOptions) {
      scrolled.push(`${this.id} ${JSON.stringify(options)}`);
    };
    i18nStore.getState().setLocale("en");
    render(<HelpPage />);
    const steps = messageTables.en.onboarding.steps;
    expect(texts(".help-toc-title")).toEqual(["Help"]);
    expect(texts(".help-toc-item")).toEqual(steps.map((s) => s.title));
    expect(
      [...document.querySelectorAll(".help-section")].map((s) => [
        s.id,
        s.querySelector("h2")?.textContent,
        s.querySelector("p")?.textContent,
      ]),
    ).toEqual(steps.map((s) => [`help-${s.id}`, s.title, s.body]));
    expect(texts(".help-toc-item.active")).toEqual(["Writing chapters"]);

    fireEvent.click(screen.getByRole("button", { name: "Sounds on save and export" }));
    expect(texts(".help-toc-item.active")).toEqual(["Sounds on save and export"]);
    expect(scrolled).toEqual(['help-sound {"behavior":"smooth","block":"start"}']);

    act(() => i18nStore.getState().setLocale("pt"));
    expect(texts(".help-toc-title")).toEqual(["Ajuda"]);
    expect(texts(".help-toc-item.active")).toEqual(["Sons ao salvar e exportar"]);
    expect(texts(".help-section h2")).toEqual(messageTables.pt.onboarding.steps.map((s) => s.title));
  });
});

describe("the update notice", () => {
  const info = { version: "1.10.0", novidadesUrl: "https://example.org/novidades" };
  const handle = { version: "1.10.0", currentVersion: "1.9.0" };

  it("without an installable update offers only the notes and dismiss", async () => {
    const onDismiss = vi.fn();
    render(<UpdateNotice update={info} installable={null} onDismiss={onDismiss} />);
    const bar = screen.getByRole("status");
    expect(bar.className).toBe("update-notice");
    expect(texts(".update-notice-text")).toEqual(["A versão 1.10.0 do Kestrelon já está disponível."]);
    expect(
      within(bar)
        .getAllByRole("button")
        .map((b) => b.className),
    ).toEqual(["update-notice-link", "update-notice-dismiss"]);
    fireEvent.click(screen.getByRole("button", { name: "Ver o que mudou" }));
    await act(settle);
    expect(host.openedUrls).toEqual(["https://example.org/novidades"]);
    const dismiss = screen.getByRole("button", { name: "Dispensar" });
    expect(dismiss.getAttribute("title")).toBe("Dispensar");
    fireEvent.click(dismiss);
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it("installs once pressed, and on failure says so and drops the install button", async () => {
    i18nStore.getState().setLocale("en");
    const install = deferred<void>();
    const calls: string[] = [];
    host.updater.downloadAndInstall = async () => {
      calls.push("install");
      await install.promise;
    };
    host.process.relaunch = async () => void calls.push("restart");
    render(<UpdateNotice update={info} installable={handle} onDismiss={() => {}} />);
    const button = screen.getByRole("button", { name: "Update now" });
    fireEvent.click(button);
    expect([button.textContent, (button as HTMLButtonElement).disabled]).toEqual(["Downloading…", true]);
    install.reject("the signature does not match the file");
    await act(settle);
    expect(calls).toEqual(["install"]);
    expect(texts(".update-notice-text")).toEqual([
      "The update didn't go through. Try again later or download it from the website.",
    ]);
    expect(document.querySelector(".update-notice-install")).toBeNull();
    host.opener.openUrl = () => Promise.reject("no handler");
    fireEvent.click(screen.getByRole("button", { name: "See what changed" }));
    await act(settle);
    expect(screen.getByRole("button", { name: "Dismiss" })).toBeTruthy();
  });
});
