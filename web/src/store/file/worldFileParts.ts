// The page's half of an incremental save. Records are never changed in
// place, so a record that is the same object as at the last save has the
// same text: the encoder worker keeps each record's file text from the save
// that last sent it, and the page sends only the text of records it has not
// seen, and refers to the others by number. A save of one edited chapter
// then stringifies that chapter, not the world.

import type { VersionSnapshot, World } from "../records";
import { buildSnapshotPayload } from "../snapshots";
import { envelopeHead } from "./worldFormat";

/** A value new to the encoder, under the number it keeps it by. */
export interface FreshPart {
  token: number;
  /** Its compact JSON: as text, or as UTF-8 when made ahead (bytes cross to the encoder without a copy). */
  text: string | Uint8Array<ArrayBuffer>;
}

/**
 * Where the world's snapshots go: the new snapshot is appended to `items`
 * (the oldest dropped beyond the limit) when the documents differ from the
 * last snapshot's, as `withVersionSnapshot` does; else the member stays as it
 * was (`original`: absent, null or a list).
 */
export interface SnapshotSlot {
  /** The member's key with its separator: `,"versionSnapshots":`. */
  prefix: string;
  original: "absent" | "null" | "list";
  items: FilePart[];
}

/**
 * A stretch of the compact text: the text itself, a value the encoder kept
 * from an earlier job (its number), a value new to it, or the snapshots.
 */
export type FilePart = string | number | FreshPart | SnapshotSlot;

export interface WorldFileJob {
  /** The file's compact text (`JSON.stringify` of the envelope), in order. */
  parts: FilePart[];
  /** The recovery copy instead: the same text without the file's envelope, written compact. */
  autosave?: true;
  /** Values the job does not use that the encoder keeps all the same (the last snapshot's documents). */
  keep?: number[];
  snapshot?: {
    at: string;
    /** The last snapshot's `contentHash`: no snapshot is taken when the documents' hash is the same. */
    lastHash: unknown;
    /** The number the encoder keeps the new snapshot by. */
    token: number;
    /** The snapshot payload's text (`snapshotPayloadText`), in order: strings, kept items and new items. */
    payload: FilePart[];
  };
}

export const isSlot = (part: FilePart): part is SnapshotSlot => typeof part === "object" && "items" in part;

const isRecord = (v: unknown): v is object => typeof v === "object" && v !== null;

/** Builds the parts of one job, joining neighbouring texts. */
class Parts {
  readonly list: FilePart[] = [];
  constructor(
    private readonly known: ReadonlySet<number>,
    private readonly used: Set<number>,
    private readonly next: () => number,
    /** Texts made ahead of the job, by record. */
    private readonly ahead?: WeakMap<object, Uint8Array<ArrayBuffer>>,
  ) {}

  text(s: string): void {
    const last = this.list.length - 1;
    if (last >= 0 && typeof this.list[last] === "string") this.list[last] += s;
    else this.list.push(s);
  }

  /** The record as a part: by number when the encoder has it; undefined when JSON writes nothing for it. */
  part(
    value: object,
    tokens: { get(v: object): number | undefined; set(v: object, t: number): unknown },
    ahead = this.ahead?.get(value),
  ): FilePart | undefined {
    let token = tokens.get(value);
    if (token === undefined || !this.known.has(token)) {
      const text: FreshPart["text"] | undefined = ahead ?? (JSON.stringify(value) as string | undefined);
      if (text === undefined) return undefined;
      token ??= this.next();
      tokens.set(value, token);
      this.used.add(token);
      return { token, text };
    }
    this.used.add(token);
    return token;
  }

  add(part: FilePart): void {
    if (typeof part === "string") this.text(part);
    else this.list.push(part);
  }
}

export class WorldFileParts {
  private last = 0;
  /** Records by depth in the file: a world member's value (2) or an item of a world's list (3). */
  private readonly members = new WeakMap<object, number>();
  private readonly items = new WeakMap<object, number>();
  /** The payload's items by their document and id (new chapters share one empty document). */
  private readonly payloadItems = new WeakMap<object, Map<unknown, number>>();
  /** What the encoder holds: the values of the last job made. */
  private known = new Set<number>();
  /**
   * The values of the last snapshot's payload, which a job without a
   * snapshot keeps held: else the next save would send every document again.
   */
  private payloadKept = new Set<number>();
  /** Texts `prepare` made ahead for the next job: by record, and by the payload's document and id. */
  private ahead = new WeakMap<object, Uint8Array<ArrayBuffer>>();
  private aheadPayload = new WeakMap<object, Map<unknown, Uint8Array<ArrayBuffer>>>();

  /** The encoder holds nothing (it is new, or it lost what it had). */
  forget(): void {
    this.known = new Set();
  }

  /** The snapshot the encoder took for a job: it holds its text under the job's number. */
  adopt(snapshot: VersionSnapshot, token: number): void {
    this.items.set(snapshot, token);
  }

  /**
   * The job that makes the world's file; null for a world whose file the
   * tree's rules must make (one that is not a plain object, or whose
   * snapshots are neither absent, null nor a list ending with a record).
   * The encoder holds the job's values once it has been sent.
   */
  job(world: World, snapshotAt?: string): WorldFileJob | null {
    return this.make(world, snapshotAt);
  }

  /** The job that makes the world's recovery copy, as `job` does its file (without a snapshot). */
  autosaveJob(world: World): WorldFileJob | null {
    const job = this.make(world);
    if (job) job.autosave = true;
    return job;
  }

  /**
   * Makes ahead, one record a step, the texts the next job would otherwise
   * stringify all at once: of each record the encoder does not hold, and of
   * each document's payload item, in UTF-8, which the job hands over to the
   * encoder instead of copying it. Records are never changed in place, so a
   * text made ahead stays right; one replaced meanwhile is just not asked for.
   */
  *prepare(world: World): Generator<void, void, void> {
    if (!isRecord(world) || Array.isArray(world)) return;
    const utf8 = new TextEncoder();
    const held = (value: object, tokens: WeakMap<object, number>) => {
      const token = tokens.get(value);
      return token !== undefined && this.known.has(token);
    };
    const record = (value: unknown, tokens: WeakMap<object, number>) => {
      if (!isRecord(value) || held(value, tokens) || this.ahead.has(value)) return false;
      const text = JSON.stringify(value) as string | undefined;
      if (text !== undefined) this.ahead.set(value, utf8.encode(text));
      return true;
    };
    for (const v of Object.values(world as unknown as Record<string, unknown>)) {
      if (Array.isArray(v)) {
        for (const x of v) if (record(x, this.items)) yield;
      } else if (record(v, this.members)) yield;
    }
    const payload = buildSnapshotPayload(world);
    for (const x of [...payload.chapters, ...payload.entities]) {
      if (!isRecord(x.content)) continue;
      const token = this.payloadItems.get(x.content)?.get(x.id);
      if (token !== undefined && this.known.has(token)) continue;
      let byId = this.aheadPayload.get(x.content);
      if (!byId) this.aheadPayload.set(x.content, (byId = new Map()));
      if (byId.has(x.id)) continue;
      byId.set(x.id, utf8.encode(JSON.stringify(x)));
      yield;
    }
  }

  private make(world: World, snapshotAt?: string): WorldFileJob | null {
    if (!isRecord(world) || Array.isArray(world) || typeof (world as { toJSON?: unknown }).toJSON === "function")
      return null;
    const w = world as unknown as Record<string, unknown>;
    const list = w.versionSnapshots;
    if (snapshotAt !== undefined) {
      if (Object.hasOwn(w, "versionSnapshots") && list === undefined) return null;
      if (
        list !== undefined &&
        list !== null &&
        !(Array.isArray(list) && (list.length === 0 || isRecord(list[list.length - 1])))
      )
        return null;
    }
    const used = new Set<number>();
    const next = () => ++this.last;
    const parts = new Parts(this.known, used, next, this.ahead);
    const item = (into: Parts, x: unknown) => {
      const part = isRecord(x) ? into.part(x, this.items) : undefined;
      into.add(part ?? JSON.stringify(x) ?? "null");
    };
    const items = (into: Parts, l: unknown[]) => {
      into.text("[");
      for (let i = 0; i < l.length; i++) {
        if (i > 0) into.text(",");
        item(into, l[i]);
      }
      into.text("]");
    };

    parts.text(`${envelopeHead}{`);
    let separator = "";
    let slot: SnapshotSlot | null = null;
    const slotOf = (original: SnapshotSlot["original"]) => {
      const s: SnapshotSlot = { prefix: `${separator}"versionSnapshots":`, original, items: [] };
      if (Array.isArray(list)) {
        // Each item alone: the encoder joins those it keeps.
        s.items = list.map((x) => {
          const inner = new Parts(this.known, used, next, this.ahead);
          item(inner, x);
          return inner.list[0];
        });
      }
      parts.list.push(s);
      return s;
    };
    for (const key of Object.keys(w)) {
      const v = w[key];
      if (snapshotAt !== undefined && key === "versionSnapshots") {
        slot = slotOf(v === null ? "null" : "list");
        separator = ",";
        continue;
      }
      if (v === undefined || typeof v === "function" || typeof v === "symbol") continue;
      const head = `${separator}${JSON.stringify(key)}:`;
      if (Array.isArray(v)) {
        parts.text(head);
        if (v.length === 0) parts.text("[]");
        else items(parts, v);
      } else if (isRecord(v)) {
        const part = parts.part(v, this.members);
        if (part === undefined) continue;
        parts.text(head);
        parts.add(part);
      } else {
        parts.text(`${head}${JSON.stringify(v)}`);
      }
      separator = ",";
    }
    if (snapshotAt !== undefined && slot === null) slotOf("absent");
    parts.text("}}");

    const job: WorldFileJob = { parts: parts.list };
    if (snapshotAt !== undefined) {
      const token = next();
      const last =
        Array.isArray(list) && list.length > 0
          ? (list[list.length - 1] as { contentHash?: unknown }).contentHash
          : undefined;
      const payloadUsed = new Set<number>();
      job.snapshot = { at: snapshotAt, lastHash: last, token, payload: this.payload(world, payloadUsed) };
      for (const t of payloadUsed) used.add(t);
      this.payloadKept = payloadUsed;
      used.add(token);
    } else {
      const keep = [...this.payloadKept].filter((t) => this.known.has(t) && !used.has(t));
      if (keep.length > 0) job.keep = keep;
      for (const t of keep) used.add(t);
      this.payloadKept = new Set(keep);
    }
    this.known = used;
    // What was made ahead is sent now (or no longer asked for).
    this.ahead = new WeakMap();
    this.aheadPayload = new WeakMap();
    return job;
  }

  /** The parts of `snapshotPayloadText(buildSnapshotPayload(world))`. */
  private payload(world: World, used: Set<number>): FilePart[] {
    const payload = buildSnapshotPayload(world);
    const parts = new Parts(this.known, used, () => ++this.last);
    const list = (l: { id: string; content: unknown }[]) => {
      l.forEach((x, i) => {
        if (i > 0) parts.text(",");
        const { content } = x;
        if (!isRecord(content)) return parts.text(JSON.stringify(x));
        let byId = this.payloadItems.get(content);
        if (!byId) this.payloadItems.set(content, (byId = new Map()));
        const ids = byId;
        // The item is a fresh object each time: it is known by its document and id.
        parts.add(
          parts.part(
            x,
            { get: () => ids.get(x.id), set: (_v, t) => ids.set(x.id, t) },
            this.aheadPayload.get(content)?.get(x.id),
          ) as FilePart,
        );
      });
    };
    parts.text('{"chapters":[');
    list(payload.chapters);
    parts.text('],"entities":[');
    list(payload.entities);
    parts.text("]}");
    return parts.list;
  }
}
