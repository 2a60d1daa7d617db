import { beforeEach, describe, expect, it } from "vitest";
import type { DocNode } from "./doc";
import { kestrelStore } from "./kestrelStore";
import { buildMentionIndex, chapterTimeline, entityBacklinks, type MentionBacklink } from "./mentions";
import type { World } from "./records";
import { doc, freshPage, mention, node, openWorld, para, text } from "../testing/page";

beforeEach(() => void freshPage());
const s = () => kestrelStore.getState();

function setup() {
  s().newKestrel("W");
  const cat = openWorld().categories[0].id;
  const ana = s().addEntity(cat, "Ana");
  const bia = s().addEntity(cat, "Bia");
  return { ana: ana.id, bia: bia.id, cat };
}

describe("buildMentionIndex and entityBacklinks", () => {
  it("gives one backlink per block and entity, with the block's text as excerpt", () => {
    const { ana, bia } = setup();
    const c = s().addChapter("Um");
    s().updateChapter(c.id, {
      content: doc(
        para(text("  "), mention(ana), text(" e "), mention(ana, "a moça"), text(" viram "), mention(bia), text(". ")),
        node("bulletList", node("listItem", para(text("um "), mention(bia))), node("listItem", para(text("dois")))),
        para(text("nada aqui")),
        para(mention(null), mention(""), text("ninguém")),
      ),
    });
    const index = buildMentionIndex(openWorld());
    const link = (excerpt: string): MentionBacklink => ({
      sourceType: "chapter",
      sourceId: c.id,
      sourceTitle: "Um",
      excerpt,
    });
    expect(index.get(ana)).toEqual([link("Ana e Ana viram Bia.")]);
    expect(index.get(bia)).toEqual([link("Ana e Ana viram Bia."), link("um Biadois")]);
    expect([...index.keys()]).toEqual([ana, bia]);
  });

  it("takes chapters in list order, then descriptions, and keeps deleted entities' ids", () => {
    const { ana, bia } = setup();
    const second = s().addChapter("");
    const first = s().addChapter("Primeiro");
    s().updateChapter(second.id, { order: 5, content: doc(para(mention(ana))) });
    s().updateChapter(first.id, { order: 1, content: doc(para(mention(ana), text("!"))) });
    s().updateEntity(ana, { content: doc(para(text("sou "), mention(ana))) });
    s().updateEntity(bia, { content: doc(para(text("amiga de "), mention(ana))) });
    s().deleteEntity(ana);
    const links = buildMentionIndex(openWorld()).get(ana)!;
    expect(links.map((l) => [l.sourceType, l.sourceTitle, l.excerpt])).toEqual([
      ["chapter", "", "(entidade removida)"],
      ["chapter", "Primeiro", "(entidade removida)!"],
      ["entity", "Bia", "amiga de (entidade removida)"],
    ]);
    const timeline = chapterTimeline(openWorld().chapters, links);
    expect(timeline.map((t) => [t.title, t.mentioned])).toEqual([
      ["Primeiro", true],
      ["", true],
    ]);
    const onlyDescriptions = chapterTimeline(
      openWorld().chapters,
      links.filter((l) => l.sourceType === "entity"),
    );
    expect(onlyDescriptions.every((t) => !t.mentioned)).toBe(true);
  });

  /** An independent recompute: walks each block with an explicit stack. */
  function reference(world: World): Record<string, MentionBacklink[]> {
    const names = new Map<string, string>();
    for (const e of [...world.entities].reverse()) names.set(e.id, e.name);
    const out: Record<string, MentionBacklink[]> = {};
    const sources: [MentionBacklink["sourceType"], string, string, DocNode][] = [
      ...world.chapters.map(
        (c) => ["chapter", c.id, c.title, c.content] as [MentionBacklink["sourceType"], string, string, DocNode],
      ),
      ...world.entities
        .filter((e) => e.content)
        .map((e) => ["entity", e.id, e.name, e.content!] as [MentionBacklink["sourceType"], string, string, DocNode]),
    ];
    for (const [type, id, title, content] of sources) {
      for (const block of content.content ?? []) {
        const ids: string[] = [];
        let excerpt = "";
        const stack: DocNode[] = [block];
        while (stack.length) {
          const n = stack.pop()!;
          if (n.type === "entityMention") {
            const eid = n.attrs?.entityId as string | null;
            if (eid && !ids.includes(eid)) ids.push(eid);
            excerpt += eid ? (names.get(eid) ?? "(entidade removida)") : "(entidade removida)";
          } else if (n.type === "text") excerpt += n.text;
          else for (const child of [...(n.content ?? [])].reverse()) stack.push(child);
        }
        for (const eid of ids)
          (out[eid] ??= []).push({ sourceType: type, sourceId: id, sourceTitle: title, excerpt: excerpt.trim() });
      }
    }
    return out;
  }

  it("agrees with a full recompute after random edits", () => {
    let seed = 20250305;
    const rand = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    const pick = <T>(list: T[]) => list[Math.floor(rand() * list.length)];
    const { cat } = setup();
    const inline = (ids: string[]): DocNode[] =>
      Array.from({ length: 1 + Math.floor(rand() * 4) }, () =>
        rand() < 0.5 && ids.length
          ? mention(pick(ids), rand() < 0.3 ? "rótulo" : null)
          : text(pick([" e ", "casa", " — ", ", "])),
      );
    const randomDoc = (ids: string[]) =>
      doc(
        ...Array.from({ length: 1 + Math.floor(rand() * 4) }, () =>
          rand() < 0.7
            ? para(...inline(ids))
            : node(pick(["bulletList", "blockquote"]), node("listItem", para(...inline(ids)))),
        ),
      );
    for (let step = 0; step < 400; step++) {
      const w = openWorld();
      const ids = [...w.entities.map((e) => e.id), "missing-id"];
      const r = rand();
      if (r < 0.15) s().addEntity(cat, `E${step}`);
      else if (r < 0.25) s().addChapter(rand() < 0.2 ? "" : `C${step}`);
      else if (r < 0.4 && w.chapters.length) s().updateChapter(pick(w.chapters).id, { content: randomDoc(ids) });
      else if (r < 0.5 && w.chapters.length) {
        // As the editor does: one block replaced, added or removed, the others kept as they were.
        const chapter = pick(w.chapters);
        const blocks = [...(chapter.content.content ?? [])];
        const at = Math.floor(rand() * (blocks.length + 1));
        const block = randomDoc(ids).content![0];
        if (rand() < 0.3 && blocks.length) blocks.splice(Math.min(at, blocks.length - 1), 1);
        else blocks.splice(at, rand() < 0.5 ? 1 : 0, block);
        s().updateChapter(chapter.id, { content: { ...chapter.content, content: blocks } });
      } else if (r < 0.65 && w.entities.length) s().updateEntity(pick(w.entities).id, { content: randomDoc(ids) });
      else if (r < 0.75 && w.entities.length) s().updateEntity(pick(w.entities).id, { name: `N${step}` });
      else if (r < 0.82 && w.entities.length) s().deleteEntity(pick(w.entities).id);
      else if (r < 0.88 && w.chapters.length) s().deleteChapter(pick(w.chapters).id);
      else if (w.chapters.length) s().updateChapter(pick(w.chapters).id, { title: `T${step}` });
      if (step % 25 === 24) {
        const world = openWorld();
        const expected = reference(world);
        expect(Object.fromEntries(buildMentionIndex(world))).toEqual(expected);
        for (const id of [...world.entities.map((e) => e.id), "missing-id"])
          expect(entityBacklinks(world, id)).toEqual(expected[id] ?? []);
      }
      // Asked after every edit, as the entry page asks, so that what is kept from one version is used by the next.
      const world = openWorld();
      if (world.entities.length) entityBacklinks(world, pick(world.entities).id);
    }
    expect(buildMentionIndex(openWorld()).size).toBeGreaterThan(3);
  });
});
