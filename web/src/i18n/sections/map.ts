import { defineSection } from "../table";

/** "1 entry", "2 entries", "0 entries": only a count of exactly one is singular. */
const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

const pt = {
  title: "Mapa de conexões",
  counts: (entries: number, relationships: number, pairs: number) =>
    `${count(entries, "entidade", "entidades")} · ${count(relationships, "relação tipada", "relações tipadas")} · ${count(pairs, "menção", "menções")}`,
  focus: "Foco",
  world: "Mundo",
  chapters: "Capítulos",
  canvasLabel: (entries: number) => `Teia com ${count(entries, "entidade", "entidades")}`,
  nodeLabel: (name: string, mentions: number) => `${name}, ${count(mentions, "menção", "menções")}`,
  chapterLabel: (title: string, entries: number) =>
    `${title} — ${count(entries, "entidade citada", "entidades citadas")}`,
  emptyTitle: "Sua teia começa aqui",
  emptyBody:
    "Cada entidade nasce solta. Escreva um capítulo citando duas delas, ou declare uma relação na ficha — os fios aparecem sozinhos.",
  diagnostic: "Diagnóstico",
  looseEnds: "Pontas soltas",
  clusters: "Aglomerados",
  bridges: "Pontes",
  mentionCount: (mentions: number) => count(mentions, "menção", "menções"),
  openEntity: "Abrir ficha da entidade",
  depth: "Profundidade",
  mentionsLayer: (pairs: number) => `Menções · ${pairs}`,
  categories: (shown: number, total: number) => `Categorias · ${shown} de ${total}`,
  zoomIn: "Aproximar",
  zoomOut: "Afastar",
};

const en: typeof pt = {
  title: "Connection map",
  counts: (entries: number, relationships: number, pairs: number) =>
    `${count(entries, "entry", "entries")} · ${count(relationships, "typed relationship", "typed relationships")} · ${count(pairs, "mention", "mentions")}`,
  focus: "Focus",
  world: "World",
  chapters: "Chapters",
  canvasLabel: (entries: number) => `Web with ${count(entries, "entry", "entries")}`,
  nodeLabel: (name: string, mentions: number) => `${name}, ${count(mentions, "mention", "mentions")}`,
  chapterLabel: (title: string, entries: number) =>
    `${title} — ${count(entries, "entry mentioned", "entries mentioned")}`,
  emptyTitle: "Your web starts here",
  emptyBody:
    "Every entry starts on its own. Write a chapter mentioning two of them, or declare a relationship on an entry — the threads appear by themselves.",
  diagnostic: "Diagnostics",
  looseEnds: "Loose ends",
  clusters: "Clusters",
  bridges: "Bridges",
  mentionCount: (mentions: number) => count(mentions, "mention", "mentions"),
  openEntity: "Open entry",
  depth: "Depth",
  mentionsLayer: (pairs: number) => `Mentions · ${pairs}`,
  categories: (shown: number, total: number) => `Categories · ${shown} of ${total}`,
  zoomIn: "Zoom in",
  zoomOut: "Zoom out",
};

export default defineSection("map", pt, en);

declare module "../table" {
  interface MessageSections {
    map: typeof pt;
  }
}
