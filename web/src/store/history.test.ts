import { beforeEach, describe, expect, it } from "vitest";
import { loadChapterHistory, loadEntityHistory } from "./history";
import { kestrelStore } from "./kestrelStore";
import { doc, freshPage, openWorld, para, text } from "../testing/page";

beforeEach(() => void freshPage());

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
    expect((await loadEntityHistory(w.id, e.id)).map((h) => h.content)).toEqual(
      ["dois", "três"].map((v) => doc(para(text(`desc ${v}`)))),
    );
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
    s.setKestrel(
      { ...w, versionSnapshots: [...w.versionSnapshots!, { timestamp: "t", contentHash: "0", data: "%%" }] },
      null,
    );
    await expect(loadChapterHistory(w.id, c.id)).rejects.toThrow();
  });
});
