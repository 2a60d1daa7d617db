import { gzip } from "pako";
import { beforeEach, describe, expect, it } from "vitest";
import { kestrelStore } from "./kestrelStore";
import {
  addSharedExcerpt,
  addVersionSnapshot,
  buildSnapshotPayload,
  contentHash,
  decodeSnapshot,
  encodeSnapshot,
  snapshotPayloadText,
  sortedSharedExcerpts,
  type SnapshotPayload,
} from "./snapshots";
import { doc, freshPage, openWorld, para, text } from "../testing/page";
import type { SharedExcerpt, VersionSnapshot, World } from "./records";

beforeEach(() => void freshPage());

describe("content hash", () => {
  it.each([
    ["abc", "1a47e90b"],
    ["akd", "d368b73"],
    ["", "811c9dc5"],
    // Each UTF-16 code unit enters whole: not the byte-wise hash of the UTF-8 form.
    ["é", (((2166136261n ^ 0xe9n) * 16777619n) % 2n ** 32n).toString(16)],
    ["ĀĀ", [0x100, 0x100].reduce((h, u) => ((h ^ BigInt(u)) * 16777619n) % 2n ** 32n, 2166136261n).toString(16)],
  ])("of %j is %s", (input, expected) => {
    expect(contentHash(input)).toBe(expected);
  });
});

describe("snapshot payload and encoding", () => {
  const payload: SnapshotPayload = {
    chapters: [{ id: "a", content: doc(para(text('aspas " barra \\ \u0001 \b\f\n\r\t ção \ud800 😀'))) }],
    entities: [],
  };

  it("writes the canonical JSON text", () => {
    expect(snapshotPayloadText(payload)).toBe(
      '{"chapters":[{"id":"a","content":{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"aspas \\" barra \\\\ \\u0001 \\b\\f\\n\\r\\t ção \\ud800 😀"}]}]}}],"entities":[]}',
    );
  });

  it("decodes what it encodes, and gzip data too", () => {
    const data = encodeSnapshot(payload);
    expect(data).toMatch(/^[A-Za-z0-9+/]+=*$/);
    expect(atob(data).charCodeAt(0)).toBe(0x78); // zlib header
    const snap = (d: string): VersionSnapshot => ({ timestamp: "", contentHash: "", data: d });
    expect(decodeSnapshot(snap(data))).toEqual(payload);
    const zipped = gzip(new TextEncoder().encode(snapshotPayloadText(payload)));
    expect(decodeSnapshot(snap(btoa(String.fromCharCode(...zipped))))).toEqual(payload);
  });

  it("encodes payloads larger than one base64 piece in one text", () => {
    // Characters drawn at random do not compress away: 100,000 of them
    // deflate to about 73,500 bytes, two whole pieces of 32,768 and part of a third.
    let seed = 1;
    const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    const noise = Array.from({ length: 100_000 }, () => String.fromCharCode(35 + Math.floor(random() * 56))).join("");
    const big: SnapshotPayload = { chapters: [{ id: "x", content: doc(para(text(noise))) }], entities: [] };
    const data = encodeSnapshot(big);
    expect(atob(data).length).toBeGreaterThan(2 * 32_768);
    expect(data).toMatch(/^[A-Za-z0-9+/]+={0,2}$/);
    expect(decodeSnapshot({ timestamp: "", contentHash: "", data })).toEqual(big);
  });

  it.each([
    ["not base64", "@@@"],
    ["not zlib", btoa("plain words")],
    ["not JSON", encodeSnapshotText("{nope")],
    ["cut short", encodeSnapshotText(JSON.stringify({ chapters: [], entities: [] })).slice(0, 12)],
  ])("refuses data that is %s", (_, data) => {
    expect(() => decodeSnapshot({ timestamp: "", contentHash: "", data })).toThrow();
  });

  it("refuses data that inflates far past its size, and takes text as repetitive as writing gets below that", () => {
    const filler = (n: number) => encodeSnapshotText(`{"chapters":[],"entities":[],"pad":"${"a".repeat(n)}"}`);
    const bomb = filler(8 * 1024 * 1024);
    expect(atob(bomb).length * 100).toBeLessThan(8 * 1024 * 1024);
    expect(() => decodeSnapshot({ timestamp: "", contentHash: "", data: bomb })).toThrow(/inflates past/);
    const dull = { chapters: [{ id: "x", content: doc(para(text("w ".repeat(1_000_000)))) }], entities: [] };
    expect(decodeSnapshot({ timestamp: "", contentHash: "", data: encodeSnapshot(dull) })).toEqual(dull);
  });

  it("holds every chapter and the described entities, sorted by id", () => {
    const s = kestrelStore.getState();
    s.newKestrel("W");
    for (const t of ["c", "a", "b"]) s.addChapter(t);
    const cat = openWorld().categories[0].id;
    const e1 = s.addEntity(cat, "um");
    const e2 = s.addEntity(cat, "dois");
    s.addEntity(cat, "sem descrição");
    s.updateEntity(e1.id, { content: doc(para(text("x"))) });
    s.updateEntity(e2.id, { content: doc(para(text("y"))) });
    const p = buildSnapshotPayload(openWorld());
    const ids = (l: { id: string }[]) => l.map((x) => x.id);
    expect(ids(p.chapters)).toEqual(ids(openWorld().chapters).sort());
    expect(ids(p.entities)).toEqual([e1.id, e2.id].sort());
    expect(Object.keys(p.chapters[0])).toEqual(["id", "content"]);
  });
});

function encodeSnapshotText(t: string): string {
  // zlib data whose content is not JSON
  const bytes = gzip(new TextEncoder().encode(t));
  return btoa(String.fromCharCode(...bytes));
}

describe("addVersionSnapshot", () => {
  function worldWithText(t: string, snapshots?: VersionSnapshot[]): World {
    const s = kestrelStore.getState();
    s.newKestrel("W");
    const c = s.addChapter("um");
    s.updateChapter(c.id, { content: doc(para(text(t))) });
    const w = openWorld();
    return snapshots ? { ...w, versionSnapshots: snapshots } : w;
  }

  it("adds nothing for unchanged documents, even after a rename", () => {
    const w1 = addVersionSnapshot(worldWithText("a"));
    expect(w1.versionSnapshots).toHaveLength(1);
    const renamed = { ...w1, name: "outro", chapters: w1.chapters.map((c) => ({ ...c, title: "novo" })) };
    expect(addVersionSnapshot(renamed)).toBe(renamed);
    const snap = w1.versionSnapshots![0];
    expect(snap.contentHash).toBe(contentHash(snapshotPayloadText(decodeSnapshot(snap))));
    expect(w1.updatedAt).toBe(renamed.updatedAt);
  });

  it("compares with the last snapshot only", () => {
    let w = addVersionSnapshot(worldWithText("a"));
    const withText = (t: string) => ({
      ...w,
      chapters: w.chapters.map((c) => ({ ...c, content: doc(para(text(t))) })),
    });
    w = addVersionSnapshot(withText("b"));
    w = addVersionSnapshot(withText("a"));
    const hashes = w.versionSnapshots!.map((s) => s.contentHash);
    expect(hashes).toHaveLength(3);
    expect(hashes[2]).toBe(hashes[0]);
  });

  it.each([
    [20, 20],
    [25, 20],
    [3, 4],
  ])("with %i stored keeps %i, the newest last", (stored, kept) => {
    const old = Array.from({ length: stored }, (_, i) => ({ timestamp: `t${i}`, contentHash: `h${i}`, data: "" }));
    const w = addVersionSnapshot(worldWithText("novo"), "agora");
    const result = addVersionSnapshot({ ...w, versionSnapshots: old }, "agora").versionSnapshots!;
    expect(result).toHaveLength(kept);
    expect(result[kept - 1].timestamp).toBe("agora");
    expect(result[kept - 2].timestamp).toBe(`t${stored - 1}`);
  });
});

describe("shared excerpts", () => {
  const base = (): World => {
    kestrelStore.getState().newKestrel("W");
    return openWorld();
  };

  it("counts the same words however spaced and cased, keeping the latest form", () => {
    let w = addSharedExcerpt(
      base(),
      { text: "O  vento\tsopra ", kind: "quote", sourceTitle: "Saga · Um" },
      "id1",
      "2025-01-01T00:00:00.000Z",
    );
    w = addSharedExcerpt(
      w,
      { text: "o vento sopra", kind: "entity", sourceId: "zz" },
      "id2",
      "2025-01-02T00:00:00.000Z",
    );
    expect(w.sharedExcerpts).toEqual<SharedExcerpt[]>([
      {
        id: "id1",
        text: "o vento sopra",
        kind: "quote",
        sourceTitle: "Saga · Um",
        shareCount: 2,
        firstSharedAt: "2025-01-01T00:00:00.000Z",
        lastSharedAt: "2025-01-02T00:00:00.000Z",
      },
    ]);
  });

  it("ignores a text of white space only", () => {
    const w = base();
    expect(addSharedExcerpt(w, { text: " \t\u00a0", kind: "quote" }, "x", "t")).toBe(w);
  });

  it("drops the one shared once when 200 shared twice are stored", () => {
    const stored: SharedExcerpt[] = Array.from({ length: 200 }, (_, i) => ({
      id: `e${i}`,
      text: `texto ${i}`,
      kind: "quote",
      shareCount: 2 + (i % 3),
      firstSharedAt: "2025-01-01T00:00:00.000Z",
      lastSharedAt: `2025-01-01T00:00:${String(i % 60).padStart(2, "0")}.000Z`,
    }));
    const w = addSharedExcerpt(
      { ...base(), sharedExcerpts: stored },
      { text: "novo", kind: "quote" },
      "n",
      "2026-01-01T00:00:00.000Z",
    );
    const list = w.sharedExcerpts!;
    expect(list).toHaveLength(200);
    expect(list.some((e) => e.id === "n")).toBe(false);
    expect(list).toEqual(sortedSharedExcerpts({ ...w, sharedExcerpts: stored }));
    expect(list[0].shareCount).toBe(4);
  });

  it("sorts by count, then latest share, ties in list order", () => {
    const e = (id: string, shareCount: number, lastSharedAt: string): SharedExcerpt => ({
      id,
      text: id,
      kind: "quote",
      shareCount,
      firstSharedAt: "",
      lastSharedAt,
    });
    const w = { ...base(), sharedExcerpts: [e("a", 1, "2"), e("b", 3, "1"), e("c", 1, "3"), e("d", 1, "2")] };
    expect(sortedSharedExcerpts(w).map((x) => x.id)).toEqual(["b", "c", "a", "d"]);
  });
});
