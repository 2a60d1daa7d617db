import { afterEach, describe, expect, it, vi } from "vitest";
import type { VersionSnapshot, World } from "./records";
import { buildSnapshotPayload, decodeSnapshot, encodeSnapshot, maxVersionSnapshots, snapshotOfPayloadTextNatively, snapshotPayloadText, withVersionSnapshot } from "./snapshots";
import { doc, para, text } from "../testing/page";
import { buildWorld, chapterId, seeded } from "../testing/world";
import { encodeWorld, encodeWorldText } from "./worldEncoding";
import { serializeWorldFileBytes } from "./worldFormat";

const at = "2025-04-01T12:00:00.000Z";

const oldSnapshot = (i: number, hash = `h${i}`): VersionSnapshot => ({ timestamp: `2025-01-${String(i + 1).padStart(2, "0")}`, contentHash: hash, data: `ZGF0YQ${i}==` });
const snapshots = (n: number) => Array.from({ length: n }, (_, i) => oldSnapshot(i));

/**
 * The file made from the world's text, as the encoder worker makes it, and
 * the file the tree gives with the same snapshot (whose deflated bytes may
 * be the engine's own), beside the snapshot the tree takes with pako.
 */
async function both(world: World) {
  const fromText = await encodeWorldText({
    text: JSON.stringify(world),
    form: "file",
    snapshotAt: at,
    payloadText: snapshotPayloadText(buildSnapshotPayload(world)),
  });
  const tree = encodeWorld({ world, form: "file", snapshotAt: at });
  const fromTree = { ...tree, bytes: serializeWorldFileBytes(fromText.snapshot ? withVersionSnapshot(world, fromText.snapshot) : world) };
  return { fromText, fromTree, treeSnapshot: tree.snapshot };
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
    entities: [{ name: "versionSnapshots", description: [odd] }, { name: "Ana", summary: '"versionSnapshots":' }],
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

const nested = { versionSnapshots: [oldSnapshot(99)], inner: { versionSnapshots: null, "versionSnapshots\"": 1 } };

const worlds: [string, () => World][] = [
  ["a world without snapshots", base],
  ["an empty list of snapshots", () => ({ ...base(), versionSnapshots: [] })],
  ["a null list of snapshots, as a file may hold", () => ({ ...base(), versionSnapshots: null as unknown as VersionSnapshot[] })],
  ["fewer snapshots than the limit", () => ({ ...base(), versionSnapshots: snapshots(3) })],
  ["one short of the limit", () => ({ ...base(), versionSnapshots: snapshots(maxVersionSnapshots - 1) })],
  ["snapshots at the limit", () => ({ ...base(), versionSnapshots: snapshots(maxVersionSnapshots) })],
  ["more than the limit, as an older file may hold", () => ({ ...base(), versionSnapshots: snapshots(maxVersionSnapshots + 5) })],
  ["the same documents as the last snapshot", () => ({ ...base(), versionSnapshots: [...snapshots(2), oldSnapshot(2, hashOf(base()))] })],
  ["edited documents after a snapshot of the unedited ones", () => edited({ ...base(), versionSnapshots: [oldSnapshot(0, hashOf(base()))] })],
  ["the snapshots before the documents", () => {
    const { versionSnapshots: _v, ...w } = base();
    return { versionSnapshots: snapshots(2), ...w } as World;
  }],
  ["members named alike further in, after the world's own", () => ({ ...base(), versionSnapshots: snapshots(2), extra: nested, last: [nested] }) as World],
  ["members named alike further in, in a world without its own", () => ({ ...base(), extra: nested, tail: { versionSnapshots: [] } }) as World],
  ["a last snapshot without a hash", () => ({ ...base(), versionSnapshots: [{ timestamp: "t", data: "" } as unknown as VersionSnapshot] })],
  ["a key that ends in the member's name", () => ({ ...base(), 'x"versionSnapshots': [1], versionSnapshots: snapshots(1) }) as World],
];

describe("the file made from the world's compact text", () => {
  it.each(worlds)("is byte for byte the tree's for %s", async (_name, world) => {
    const { fromText, fromTree, treeSnapshot } = await both(world());
    expectSameSnapshot(fromText.snapshot, treeSnapshot);
    expect(new TextDecoder().decode(fromText.bytes)).toEqual(new TextDecoder().decode(fromTree.bytes));
    expect(fromText.bytes).toEqual(fromTree.bytes);
  });

  it("takes the tree's way for snapshots that are not a list of records", async () => {
    for (const odd of ["x", 5, { a: 1 }, [1], [null]]) {
      const world = { ...base(), versionSnapshots: odd } as unknown as World;
      let tree: unknown;
      try {
        tree = encodeWorld({ world, form: "file", snapshotAt: at }).bytes;
      } catch (error) {
        tree = error;
      }
      if (tree instanceof Error) await expect(both(world)).rejects.toThrow();
      else expect((await both(world)).fromText.bytes).toEqual(tree);
    }
  });

  it("agrees with the tree on many random worlds", async () => {
    const next = seeded(4242);
    const pieces = ['"', "\\", "{", "}", "[", "]", ",", ":", "versionSnapshots", '"versionSnapshots":', "\u0001", "😀", "\ud800", "ç"];
    const str = () => Array.from({ length: Math.floor(next() * 5) }, () => pieces[Math.floor(next() * pieces.length)]).join("");
    const value = (depth: number): unknown => {
      const kind = Math.floor(next() * (depth > 2 ? 3 : 6));
      if (kind === 0) return str();
      if (kind === 1) return [0, -2.5, 1e21, null, true][Math.floor(next() * 5)];
      if (kind === 2) return depth > 2 ? "" : snapshots(Math.floor(next() * 3));
      if (kind === 3) return Array.from({ length: Math.floor(next() * 3) }, () => value(depth + 1));
      const o: Record<string, unknown> = {};
      for (let i = Math.floor(next() * 4); i > 0; i--) o[next() < 0.4 ? "versionSnapshots" : str() + i] = value(depth + 1);
      return o;
    };
    for (let round = 0; round < 300; round++) {
      const w = buildWorld({
        name: str(),
        entities: [{ name: `E${str()}`, description: next() < 0.7 ? [str()] : undefined }],
        chapters: Array.from({ length: 1 + Math.floor(next() * 3) }, (_, i) => ({ title: `C${i}${str()}`, paragraphs: [str()] })),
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

describe("the snapshot's deflate", () => {
  afterEach(() => vi.unstubAllGlobals());
  const payload = buildSnapshotPayload(base());
  const payloadText = snapshotPayloadText(payload);

  it("by the engine's own zlib or by pako, decodes to the same payload, as a snapshot of an older file does", async () => {
    expect(typeof CompressionStream).toBe("function");
    const native = await snapshotOfPayloadTextNatively(payloadText, undefined, at);
    vi.stubGlobal("CompressionStream", undefined);
    const byPako = await snapshotOfPayloadTextNatively(payloadText, undefined, at);
    expect(byPako?.data).toBe(encodeSnapshot(payload));
    for (const snapshot of [native, byPako]) {
      expect(snapshot?.contentHash).toBe(encodeWorld({ world: base(), form: "file", snapshotAt: at }).snapshot?.contentHash);
      expect(decodeSnapshot(snapshot as VersionSnapshot)).toEqual(JSON.parse(payloadText));
    }
  });

  it("is not made when the documents equal the last snapshot's", async () => {
    const native = await snapshotOfPayloadTextNatively(payloadText, undefined, at);
    expect(await snapshotOfPayloadTextNatively(payloadText, native?.contentHash, at)).toBeNull();
  });
});
