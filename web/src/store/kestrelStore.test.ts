import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emptyDoc, worldPieceCount, worldWordCount } from "./doc";
import { applyWritingProgress, createWorld, kestrelStore, type KestrelState } from "./kestrelStore";
import type { World, WritingStats } from "./records";
import { doc, freshPage, mention, openWorld, para, text } from "../testing/page";
import { buildWorld } from "../testing/world";

const T0 = new Date("2025-03-05T10:00:00.000Z");
const T1 = new Date("2025-03-05T11:00:00.000Z");
const actions = () => kestrelStore.getState();

interface Fixture {
  world: World;
  catWithTemplate: string;
  plainCat: string;
  entity: string;
  chapter: string;
  tag: string;
}

/** A saved world with a templated category, one entity, one chapter and one tag used by both. */
function savedFixture(): Fixture {
  const s = actions();
  s.newKestrel("Saga");
  const catWithTemplate = s.addCategory("Povo", "red", ["Idade", "Origem"]).id;
  const plainCat = openWorld().categories[0].id;
  const tag = s.ensureTag("Guerra").id;
  const entity = s.addEntity(plainCat, "Ana").id;
  const chapter = s.addChapter("Um").id;
  s.updateEntity(entity, { tags: [tag] });
  s.updateChapter(chapter, { tags: [tag], content: doc(para(text("Era uma vez"), mention(entity))) });
  s.setKestrel(openWorld(), "/mundos/saga.kestrel");
  return { world: openWorld(), catWithTemplate, plainCat, entity, chapter, tag };
}

beforeEach(() => {
  freshPage();
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
});
afterEach(() => vi.useRealTimers());

describe("a new world", () => {
  it("has the three default categories and nothing else", () => {
    actions().newKestrel("  Saga ");
    const w = openWorld();
    expect(Object.keys(w)).toEqual([
      "id",
      "name",
      "categories",
      "entities",
      "chapters",
      "tags",
      "createdAt",
      "updatedAt",
    ]);
    expect(w.name).toBe("  Saga ");
    expect(w.categories.map((c) => [c.name, c.color, c.createdAt, Object.keys(c).length])).toEqual([
      ["Personagem", "oklch(58% .13 35)", T0.toISOString(), 4],
      ["Lugar", "oklch(58% .13 150)", T0.toISOString(), 4],
      ["Objeto", "oklch(60% .13 85)", T0.toISOString(), 4],
    ]);
    expect([w.entities, w.chapters, w.tags]).toEqual([[], [], []]);
    expect(w.updatedAt).toBe(w.createdAt);
    expect(actions()).toMatchObject({ filePath: null, isDirty: true });
  });
});

type Row = [
  name: string,
  act: (s: KestrelState, f: Fixture) => void,
  effect: { stamp: boolean; dirty: boolean },
  check: (after: World, f: Fixture) => void,
];

const edits = { stamp: true, dirty: true };

const rows: Row[] = [
  [
    "renameKestrel",
    (s) => s.renameKestrel("Nova", "Sinopse"),
    edits,
    (w) => expect([w.name, w.description]).toEqual(["Nova", "Sinopse"]),
  ],
  [
    "renameKestrel without a description",
    (s) => {
      s.renameKestrel("A", "x");
      s.renameKestrel("B");
    },
    edits,
    (w) => expect("description" in w).toBe(false),
  ],
  ["setCover", (s) => s.setCover({ ratio: "2:3" } as never), edits, (w) => expect(w.cover).toEqual({ ratio: "2:3" })],
  [
    "setPublishSettings",
    (s) => s.setPublishSettings({ format: "pdf" } as never),
    edits,
    (w) => expect(w.publish).toEqual({ format: "pdf" }),
  ],
  [
    "setWorldMap",
    (s) => s.setWorldMap({ dataUrl: "data:image/jpeg;base64,AA==" }),
    edits,
    (w) => expect(w.worldMap?.dataUrl).toMatch(/^data:/),
  ],
  [
    "setWorldMap with none",
    (s) => {
      s.setWorldMap({ dataUrl: "d" });
      s.setWorldMap();
    },
    edits,
    (w) => expect("worldMap" in w).toBe(false),
  ],
  [
    "updateKestrelMetadata merges and removes",
    (s) => {
      s.updateKestrelMetadata({ author: "Eu", keywords: ["a"] });
      s.updateKestrelMetadata({ author: undefined, series: "S" });
    },
    edits,
    (w) => expect(w.metadata).toEqual({ keywords: ["a"], series: "S" }),
  ],
  [
    "addCategory with an empty field list",
    (s) => void s.addCategory("Magia", "blue", []),
    edits,
    (w) =>
      expect(w.categories.at(-1)).toEqual({
        id: expect.any(String),
        name: "Magia",
        color: "blue",
        createdAt: T1.toISOString(),
      }),
  ],
  [
    "updateCategory with an empty field list",
    (s, f) => s.updateCategory(f.catWithTemplate, { fieldTemplate: [] }),
    edits,
    (w, f) => expect(w.categories.find((c) => c.id === f.catWithTemplate)?.fieldTemplate).toEqual([]),
  ],
  [
    "deleteCategory takes its entities along, not their mentions",
    (s, f) => {
      s.addEntity(f.catWithTemplate, "fica");
      s.deleteCategory(f.plainCat);
    },
    edits,
    (w, f) => {
      expect(w.categories.map((c) => c.id)).not.toContain(f.plainCat);
      expect(w.entities.map((e) => e.name)).toEqual(["fica"]);
      expect(JSON.stringify(w.chapters[0].content)).toContain(f.entity);
    },
  ],
  [
    "addEntity starts with the category's fields",
    (s, f) => void s.addEntity(f.catWithTemplate, "Bia"),
    edits,
    (w) => {
      const e = w.entities.at(-1)!;
      expect(e).toEqual({
        id: expect.any(String),
        categoryId: e.categoryId,
        name: "Bia",
        aliases: [],
        summary: "",
        tags: [],
        customFields: [
          { label: "Idade", value: "" },
          { label: "Origem", value: "" },
        ],
        relations: [],
        createdAt: T1.toISOString(),
        updatedAt: T1.toISOString(),
      });
    },
  ],
  [
    "updateEntity stamps the entity too",
    (s, f) => s.updateEntity(f.entity, { name: "Ana Clara" }),
    edits,
    (w) =>
      expect([w.entities[0].name, w.entities[0].updatedAt, w.entities[0].createdAt]).toEqual([
        "Ana Clara",
        T1.toISOString(),
        T0.toISOString(),
      ]),
  ],
  ["deleteEntity", (s, f) => s.deleteEntity(f.entity), edits, (w) => expect(w.entities).toEqual([])],
  [
    "addChapter",
    (s) => void s.addChapter("Dois"),
    edits,
    (w) =>
      expect(w.chapters.at(-1)).toEqual({
        id: expect.any(String),
        title: "Dois",
        order: 1,
        content: emptyDoc,
        tags: [],
        createdAt: T1.toISOString(),
        updatedAt: T1.toISOString(),
      }),
  ],
  [
    "updateChapter",
    (s, f) => s.updateChapter(f.chapter, { reviewed: true }),
    edits,
    (w) => expect([w.chapters[0].reviewed, w.chapters[0].updatedAt]).toEqual([true, T1.toISOString()]),
  ],
  ["deleteChapter", (s, f) => s.deleteChapter(f.chapter), edits, (w) => expect(w.chapters).toEqual([])],
  [
    "ensureTag of a new name",
    (s) => void s.ensureTag("Paz"),
    edits,
    (w) => expect(w.tags.map((t) => t.name)).toEqual(["Guerra", "Paz"]),
  ],
  [
    "ensureTag of an existing name in other case",
    (s) => void s.ensureTag("GUERRA"),
    { stamp: false, dirty: false },
    (w) => expect(w.tags).toHaveLength(1),
  ],
  ["renameTag", (s, f) => s.renameTag(f.tag, ""), edits, (w) => expect(w.tags[0].name).toBe("")],
  [
    "deleteTag leaves no record holding it",
    (s, f) => s.deleteTag(f.tag),
    edits,
    (w) => {
      expect([w.tags, w.entities[0].tags, w.chapters[0].tags]).toEqual([[], [], []]);
      expect(w.entities[0].updatedAt).toBe(T0.toISOString());
    },
  ],
  [
    "recordWritingProgress sets the baseline first",
    (s) => s.recordWritingProgress(),
    { stamp: false, dirty: true },
    (w) =>
      expect(w.writingStats).toEqual({
        dailyWords: {},
        lastKnownTotal: 4,
        wordBaseline: { words: 4, lastKnownTotal: 4 },
      }),
  ],
  [
    "setMonthlyGoal",
    (s) => s.setMonthlyGoal(50000),
    edits,
    (w) =>
      expect(w.writingStats).toEqual({
        dailyWords: {},
        lastKnownTotal: 4,
        wordBaseline: { words: 4, lastKnownTotal: 4 },
        monthlyGoal: 50000,
      }),
  ],
  [
    "setMonthlyGoal with null",
    (s) => {
      s.setMonthlyGoal(10);
      s.setMonthlyGoal(null);
    },
    edits,
    (w) =>
      expect(w.writingStats).toEqual({
        dailyWords: {},
        lastKnownTotal: 4,
        wordBaseline: { words: 4, lastKnownTotal: 4 },
      }),
  ],
  [
    "recordVersionSnapshot",
    (s) => s.recordVersionSnapshot(),
    { stamp: false, dirty: true },
    (w) => expect(w.versionSnapshots).toHaveLength(1),
  ],
  [
    "recordShare",
    (s) => s.recordShare({ text: " Era  uma vez ", kind: "quote" }),
    edits,
    (w) => expect(w.sharedExcerpts?.map((e) => [e.text, e.shareCount])).toEqual([["Era uma vez", 1]]),
  ],
  [
    "recordShare of white space",
    (s) => s.recordShare({ text: "  ", kind: "quote" }),
    { stamp: false, dirty: false },
    (w) => expect(w.sharedExcerpts).toBeUndefined(),
  ],
  ...(
    [
      "updateCategory",
      "deleteCategory",
      "updateEntity",
      "deleteEntity",
      "updateChapter",
      "deleteChapter",
      "renameTag",
      "deleteTag",
    ] as const
  ).map((name): Row => [
    `${name} of an id no record has`,
    (s) => (s[name] as (id: string, arg: never) => void)("nobody", { name: "x" } as never),
    edits,
    (w, f) => expect({ ...w, updatedAt: "" }).toEqual({ ...f.world, updatedAt: "" }),
  ]),
];

describe("editing actions", () => {
  it.each(rows)("%s", (_, act, effect, check) => {
    const f = savedFixture();
    const frozen = JSON.stringify(f.world);
    vi.setSystemTime(T1);
    act(actions(), f);
    const after = openWorld();
    check(after, f);
    expect(after.updatedAt).toBe(effect.stamp ? T1.toISOString() : T0.toISOString());
    expect(actions().isDirty).toBe(effect.dirty);
    expect(actions().filePath).toBe("/mundos/saga.kestrel");
    expect(JSON.stringify(f.world)).toBe(frozen); // the old world is untouched
    expect(after === f.world).toBe(!effect.dirty);
  });

  it("change nothing and notify nobody without a world, though add actions still build records", () => {
    const calls = vi.fn();
    const stop = kestrelStore.subscribe(calls);
    const s = actions();
    expect(s.addCategory("C", "red").name).toBe("C");
    expect(s.addEntity("c", "E").name).toBe("E");
    expect(s.addChapter("T").order).toBe(0);
    expect(s.ensureTag("t").name).toBe("t");
    for (const row of rows)
      row[1](actions(), {
        world: createWorld("x"),
        catWithTemplate: "a",
        plainCat: "b",
        entity: "c",
        chapter: "d",
        tag: "e",
      });
    stop();
    expect(calls).not.toHaveBeenCalled();
    expect(actions()).toMatchObject({ kestrel: null, filePath: null, isDirty: false });
  });

  it("keep keys the model does not name, on every record, through every action", () => {
    const f = savedFixture();
    const w = f.world;
    const extra = { plugin: { x: [1, null] } };
    actions().setKestrel(
      {
        ...w,
        ...extra,
        categories: w.categories.map((c) => ({ ...c, ...extra })),
        entities: w.entities.map((e) => ({ ...e, ...extra })),
        chapters: w.chapters.map((c) => ({ ...c, ...extra })),
        tags: w.tags.map((t) => ({ ...t, ...extra })),
      } as World,
      "/p",
    );
    for (const [name, act] of rows)
      if (!/deleteCategory|deleteEntity|deleteChapter|deleteTag leaves/.test(name)) act(actions(), f);
    const after = openWorld() as unknown as Record<string, unknown> & World;
    expect(after.plugin).toEqual(extra.plugin);
    for (const list of [
      after.categories.slice(0, 1),
      after.entities.slice(0, 1),
      after.chapters.slice(0, 1),
      after.tags.slice(0, 1),
    ]) {
      expect(list[0]).toMatchObject(extra);
    }
  });
});

describe("chapter order", () => {
  it.each([
    [3, 1, 2, ["1", "2", "3"]],
    [4, 2, 2, ["2", "4", "3"]],
  ])("with %i chapters, %i deleted, the new one gets order %i", (created, deleted, order, titles) => {
    actions().newKestrel("W");
    const ids = Array.from({ length: created }, (_, i) => actions().addChapter(String(i)).id);
    for (const id of ids.slice(0, deleted)) actions().deleteChapter(id);
    expect(actions().addChapter(String(created)).order).toBe(order);
    const listed = [...openWorld().chapters].sort((a, b) => a.order - b.order).map((c) => c.title);
    expect(listed).toEqual(titles);
  });
});

describe("state transitions", () => {
  it("restoreKestrel keeps the path, stamps and marks unsaved", () => {
    const f = savedFixture();
    vi.setSystemTime(T1);
    actions().restoreKestrel({ ...f.world, name: "cópia" });
    expect(actions()).toMatchObject({ filePath: "/mundos/saga.kestrel", isDirty: true });
    expect([openWorld().name, openWorld().updatedAt]).toEqual(["cópia", T1.toISOString()]);
  });

  it("markSaved keeps the world's time and clears unsaved changes", () => {
    savedFixture();
    actions().renameKestrel("x");
    const w = openWorld();
    vi.setSystemTime(T1);
    actions().markSaved("/novo.kestrel", w);
    expect(actions()).toMatchObject({ kestrel: w, filePath: "/novo.kestrel", isDirty: false });
    expect(openWorld().updatedAt).toBe(T0.toISOString());
  });

  it("closeKestrel forgets world and path", () => {
    savedFixture();
    actions().closeKestrel();
    expect(actions()).toMatchObject({ kestrel: null, filePath: null, isDirty: false });
  });
});

describe("writing progress", () => {
  it("credits added and removed words to today's local date", () => {
    const s = actions();
    s.newKestrel("W");
    const c = s.addChapter("c");
    const words = (n: number) => doc(para(text(Array.from({ length: n }, () => "w").join(" "))));
    s.updateChapter(c.id, { content: words(100) });
    s.recordWritingProgress();
    s.markSaved("/p");
    const baseline = openWorld();
    s.recordWritingProgress();
    expect(openWorld()).toBe(baseline);
    expect(actions().isDirty).toBe(false);
    s.updateChapter(c.id, { content: words(60) });
    s.recordWritingProgress();
    s.updateChapter(c.id, { content: words(75) });
    s.recordWritingProgress();
    expect(openWorld().writingStats).toEqual({
      dailyWords: { "2025-03-05": -25 },
      lastKnownTotal: 75,
      wordBaseline: { words: 75, lastKnownTotal: 75 },
    });
  });

  it("counts a rename of a mentioned entity like typed words, and keeps other days and the goal", () => {
    const w: World = {
      ...buildWorld({ entities: ["Ana"], chapters: [{ title: "", paragraphs: ["[[Ana]]"] }] }),
      writingStats: { dailyWords: { "2025-03-01": 7 }, lastKnownTotal: 1, monthlyGoal: 9 },
    };
    const renamed = { ...w, entities: [{ ...w.entities[0], name: "Ana Maria Souza" }] };
    expect(worldWordCount(renamed)).toBe(3);
    expect(applyWritingProgress(renamed, new Date(2025, 2, 5)).writingStats).toEqual({
      dailyWords: { "2025-03-01": 7, "2025-03-05": 2 },
      lastKnownTotal: 3,
      wordBaseline: { words: 3, lastKnownTotal: 3 },
      monthlyGoal: 9,
    });
  });

  // A chapter of dialogue: 4 words, 8 pieces as earlier versions counted.
  const dialogue = "— [[Iara]], espera! — gritou [[Ana]].";
  const longer = `${dialogue} — Não! — disse.`; // 6 words, 12 pieces
  // Each case: the record before, the chapter now, the day's words after, and the record's counts after.
  it.each<[string, WritingStats, string, number | undefined, number, number]>([
    [
      "a file from an earlier version, nothing written since",
      { dailyWords: {}, lastKnownTotal: 8 },
      dialogue,
      undefined,
      4,
      8,
    ],
    ["a file from an earlier version, words written since", { dailyWords: {}, lastKnownTotal: 4 }, dialogue, 4, 4, 8],
    [
      "recorded here, nothing written since",
      { dailyWords: {}, lastKnownTotal: 8, wordBaseline: { words: 4, lastKnownTotal: 8 } },
      dialogue,
      undefined,
      4,
      8,
    ],
    [
      "recorded here, dialogue written since",
      { dailyWords: {}, lastKnownTotal: 8, wordBaseline: { words: 4, lastKnownTotal: 8 } },
      longer,
      2,
      6,
      12,
    ],
    [
      "recorded here, then by an earlier version",
      { dailyWords: {}, lastKnownTotal: 10, wordBaseline: { words: 4, lastKnownTotal: 8 } },
      longer,
      2,
      6,
      12,
    ],
    [
      "a record whose counts are no numbers",
      { dailyWords: {}, lastKnownTotal: "x" as never, wordBaseline: "y" as never },
      dialogue,
      undefined,
      4,
      8,
    ],
  ])("credits no words nobody wrote: %s", (_, before, paragraph, credited, words, pieces) => {
    const w: World = {
      ...buildWorld({ entities: ["Iara", "Ana"], chapters: [{ title: "", paragraphs: [paragraph] }] }),
      writingStats: before,
    };
    const after = applyWritingProgress(w, new Date(2025, 2, 5)).writingStats!;
    expect(after).toEqual({
      dailyWords: credited === undefined ? {} : { "2025-03-05": credited },
      lastKnownTotal: pieces,
      wordBaseline: { words, lastKnownTotal: pieces },
    });
    // An earlier version compares its count, every piece, with the record's total: it finds nothing new.
    expect(worldPieceCount(w)).toBe(after.lastKnownTotal);
  });
});
