import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { i18nStore } from "../i18n";
import {
  countWorldAhead,
  docPlainText,
  docWordCount,
  emptyDoc,
  entityNameResolver,
  localDateKey,
  newId,
  normalizeMentionSpacing,
  nowIso,
  worldPieceCount,
  worldWordCount,
  type DocNode,
} from "./doc";
import { createWorld } from "./kestrelStore";
import { doc, freshPage, mention, node, para, text } from "../testing/page";
import type { World } from "./records";

function worldWith(chapters: DocNode[], entities: { id: string; name: string }[] = []): World {
  const w = createWorld("W");
  return {
    ...w,
    entities: entities.map((e) => ({
      ...e,
      categoryId: "c",
      aliases: [],
      summary: "",
      tags: [],
      customFields: [],
      relations: [],
      createdAt: w.createdAt,
      updatedAt: w.createdAt,
    })),
    chapters: chapters.map((content, i) => ({
      id: `ch${i}`,
      title: "",
      order: i,
      content,
      tags: [],
      createdAt: w.createdAt,
      updatedAt: w.createdAt,
    })),
  };
}

beforeEach(() => void freshPage());
afterEach(() => i18nStore.getState().setLocale("pt"));

describe("plain text and word counts", () => {
  const ana = worldWith([], [{ id: "e1", name: "Ana Clara" }]);
  const names = entityNameResolver(ana);

  it.each<[string, DocNode, number, number]>([
    ["the empty document", emptyDoc, 0, 0],
    ["one word in two runs, bold then plain", doc(para(text("pa", ["bold"]), text("lavra"))), 2, 2],
    ["two words around a hard break", doc(para(text("um"), { type: "hardBreak" }, text("dois"))), 2, 2],
    ["a labelled mention", doc(para(mention("e1", "o rei"))), 2, 2],
    ["an unlabelled mention", doc(para(mention("e1"))), 0, 2],
    ["a mention of a deleted entity", doc(para(mention("gone"))), 0, 2],
    ["punctuation standing alone is no word", doc(para(text("sim , não — … 42 % ?!"))), 3, 3],
    ["white space of every kind", doc(para(text("a\u00a0b\u2003c\u3000d\ufeffe"))), 5, 5],
  ])("%s", (_, d, plain, named) => {
    expect(docWordCount(d)).toBe(plain);
    expect(docWordCount(d, names)).toBe(named);
  });

  // Each case: a paragraph, its words, and the pieces earlier versions counted.
  it.each<[string, DocNode[], number, number]>([
    [
      "dialogue with dashes and mentions",
      [text("— "), mention("e1", "Iara"), text(", espera! — gritou "), mention("e1", "Ana"), text(".")],
      4,
      8,
    ],
    ["a mention and the punctuation after it", [mention("e1"), text("!")], 2, 3],
    ["a mention and a word's ending after it", [text("o livro de "), mention("e1", "Ana"), text("'s")], 4, 5],
    ["a mention, a space, then punctuation", [mention("e1", "Ana"), text(" .")], 1, 2],
    ["a mention of a name without letters, then letters", [mention("e1", "—"), text("s")], 1, 2],
    ["digits are words, symbols are not", [text("em 1984, às 7h — 🙂 ** #")], 4, 8],
    ["words of other scripts", [text("Ὀδυσσεύς 東京 ٣")], 3, 3],
  ])("%s", (_, inline, words, pieces) => {
    const d = doc(para(...inline));
    expect(docWordCount(d, names)).toBe(words);
    expect(worldPieceCount(worldWith([d], [{ id: "e1", name: "Ana Clara" }]))).toBe(pieces);
  });

  it("counts the word after a mention that reads as nothing", () => {
    expect(docWordCount(doc(para(mention("e1"), text("x"))))).toBe(1);
  });

  it("puts one space before every child", () => {
    expect(docPlainText(emptyDoc)).toBe(" ");
    expect(docPlainText(doc(para(text("a"), mention("e1"), text("b"))), names)).toBe("  a Ana Clara b");
  });

  it("counts the chapters' words with entity names, and follows a rename", () => {
    const w = worldWith(
      [doc(para(text("Falou com"), mention("e1"))), doc(para(text("fim")))],
      [{ id: "e1", name: "Ana" }],
    );
    expect(worldWordCount(w)).toBe(4);
    expect(worldWordCount({ ...w, entities: [{ ...w.entities[0], name: "Ana Clara Souza" }] })).toBe(6);
  });

  it("counts ahead, a chapter a step, what a later count of the world then only adds up", () => {
    // Each document counts the times its children are read.
    let reads = 0;
    const watched = (d: DocNode): DocNode => {
      const children = d.content?.map(watched);
      return children
        ? new Proxy(
            { ...d, content: children },
            { get: (t, k, r) => (k === "content" && reads++, Reflect.get(t, k, r)) },
          )
        : d;
    };
    const w = worldWith(
      [doc(para(text("Falou com"), mention("e1"), text(", e foi."))), doc(para(text("fim")))].map(watched),
      [{ id: "e1", name: "Ana" }],
    );
    const copy = (): World => JSON.parse(JSON.stringify(w));
    const expected = [worldWordCount(copy()), worldPieceCount(copy())];
    const steps = countWorldAhead(w);
    let count = 0;
    while (!steps.next().done) count++;
    expect(count).toBe(4);
    reads = 0;
    expect([worldWordCount(w), worldPieceCount(w)]).toEqual(expected);
    expect(reads).toBe(0);
    // A chapter edited since is counted again, the other is not.
    const edited = {
      ...w,
      chapters: [w.chapters[0], { ...w.chapters[1], content: watched(doc(para(text("o fim")))) }],
    };
    expect(worldWordCount(edited)).toBe(expected[0] + 1);
    expect(reads).toBeGreaterThan(0);
  });

  it("counts a long chapter ahead a few blocks a step, to the same counts", () => {
    const long = doc(
      ...Array.from({ length: 40 }, (_, i) =>
        para(text(`bloco ${i} com`), mention("e1"), text(i % 2 ? ", e foi." : "e mais")),
      ),
    );
    const w = worldWith([long, doc(para(text("fim")))], [{ id: "e1", name: "Ana Clara" }]);
    const expected = [worldWordCount(JSON.parse(JSON.stringify(w))), worldPieceCount(JSON.parse(JSON.stringify(w)))];
    const steps = countWorldAhead(w);
    let count = 0;
    while (!steps.next().done) count++;
    // Per rule: the 40 blocks in three steps (16, 16, then the last 8 with the chapter), and the short chapter.
    expect(count).toBe(2 * (3 + 1));
    expect([worldWordCount(w), worldPieceCount(w)]).toEqual(expected);
  });
});

describe("entityNameResolver", () => {
  it("keeps the language of the moment it was made", () => {
    const w = worldWith([], [{ id: "e1", name: "" }]);
    const pt = entityNameResolver(w);
    i18nStore.getState().setLocale("en");
    const en = entityNameResolver(w);
    expect([pt("e1"), pt("x"), en("x")]).toEqual(["", "(entidade removida)", "(deleted entity)"]);
  });
});

describe("normalizeMentionSpacing", () => {
  const m = mention("e1");
  it.each<[string, DocNode, DocNode]>([
    ["space and comma after a mention", para(m, text(" , e")), para(m, text(", e"))],
    ["no-break space before an exclamation mark", para(m, text("\u00a0!")), para(m, text("!"))],
    ["several spaces before a closing quote", para(m, text("  \u201d")), para(m, text("\u201d"))],
    ["space and a letter", para(m, text(" e então")), para(m, text(" e então"))],
    ["space and comma at the start of a paragraph", para(text(" , e")), para(text(" , e"))],
    [
      "the same text after a hard break",
      para(m, { type: "hardBreak" }, text(" , e")),
      para(m, { type: "hardBreak" }, text(" , e")),
    ],
    [
      "inside a list item in a quote",
      node("blockquote", node("bulletList", node("listItem", para(m, text(" ."))))),
      node("blockquote", node("bulletList", node("listItem", para(m, text("."))))),
    ],
  ])("%s", (_, input, expected) => {
    const before = JSON.stringify(input);
    expect(normalizeMentionSpacing(doc(input))).toEqual(doc(expected));
    expect(JSON.stringify(input)).toBe(before);
  });

  it("gives back a node without children unchanged", () => {
    const p = para();
    expect(normalizeMentionSpacing(p)).toBe(p);
  });
});

describe("identifiers, times and dates", () => {
  it("makes version-4 UUIDs and 24-character UTC times", () => {
    expect(newId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(nowIso()).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  it("keys days by the local date", () => {
    // West of UTC, 23:30 local is already the next day in UTC.
    const zone = process.env.TZ;
    process.env.TZ = "America/Sao_Paulo";
    const late = new Date(2025, 2, 5, 23, 30);
    expect(late.toISOString().slice(0, 10)).toBe("2025-03-06");
    expect(localDateKey(late)).toBe("2025-03-05");
    expect(localDateKey(new Date(2025, 10, 9))).toBe("2025-11-09");
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });
});

describe("docWordCount over shared blocks", () => {
  it("reuses counts of unchanged blocks yet follows renamed mentions", () => {
    const plain = { type: "paragraph", content: [{ type: "text", text: "um dois três" }] };
    const withMention = {
      type: "paragraph",
      content: [
        { type: "text", text: "viu " },
        { type: "entityMention", attrs: { entityId: "e1", label: null } },
      ],
    };
    const doc = { type: "doc", content: [plain, withMention] };
    expect(docWordCount(doc, () => "Ana")).toBe(5);
    expect(docWordCount(doc, () => "Ana Lima Souza")).toBe(7);
    // An edit builds new objects on the edited path only; the old block keeps its count.
    const edited = { type: "doc", content: [plain, { type: "paragraph", content: [{ type: "text", text: "fim" }] }] };
    expect(docWordCount(edited)).toBe(4);
  });

  it("keeps counts of blocks with mentions for a world's names, and counts anew after a rename or a language change", () => {
    const chapter = doc(para(text("viu"), mention("e1")), para(text("e"), mention("gone")));
    const w = worldWith([chapter], [{ id: "e1", name: "Ana" }]);
    // The same entity list and language give the same resolver, and the same count.
    expect(entityNameResolver({ ...w })).toBe(entityNameResolver(w));
    expect(docWordCount(chapter, entityNameResolver(w))).toBe(5);
    expect(docWordCount(chapter, entityNameResolver(w))).toBe(5);
    const renamed = { ...w, entities: [{ ...w.entities[0], name: "Ana Lima Souza" }] };
    expect(docWordCount(chapter, entityNameResolver(renamed))).toBe(7);
    expect(docWordCount(chapter, entityNameResolver(w))).toBe(5);
    // "(entidade removida)" and "(deleted entity)" are both two words: a one-word text shows the count follows the language.
    i18nStore.setState((s) => ({ t: { ...s.t, common: { ...s.t.common, removedEntity: "(apagada)" } } }));
    expect(docWordCount(chapter, entityNameResolver(w))).toBe(4);
  });
});
