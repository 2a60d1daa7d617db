import { beforeEach, describe, expect, it } from "vitest";
import { loadChapterHistory, loadEntityHistory } from "./history";
import { kestrelStore } from "./kestrelStore";
import { appPackage, compareVersions, isNewerVersion, parseVersion } from "./version";
import { doc, freshPage, openWorld, para, text } from "../testing/page";

beforeEach(() => void freshPage());

describe("versions", () => {
  it("are those of the page's package", () => {
    expect(appPackage.version).toBe("1.9.0");
  });

  it.each([
    ["1.10.0", "1.9.0", 1],
    ["1.9", "1.9.0", 0],
    ["1.9.0-beta", "1.9.0", 0],
    ["1.9.0+build.7", "1.9.0", 0],
    ["r2.0", "1.0", -1],
    ["2", "1.9.9", 1],
    ["1.9.0", "1.10.0", -1],
    [" 1.9.3 ", "1.9.1", 2],
  ])("compareVersions(%s, %s) is %i", (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });

  it.each([
    ["1..2", [1, 0, 2]],
    ["1.9a", [1, 9]],
    ["1. 7", [1, 7]],
    ["", [0]],
  ])("parseVersion(%j)", (text, expected) => {
    expect(parseVersion(text)).toEqual(expected);
  });

  it.each([
    [undefined, false],
    ["", false],
    ["1.9.1", true],
    ["1.9.0", false],
  ])("isNewerVersion(%j, 1.9.0) is %s", (candidate, expected) => {
    expect(isNewerVersion(candidate, "1.9.0")).toBe(expected);
  });
});

describe("content history", () => {
  it("lists each snapshot's version of a chapter or description, oldest first", async () => {
    const s = kestrelStore.getState();
    s.newKestrel("W");
    const c = s.addChapter("c");
    const e = s.addEntity(openWorld().categories[0].id, "e");
    const versions = ["um", "dois", "três"];
    for (const [i, v] of versions.entries()) {
      s.updateChapter(c.id, { content: doc(para(text(v))) });
      if (i > 0) s.updateEntity(e.id, { content: doc(para(text(`desc ${v}`))) });
      s.recordVersionSnapshot();
    }
    const w = openWorld();
    const chapter = await loadChapterHistory(w.id, c.id);
    expect(chapter.map((h) => h.content)).toEqual(versions.map((v) => doc(para(text(v)))));
    expect(chapter.map((h) => h.timestamp)).toEqual(w.versionSnapshots!.map((x) => x.timestamp));
    expect((await loadEntityHistory(w.id, e.id)).map((h) => h.content)).toEqual(["dois", "três"].map((v) => doc(para(text(`desc ${v}`)))));
    const later = s.addChapter("new");
    expect(await loadChapterHistory(w.id, later.id)).toEqual([]);
    expect(await loadChapterHistory("another world", c.id)).toEqual([]);
  });

  it("rejects the whole list when one snapshot is damaged", async () => {
    const s = kestrelStore.getState();
    s.newKestrel("W");
    const c = s.addChapter("c");
    s.recordVersionSnapshot();
    const w = openWorld();
    s.setKestrel({ ...w, versionSnapshots: [...w.versionSnapshots!, { timestamp: "t", contentHash: "0", data: "%%" }] }, null);
    await expect(loadChapterHistory(w.id, c.id)).rejects.toThrow();
  });
});
