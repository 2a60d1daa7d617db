// Builds a large world for the benchmark: 300,000 words in 60 chapters,
// 1,000 entries, 5,000 mentions and 20 version snapshots. Deterministic.

import { addVersionSnapshot, createWorld, type Chapter, type DocNode, type Entity, type World } from "../web/src/store";

export interface WorldSize {
  chapters: number;
  wordsPerChapter: number;
  entities: number;
  mentions: number;
  snapshots: number;
}

export const largeWorld: WorldSize = {
  chapters: 60,
  wordsPerChapter: 5000,
  entities: 1000,
  mentions: 5000,
  snapshots: 20,
};

const vocabulary = (
  "o vento soprava sobre as colinas de pedra enquanto a caravana seguia para o norte " +
  "ninguém sabia ao certo quantos dias faltavam até a cidade das torres brancas e a noite " +
  "caía mais cedo a cada semana; então, com cuidado, ela abriu o mapa antigo — e sorriu."
).split(" ");

function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

export function generateWorld(size: WorldSize = largeWorld, seed = 7): World {
  const rand = random(seed);
  const base = createWorld("Mundo grande");
  const t = base.createdAt;
  const wordsPerParagraph = 50;
  const paragraphsPerChapter = Math.ceil(size.wordsPerChapter / wordsPerParagraph);
  const entities: Entity[] = Array.from({ length: size.entities }, (_, i) => ({
    id: crypto.randomUUID(),
    categoryId: base.categories[i % 3].id,
    name: `Entrada ${i}`,
    aliases: i % 10 === 0 ? [`E${i}`] : [],
    summary: "Um resumo curto.",
    tags: [],
    customFields: [{ label: "Idade", value: String(20 + (i % 50)) }],
    relations: [],
    ...(i % 4 === 0 && {
      content: {
        type: "doc",
        content: [{ type: "paragraph", content: [{ type: "text", text: `Descrição da entrada ${i}.` }] }],
      },
    }),
    createdAt: t,
    updatedAt: t,
  }));

  const chapters: Chapter[] = Array.from({ length: size.chapters }, (_, c) => {
    // A mention stands for two words (every entry's name has two), so the
    // chapter keeps exactly wordsPerChapter words.
    const mentions =
      Math.floor(((c + 1) * size.mentions) / size.chapters) - Math.floor((c * size.mentions) / size.chapters);
    const slots = new Set<number>();
    while (slots.size < mentions) {
      const at =
        Math.floor(rand() * paragraphsPerChapter) * wordsPerParagraph + Math.floor(rand() * (wordsPerParagraph - 1));
      if (!slots.has(at - 1) && !slots.has(at) && !slots.has(at + 1)) slots.add(at);
    }
    const paragraphs: DocNode[] = [];
    for (let p = 0; p < paragraphsPerChapter; p++) {
      const content: DocNode[] = [];
      let run: string[] = [];
      for (let w = 0; w < wordsPerParagraph; w++) {
        if (slots.has(p * wordsPerParagraph + w)) {
          if (run.length) content.push({ type: "text", text: run.join(" ") + " " });
          run = [];
          content.push({
            type: "entityMention",
            attrs: { entityId: entities[Math.floor(rand() * entities.length)].id, label: null },
          });
          content.push({ type: "text", text: " " });
          w++;
        } else {
          run.push(vocabulary[Math.floor(rand() * vocabulary.length)]);
        }
      }
      if (run.length) content.push({ type: "text", text: run.join(" ") });
      paragraphs.push({ type: "paragraph", content });
    }
    return {
      id: crypto.randomUUID(),
      title: `Capítulo ${c + 1}`,
      order: c,
      content: { type: "doc", content: paragraphs },
      tags: [],
      createdAt: t,
      updatedAt: t,
    };
  });

  let world: World = { ...base, entities, chapters };
  // Each snapshot follows one more edited paragraph, as successive saves would.
  for (let i = 0; i < size.snapshots; i++) {
    world = editOneParagraph(world, i);
    world = addVersionSnapshot(world, new Date(Date.parse(t) + i * 60_000).toISOString());
  }
  return world;
}

/** The world with `perEntity` relations from each entry to others spread across the world. */
export function withRelations(world: World, perEntity: number): World {
  const ids = world.entities.map((e) => e.id);
  const entities = world.entities.map((e, i) => ({
    ...e,
    relations: Array.from({ length: perEntity }, (_, k) => ({
      id: `${e.id}-${k}`,
      targetEntityId: ids[(i * 7 + k * 31 + 1) % ids.length],
      label: "conhece",
    })),
  }));
  return { ...world, entities };
}

/** The world with the words of one run of one chapter reordered: new text, same counts. */
export function editOneParagraph(world: World, n: number): World {
  const index = n % world.chapters.length;
  const chapters = world.chapters.map((c, i) => {
    if (i !== index) return c;
    const blocks = [...(c.content.content ?? [])];
    const at = n % blocks.length;
    const runs = [...(blocks[at].content ?? [])];
    const r = runs.findIndex((x) => x.type === "text" && (x.text ?? "").trim().includes(" "));
    if (r >= 0) {
      const words = runs[r].text!.trim().split(" ");
      runs[r] = { ...runs[r], text: [...words.slice(1), words[0]].join(" ") + " " };
    }
    blocks[at] = { ...blocks[at], content: runs };
    return { ...c, content: { ...c.content, content: blocks } };
  });
  return { ...world, chapters };
}
