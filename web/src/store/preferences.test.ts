import { beforeEach, describe, expect, it } from "vitest";
import type { FakeHost } from "../host/fake";
import {
  createPreferencesHandle,
  fileDisplayName,
  forgetRecentFile,
  getLastOpenedFile,
  listRecentFiles,
  readPreference,
  recentFileName,
  removePreference,
  writePreference,
  rememberRecentFile,
} from "./preferences";
import { freshPage } from "../testing/page";

const prefsPath = "/home/user/.local/share/dev.qorv.kestrelon/preferences.json";
let host: FakeHost;
const onDisk = () => JSON.parse(host.files.get(prefsPath) as string);

beforeEach(() => {
  host = freshPage();
});

describe("recent files", () => {
  it("keeps five, newest first, with the names of those kept", async () => {
    for (const w of "ABCDEF") await rememberRecentFile(`/w/${w}.kestrel`, `Mundo ${w}`);
    const five = ["F", "E", "D", "C", "B"].map((w) => `/w/${w}.kestrel`);
    expect(await listRecentFiles()).toEqual(five);
    expect(Object.keys(onDisk().recentFileNames)).toEqual(five);
    expect(await recentFileName("/w/A.kestrel")).toBeNull();
    await rememberRecentFile("/w/B.kestrel", "Mundo B");
    expect(await listRecentFiles()).toEqual([
      "/w/B.kestrel",
      "/w/F.kestrel",
      "/w/E.kestrel",
      "/w/D.kestrel",
      "/w/C.kestrel",
    ]);
    expect(onDisk().lastOpenedFile).toBe("/w/B.kestrel");
  });

  it("falls back to the last opened file, and leaves names alone without a name", async () => {
    const store = await host.store.load("preferences.json");
    await store.set("lastOpenedFile", "X");
    await store.set("recentFileNames", { gone: "Velho" });
    expect(await listRecentFiles()).toEqual(["X"]);
    await rememberRecentFile("Y", "");
    expect(await listRecentFiles()).toEqual(["Y", "X"]);
    expect(await getLastOpenedFile()).toBe("Y");
    expect(onDisk().recentFileNames).toEqual({ gone: "Velho" });
  });

  it("forgets a path, and the last opened file only when it is that path", async () => {
    await rememberRecentFile("A", "a");
    await rememberRecentFile("B", "b");
    await forgetRecentFile("A");
    expect([await listRecentFiles(), await getLastOpenedFile()]).toEqual([["B"], "B"]);
    await forgetRecentFile("B");
    expect([await listRecentFiles(), await getLastOpenedFile()]).toEqual([[], null]);
    expect(await recentFileName("B")).toBe("b");
  });

  it("keeps a path named like an object's own members as a plain key", async () => {
    await rememberRecentFile("__proto__", "Estranho");
    expect(await recentFileName("__proto__")).toBe("Estranho");
    expect(await recentFileName("toString")).toBeNull();
  });

  it.each([
    ["C:\\Mundos\\Saga.kestrel", "Saga"],
    ["/home/u/Saga.kestrel.json", "Saga"],
    ["notes.json", "notes"],
    [".kestrel", ".kestrel"],
    ["content://provider/document/primary%3AMundos%2FSaga.kestrel", "Saga"],
    ["/w/100%.kestrel", "100%"],
    ["/w/Saga.KESTREL", "Saga.KESTREL"],
  ])("fileDisplayName(%s) is %s", (path, expected) => {
    expect(fileDisplayName(path)).toBe(expected);
  });
});

describe("preference handles", () => {
  it("share one store and save every key", async () => {
    const a = createPreferencesHandle();
    const b = createPreferencesHandle();
    await a.set("soundEnabled", false);
    expect(await b.get("soundEnabled")).toBe(false);
    await b.set("onboardingSeen", true);
    await b.save();
    expect(onDisk()).toEqual({ soundEnabled: false, onboardingSeen: true });
  });

  it("write and remove a key with a save of the file each time", async () => {
    const h = createPreferencesHandle();
    await writePreference(h, "updateCheckLastAt", 1234);
    expect(onDisk()).toEqual({ updateCheckLastAt: 1234 });
    await removePreference(h, "updateCheckLastAt");
    expect(onDisk()).toEqual({});
  });

  it("read defaults, and count values outside a key's choices as absent", async () => {
    const h = createPreferencesHandle();
    expect(await readPreference(h, "soundEnabled")).toBe(true);
    expect(await readPreference(h, "analyticsConsent")).toBeUndefined();
    expect(await readPreference(h, "analyticsCounters")).toEqual({
      chaptersCreated: 0,
      entitiesCreated: 0,
      kestrelsCreated: 0,
      epubExports: 0,
      versionRestores: 0,
      cardsShared: 0,
    });
    await h.set("locale", "fr" as "pt");
    await h.set("themePreference", "blue" as "dark");
    expect([await readPreference(h, "locale"), await readPreference(h, "themePreference")]).toEqual([
      undefined,
      "light",
    ]);
    await h.set("locale", "en");
    await h.set("themePreference", "dark");
    expect([await readPreference(h, "locale"), await readPreference(h, "themePreference")]).toEqual(["en", "dark"]);
  });

  it("keep failing once their load failed", async () => {
    const h = createPreferencesHandle();
    host.store.load = () => Promise.reject("store broken");
    await expect(h.get("locale")).rejects.toBe("store broken");
    host.store.load = () => Promise.reject("never asked again");
    await expect(h.save()).rejects.toBe("store broken");
  });
});
