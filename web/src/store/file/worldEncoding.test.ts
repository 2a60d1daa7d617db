import { afterEach, describe, expect, it, vi } from "vitest";
import type { World } from "../records";
import { addVersionSnapshot, decodeSnapshot, takeVersionSnapshot, withVersionSnapshot } from "../snapshots";
import { SnapshotDeflater } from "./snapshotDeflate";
import { doc, para, text } from "../../testing/page";
import { buildWorld, chapterId } from "../../testing/world";
import { encodeWorld, type EncodedWorld, type WorldEncoding } from "./worldEncoding";
import { encodeWorldOffThread, setWorldEncoderUrl } from "./worldEncoder";
import { serializeWorldFile } from "./worldFormat";

const t = "2025-03-01T10:00:00.000Z";

/** A world with every kind of text the file escapes, and an earlier snapshot. */
const world = (): World =>
  addVersionSnapshot(
    buildWorld({
      name: 'Saga "ção" \\ 😀',
      categories: ["Pessoa"],
      entities: [{ name: "Ana", description: ["descrição \u0001 \ud800 fim"] }],
      chapters: [
        { title: "Dois", order: 1, paragraphs: ["linha\nnova\tç"] },
        { title: "Um", order: 0, paragraphs: ["Era uma vez 😀"] },
      ],
    }),
    t,
  );

const edited = (w: World): World => ({
  ...w,
  chapters: w.chapters.map((c) => (c.id === chapterId("Um") ? { ...c, content: doc(para(text("Era outra vez"))) } : c)),
});

const utf8 = (s: string) => new TextEncoder().encode(s);

/** What the page wrote before the encoder: the serialiser's text after the synchronous snapshot. */
function expected(job: WorldEncoding): Uint8Array {
  if (job.form === "autosave") return utf8(JSON.stringify({ schemaVersion: 1, kestrel: job.world }));
  return utf8(
    serializeWorldFile(job.snapshotAt === undefined ? job.world : addVersionSnapshot(job.world, job.snapshotAt)),
  );
}

const jobs: [string, () => WorldEncoding, boolean][] = [
  [
    "the file with a new snapshot",
    () => ({ world: edited(world()), form: "file", snapshotAt: "2025-03-02T00:00:00.000Z" }),
    true,
  ],
  [
    "the file, documents as in the last snapshot",
    () => ({ world: world(), form: "file", snapshotAt: "2025-03-02T00:00:00.000Z" }),
    false,
  ],
  ["the file without a snapshot", () => ({ world: edited(world()), form: "file" }), false],
  ["the recovery copy", () => ({ world: edited(world()), form: "autosave" }), false],
];

// The worker's own script, run against a stand-in for its global scope; its
// messages cross a structured clone as they would between threads.
const listeners: ((e: MessageEvent) => void)[] = [];
const scope: { onmessage?: (e: MessageEvent) => void; postMessage: (m: unknown, o?: unknown) => void } = {
  postMessage: (m) => setTimeout(() => listeners.at(-1)?.({ data: structuredClone(m) } as MessageEvent), 0),
};
class FakeWorker {
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  constructor() {
    listeners.push((e) => this.onmessage?.(e));
  }
  postMessage(message: unknown) {
    setTimeout(() => scope.onmessage?.({ data: structuredClone(message) } as MessageEvent), 0);
  }
  terminate() {}
}

async function useWorkerScript() {
  vi.stubGlobal("self", scope);
  vi.stubGlobal("Worker", FakeWorker);
  await import("./worldEncoder.worker");
  setWorldEncoderUrl("worker.js");
}

/**
 * The worker's file for a job: the serialiser's text with the snapshot the
 * worker took (its own deflate of the same documents, taken when and as the
 * serialiser takes one).
 */
function expectMadeFor(job: WorldEncoding, made: EncodedWorld) {
  const tree =
    job.form === "file" && job.snapshotAt !== undefined ? takeVersionSnapshot(job.world, job.snapshotAt) : null;
  expect(made.snapshot && { ...made.snapshot, data: decodeSnapshot(made.snapshot) }).toEqual(
    tree && { ...tree, data: decodeSnapshot(tree) },
  );
  const world = made.snapshot ? withVersionSnapshot(job.world, made.snapshot) : job.world;
  expect(made.bytes).toEqual(job.form === "autosave" ? expected(job) : utf8(serializeWorldFile(world)));
}

describe("the world encoder", () => {
  afterEach(() => {
    setWorldEncoderUrl(undefined);
    vi.unstubAllGlobals();
  });

  it.each(jobs)("writes %s byte for byte as the serialiser does", (_name, job, snapshots) => {
    const { snapshot, bytes } = encodeWorld(job());
    expect(bytes).toEqual(expected(job()));
    if (snapshots) {
      const j = job();
      expect(snapshot).toEqual(addVersionSnapshot(j.world, j.snapshotAt).versionSnapshots?.at(-1));
    } else {
      expect(snapshot).toBeNull();
    }
  });

  it("gives the same through the worker's messages, and on the page's thread where no worker runs", async () => {
    await useWorkerScript();
    for (const [, job] of jobs) expectMadeFor(job(), await encodeWorldOffThread(job()));

    vi.unstubAllGlobals();
    setWorldEncoderUrl(undefined);
    for (const [, job] of jobs) expect((await encodeWorldOffThread(job())).bytes).toEqual(expected(job()));
  });

  it("sends again whole a save that counted on what a failed one left the worker", async () => {
    await useWorkerScript();
    // The first save's deflate fails in the worker, after the second save, which
    // refers to the records the first one sent, has been posted.
    const deflate = vi.spyOn(SnapshotDeflater.prototype, "deflate").mockImplementationOnce(() => {
      throw new Error("no memory");
    });
    const first = jobs[0][1]();
    const second = { ...first, snapshotAt: "2025-03-03T00:00:00.000Z" };
    const saves = [encodeWorldOffThread(first), encodeWorldOffThread(second)];
    await expect(saves[0]).rejects.toThrow("no memory");
    expectMadeFor(second, await saves[1]);
    // And the worker holds the world again: a third save refers to it.
    const third = { ...first, snapshotAt: "2025-03-04T00:00:00.000Z" };
    expectMadeFor(third, await encodeWorldOffThread(third));
    expect(deflate).toHaveBeenCalledTimes(3);
    deflate.mockRestore();
  });

  it("encodes on the page's thread what a failed worker still had", async () => {
    let created: { onerror: ((e: Partial<ErrorEvent>) => void) | null } | undefined;
    class BrokenWorker {
      onmessage = null;
      onerror: ((e: Partial<ErrorEvent>) => void) | null = null;
      constructor() {
        // eslint-disable-next-line @typescript-eslint/no-this-alias -- the test reaches the worker the page made
        created = this;
      }
      postMessage() {
        setTimeout(() => this.onerror?.({ message: "failed to load", preventDefault: () => {} }), 0);
      }
      terminate() {}
    }
    vi.stubGlobal("Worker", BrokenWorker);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    setWorldEncoderUrl("missing.js");
    const job = jobs[0][1]();
    const encoded = await encodeWorldOffThread(job);
    expect(created).toBeDefined();
    expect(encoded.bytes).toEqual(expected(job));
    expect(encoded.snapshot?.data).toBe(addVersionSnapshot(job.world, job.snapshotAt).versionSnapshots?.at(-1)?.data);
    expect(console.warn).toHaveBeenCalled();
  });
});
