import { describe, expect, it, vi } from "vitest";
import { deflate, inflate } from "pako";
import { SnapshotDeflater } from "./snapshotDeflate";
import type { VersionSnapshot, World } from "../records";
import {
  buildSnapshotPayload,
  bytesToBase64,
  decodeSnapshot,
  maxVersionSnapshots,
  withVersionSnapshot,
} from "../snapshots";
import { doc, para, text } from "../../testing/page";
import { buildWorld, chapterId, seeded } from "../../testing/world";
import { encodeWorld } from "./worldEncoding";
import { MissingParts, WorldFileAssembler } from "./worldFileAssembler";
import { WorldFileParts, type WorldFileJob } from "./worldFileParts";
import { serializeWorldFile, serializeWorldFileBytes } from "./worldFormat";
import { kestrelStore } from "../kestrelStore";
import { freshPage } from "../../testing/page";
import { takeVersionSnapshot } from "../snapshots";

const at = "2025-04-01T12:00:00.000Z";

const oldSnapshot = (i: number, hash = `h${i}`): VersionSnapshot => ({
  timestamp: `2025-01-${String(i + 1).padStart(2, "0")}`,
  contentHash: hash,
  data: `ZGF0YQ${i}==`,
});
const snapshots = (n: number) => Array.from({ length: n }, (_, i) => oldSnapshot(i));

/** One save through the page's parts and the encoder's assembler, as the encoder worker makes it. */
function save(parts: WorldFileParts, assembler: WorldFileAssembler, world: World, snapshotAt?: string) {
  const job = parts.job(world, snapshotAt);
  if (!job) return null;
  const made = assembler.assemble(structuredClone(job));
  if (made.snapshot && job.snapshot) parts.adopt(made.snapshot, job.snapshot.token);
  return made;
}

/** One recovery copy through the same parts and assembler. */
function autosave(parts: WorldFileParts, assembler: WorldFileAssembler, world: World) {
  const job = parts.autosaveJob(world);
  if (!job) throw new Error("no parts for this world");
  return assembler.assemble(structuredClone(job));
}

/** The texts a job sends, of records the encoder did not hold. */
const freshTexts = (job: WorldFileJob): string[] =>
  [...job.parts, ...(job.snapshot?.payload ?? [])].flatMap((p) =>
    typeof p !== "object"
      ? []
      : "token" in p
        ? [typeof p.text === "string" ? p.text : new TextDecoder().decode(p.text)]
        : freshTexts({ parts: p.items }),
  );

/**
 * The file made from parts with nothing held before, and the file the tree
 * gives with the same snapshot (whose deflated bytes may be the engine's
 * own), beside the snapshot the tree takes with pako.
 */
async function both(world: World) {
  const fromParts = await save(new WorldFileParts(), new WorldFileAssembler(), world, at);
  if (!fromParts) throw new Error("no parts for this world");
  const tree = encodeWorld({ world, form: "file", snapshotAt: at });
  const fromTree = {
    ...tree,
    bytes: serializeWorldFileBytes(fromParts.snapshot ? withVersionSnapshot(world, fromParts.snapshot) : world),
  };
  return { fromText: fromParts, fromTree, treeSnapshot: tree.snapshot };
}

/** The same snapshot: the same time and hash, and data that decodes to the same payload. */
function expectSameSnapshot(a: VersionSnapshot | null, b: VersionSnapshot | null) {
  if (a === null || b === null) return expect(a).toBe(b);
  expect({ ...a, data: decodeSnapshot(a) }).toEqual({ ...b, data: decodeSnapshot(b) });
}

const odd = 'a "versionSnapshots":[1] \\ \\" \u0001 \ud800 \udfff 😀 ç \u2028 {"x":[]}';
const base = () =>
  buildWorld({
    name: odd,
    categories: ["versionSnapshots", odd],
    entities: [
      { name: "versionSnapshots", description: [odd] },
      { name: "Ana", summary: '"versionSnapshots":' },
    ],
    chapters: [{ title: "Um", paragraphs: [odd, "Era uma vez"] }],
  });
/** The same world whose documents differ from those of a snapshot with the hash of `base`. */
const edited = (w: World): World => ({
  ...w,
  chapters: w.chapters.map((c) => (c.id === chapterId("Um") ? { ...c, content: doc(para(text("Era outra vez"))) } : c)),
});
const hashOf = (w: World) => {
  const snapshot = encodeWorld({ world: w, form: "file", snapshotAt: at }).snapshot;
  if (!snapshot) throw new Error("no snapshot");
  return snapshot.contentHash;
};

const nested = { versionSnapshots: [oldSnapshot(99)], inner: { versionSnapshots: null, 'versionSnapshots"': 1 } };

const worlds: [string, () => World][] = [
  ["a world without snapshots", base],
  ["an empty list of snapshots", () => ({ ...base(), versionSnapshots: [] })],
  [
    "a null list of snapshots, as a file may hold",
    () => ({ ...base(), versionSnapshots: null as unknown as VersionSnapshot[] }),
  ],
  ["fewer snapshots than the limit", () => ({ ...base(), versionSnapshots: snapshots(3) })],
  ["one short of the limit", () => ({ ...base(), versionSnapshots: snapshots(maxVersionSnapshots - 1) })],
  ["snapshots at the limit", () => ({ ...base(), versionSnapshots: snapshots(maxVersionSnapshots) })],
  [
    "more than the limit, as an older file may hold",
    () => ({ ...base(), versionSnapshots: snapshots(maxVersionSnapshots + 5) }),
  ],
  [
    "the same documents as the last snapshot",
    () => ({ ...base(), versionSnapshots: [...snapshots(2), oldSnapshot(2, hashOf(base()))] }),
  ],
  [
    "edited documents after a snapshot of the unedited ones",
    () => edited({ ...base(), versionSnapshots: [oldSnapshot(0, hashOf(base()))] }),
  ],
  [
    "the snapshots before the documents",
    () => {
      const { versionSnapshots: _v, ...w } = base();
      return { versionSnapshots: snapshots(2), ...w } as World;
    },
  ],
  [
    "members named alike further in, after the world's own",
    () => ({ ...base(), versionSnapshots: snapshots(2), extra: nested, last: [nested] }) as World,
  ],
  [
    "members named alike further in, in a world without its own",
    () => ({ ...base(), extra: nested, tail: { versionSnapshots: [] } }) as World,
  ],
  [
    "a last snapshot without a hash",
    () => ({ ...base(), versionSnapshots: [{ timestamp: "t", data: "" } as unknown as VersionSnapshot] }),
  ],
  [
    "a key that ends in the member's name",
    () => ({ ...base(), 'x"versionSnapshots': [1], versionSnapshots: snapshots(1) }) as World,
  ],
];

describe("the file made from parts", () => {
  it.each(worlds)("is byte for byte the tree's for %s", async (_name, world) => {
    const { fromText, fromTree, treeSnapshot } = await both(world());
    expectSameSnapshot(fromText.snapshot, treeSnapshot);
    expect(new TextDecoder().decode(fromText.bytes)).toEqual(new TextDecoder().decode(fromTree.bytes));
    expect(fromText.bytes).toEqual(fromTree.bytes);
  });

  it("leaves to the tree's way the snapshots that are not a list of records", () => {
    for (const odd of ["x", 5, { a: 1 }, [1], [null], undefined]) {
      const world = { ...base(), versionSnapshots: odd } as unknown as World;
      expect(new WorldFileParts().job(world, at)).toBeNull();
      // Without a new snapshot the list is a member like any other.
      expect(new WorldFileParts().job(world)).not.toBeNull();
    }
  });

  it("agrees with the tree on many random worlds", async () => {
    const next = seeded(4242);
    const pieces = [
      '"',
      "\\",
      "{",
      "}",
      "[",
      "]",
      ",",
      ":",
      "versionSnapshots",
      '"versionSnapshots":',
      "\u0001",
      "😀",
      "\ud800",
      "ç",
    ];
    const str = () =>
      Array.from({ length: Math.floor(next() * 5) }, () => pieces[Math.floor(next() * pieces.length)]).join("");
    const value = (depth: number): unknown => {
      const kind = Math.floor(next() * (depth > 2 ? 3 : 6));
      if (kind === 0) return str();
      if (kind === 1) return [0, -2.5, 1e21, null, true][Math.floor(next() * 5)];
      if (kind === 2) return depth > 2 ? "" : snapshots(Math.floor(next() * 3));
      if (kind === 3) return Array.from({ length: Math.floor(next() * 3) }, () => value(depth + 1));
      const o: Record<string, unknown> = {};
      for (let i = Math.floor(next() * 4); i > 0; i--)
        o[next() < 0.4 ? "versionSnapshots" : str() + i] = value(depth + 1);
      return o;
    };
    for (let round = 0; round < 300; round++) {
      const w = buildWorld({
        name: str(),
        entities: [{ name: `E${str()}`, description: next() < 0.7 ? [str()] : undefined }],
        chapters: Array.from({ length: 1 + Math.floor(next() * 3) }, (_, i) => ({
          title: `C${i}${str()}`,
          paragraphs: [str()],
        })),
      });
      const extra: Record<string, unknown> = {};
      for (let i = Math.floor(next() * 3); i > 0; i--) extra[`x${str()}${i}`] = value(0);
      const count = Math.floor(next() * (maxVersionSnapshots + 4));
      const list = snapshots(count);
      if (count > 0 && next() < 0.3) list[count - 1] = oldSnapshot(count - 1, hashOf(w));
      const withList = next() < 0.85 ? { versionSnapshots: list } : {};
      const world = (next() < 0.5 ? { ...withList, ...w, ...extra } : { ...w, ...extra, ...withList }) as World;
      const { fromText, fromTree, treeSnapshot } = await both(world);
      expectSameSnapshot(fromText.snapshot, treeSnapshot);
      expect(fromText.bytes).toEqual(fromTree.bytes);
    }
  });
});

describe("saves one after another", () => {
  it("write what a whole serialisation writes, through random edits, new encoders and failed jobs", async () => {
    freshPage();
    const next = seeded(2718);
    const pick = <T>(l: readonly T[]): T => l[Math.floor(next() * l.length)];
    const pieces = ["Era", " uma vez", '"', "\\", "ç", "😀", "\n", "{[", "versionSnapshots"];
    const str = () => Array.from({ length: 1 + Math.floor(next() * 4) }, () => pick(pieces)).join("");
    const s = () => kestrelStore.getState();
    const world = () => s().kestrel as World;
    s().setKestrel(
      {
        ...buildWorld({
          entities: [{ name: "Ana", description: ["a"] }, "Bia", { name: "Caio", description: ["c"] }],
          chapters: [
            { title: "Um", paragraphs: ["um"] },
            { title: "Dois", paragraphs: ["dois [[Ana]]"] },
          ],
        }),
        versionSnapshots: snapshots(maxVersionSnapshots - 1),
      },
      "/w/saga.kestrel",
    );
    const edits: (() => void)[] = [
      () => s().updateChapter(pick(world().chapters).id, { content: doc(para(text(str()))) }),
      () => s().updateChapter(pick(world().chapters).id, { title: str() }),
      () => s().addChapter(str()),
      () => world().chapters.length > 1 && s().deleteChapter(pick(world().chapters).id),
      () => s().addEntity(world().categories[0].id, str()),
      () => s().updateEntity(pick(world().entities).id, { content: doc(para(text(str()))) }),
      () => s().updateEntity(pick(world().entities).id, { summary: str(), aliases: [str()] }),
      () => world().entities.length > 1 && s().deleteEntity(pick(world().entities).id),
      () => s().renameKestrel(str(), next() < 0.5 ? str() : undefined),
      () => s().setMonthlyGoal(next() < 0.7 ? Math.floor(next() * 9000) : null),
      () => s().recordShare({ text: str(), kind: "quote" }),
      () => s().ensureTag(str()),
      () => s().updateKestrelMetadata({ author: next() < 0.7 ? str() : undefined }),
      () => s().setWorldMap(next() < 0.6 ? { dataUrl: `data:image/jpeg;base64,${str()}` } : undefined),
    ];
    const parts = new WorldFileParts();
    let assembler = new WorldFileAssembler();
    let snapshotsTaken = 0;
    for (let round = 0; round < 80; round++) {
      if (next() < 0.4) {
        // Texts made ahead, some or all, of a world edited before its save.
        const steps = parts.prepare(world());
        for (let k = Math.floor(next() * 12); k > 0 && !steps.next().done; k--);
      }
      for (let k = Math.floor(next() * 3); k > 0; k--) pick(edits)();
      const event = next();
      if (event < 0.08) {
        // A new worker, which holds nothing.
        parts.forget();
        assembler = new WorldFileAssembler();
      } else if (event < 0.16) {
        // A job that fails half-way: the encoder then holds nothing, while the page counts on what that job used.
        const failing = parts.job(world(), at) as NonNullable<ReturnType<WorldFileParts["job"]>>;
        expect(() => assembler.assemble({ ...failing, parts: [...failing.parts.slice(0, 3), 1e9] })).toThrow(
          MissingParts,
        );
      }
      const w = world();
      if (next() < 0.3) {
        // A recovery copy between saves: the same held texts, written compact.
        let copy;
        try {
          copy = autosave(parts, assembler, w);
        } catch (error) {
          if (!(error instanceof MissingParts)) throw error;
          parts.forget();
          copy = autosave(parts, assembler, w);
        }
        expect(new TextDecoder().decode(copy.bytes)).toBe(JSON.stringify({ schemaVersion: 1, kestrel: w }));
      }
      const snapshotAt = next() < 0.85 ? new Date(Date.parse(at) + round * 60_000).toISOString() : undefined;
      let made;
      try {
        made = await save(parts, assembler, w, snapshotAt);
      } catch (error) {
        if (!(error instanceof MissingParts)) throw error;
        parts.forget();
        made = await save(parts, assembler, w, snapshotAt);
      }
      if (!made) throw new Error("no parts for the store's world");
      expect(new TextDecoder().decode(made.bytes)).toBe(
        serializeWorldFile(made.snapshot ? withVersionSnapshot(w, made.snapshot) : w),
      );
      const tree = snapshotAt === undefined ? null : takeVersionSnapshot(w, snapshotAt);
      expect(made.snapshot && { ...made.snapshot, data: decodeSnapshot(made.snapshot) }).toEqual(
        tree && { ...tree, data: buildSnapshotPayload(w) },
      );
      if (made.snapshot) {
        snapshotsTaken++;
        s().recordVersionSnapshot(made.snapshot);
        expect(world().versionSnapshots?.at(-1)).toBe(made.snapshot);
      }
    }
    // Enough to drop the oldest ones through several saves.
    expect(snapshotsTaken).toBeGreaterThan(5);
    expect(world().versionSnapshots).toHaveLength(maxVersionSnapshots);
  });
});

describe("the recovery copy made from parts", () => {
  it.each(worlds)("is byte for byte the compact envelope for %s", (_name, world) => {
    const w = world();
    const made = autosave(new WorldFileParts(), new WorldFileAssembler(), w);
    expect(made.snapshot).toBeNull();
    expect(made.bytes).toEqual(encodeWorld({ world: w, form: "autosave" }).bytes);
  });

  it("sends only what changed, and leaves the next save its documents", () => {
    const parts = new WorldFileParts();
    const assembler = new WorldFileAssembler();
    const w = base();
    save(parts, assembler, w, at);
    const copy = parts.autosaveJob(w) as WorldFileJob;
    expect(freshTexts(copy)).toEqual([]);
    assembler.assemble(structuredClone(copy));
    const e = edited(w);
    const second = parts.autosaveJob(e) as WorldFileJob;
    expect(freshTexts(second)).toEqual([JSON.stringify(e.chapters[0])]);
    assembler.assemble(structuredClone(second));
    // The snapshot after the copies sends only the edited chapter's document.
    const job = parts.job(e, "2025-04-01T12:05:00.000Z") as WorldFileJob;
    expect(freshTexts(job)).toEqual([JSON.stringify({ id: e.chapters[0].id, content: e.chapters[0].content })]);
    const made = assembler.assemble(structuredClone(job));
    expect(new TextDecoder().decode(made.bytes)).toBe(
      serializeWorldFile(withVersionSnapshot(e, made.snapshot as VersionSnapshot)),
    );
  });
});

describe("texts made ahead", () => {
  it("leave the first save after an open nothing of its records to stringify", () => {
    const w = { ...base(), versionSnapshots: snapshots(2) };
    const parts = new WorldFileParts();
    for (const _ of parts.prepare(w));
    const stringify = vi.spyOn(JSON, "stringify");
    let job, calls;
    try {
      job = parts.job(w, at) as WorldFileJob;
    } finally {
      calls = [...stringify.mock.calls];
      stringify.mockRestore();
    }
    const records = new Set<unknown>([...w.entities, ...w.chapters, ...w.categories, ...w.versionSnapshots]);
    expect(calls.length).toBeGreaterThan(0);
    expect(calls.filter(([v]) => records.has(v) || (typeof v === "object" && v !== null && "content" in v))).toEqual(
      [],
    );
    const made = new WorldFileAssembler().assemble(structuredClone(job));
    expect(new TextDecoder().decode(made.bytes)).toBe(
      serializeWorldFile(withVersionSnapshot(w, made.snapshot as VersionSnapshot)),
    );
  });
});

describe("the snapshot's deflate in chunks", () => {
  const next = seeded(77);
  const words = ["vento", "pedra", "ção", "😀", "norte", '"', "\\", "\n"];
  const item = (n: number) =>
    JSON.stringify({
      id: `c${n}`,
      content: Array.from(
        { length: 1500 + Math.floor(next() * 9000) },
        () => words[Math.floor(next() * words.length)],
      ).join(" "),
    });
  const segmentsOf = (items: [number, string][]) => [
    { key: "=head", text: '{"chapters":[' },
    ...items.flatMap(([token, text], i) => [...(i > 0 ? [{ key: "=,", text: "," }] : []), { key: `#${token}`, text }]),
    { key: "=tail", text: "]}" },
  ];
  const textOf = (segments: { text: string }[]) => segments.map((s) => s.text).join("");

  it("inflates to the text, and what it keeps gives the stream a fresh deflate gives", () => {
    const items: [number, string][] = Array.from({ length: 12 }, (_, i) => [i, item(i)]);
    let token = 100;
    const kept = new SnapshotDeflater();
    for (let round = 0; round < 12; round++) {
      // An edited item, one added or one removed, small ones among them.
      const at = Math.floor(next() * items.length);
      const change = next();
      if (change < 0.5) items[at] = [token++, item(token)];
      else if (change < 0.75) items.splice(at, 0, [token++, next() < 0.5 ? "{}" : item(token)]);
      else if (items.length > 1) items.splice(at, 1);
      const segments = segmentsOf(items);
      const zlib = kept.deflate(segments);
      expect(new TextDecoder().decode(inflate(zlib))).toBe(textOf(segments));
      expect(zlib).toEqual(new SnapshotDeflater().deflate(segments));
    }
  });

  it("is within a few hundredths of one deflate of the whole text", () => {
    const segments = segmentsOf(Array.from({ length: 30 }, (_, i) => [i, item(i)]));
    const whole = deflate(new TextEncoder().encode(textOf(segments)), { level: 6 }).length;
    expect(new SnapshotDeflater().deflate(segments).length).toBeLessThan(whole * 1.03);
  });

  it("of an empty payload, and as base64 as btoa writes it", () => {
    const empty = [{ key: "=", text: '{"chapters":[],"entities":[]}' }];
    expect(new TextDecoder().decode(inflate(new SnapshotDeflater().deflate(empty)))).toBe(empty[0].text);
    for (const n of [0, 1, 2, 3, 4, 5, 300]) {
      const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 37 + n) & 255);
      expect(bytesToBase64(bytes)).toBe(btoa(String.fromCharCode(...bytes)));
    }
  });
});
