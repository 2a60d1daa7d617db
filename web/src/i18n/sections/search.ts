import { defineSection } from "../table";

const q = (text: string) => `"${text}"`;

const pt = {
  placeholder: "Buscar no mundo…",
  category: "Categoria",
  all: "todas",
  prompt: "Digite algo para buscar no kestrel.",
  titles: "Títulos",
  content: "Conteúdo",
  tags: "Tags",
  results: (n: number) => `${n} ${n === 1 ? "resultado" : "resultados"}`,
  snippets: (n: number) => `${n} ${n === 1 ? "trecho" : "trechos"}`,
  noTitleMatch: (query: string) => `nenhum título corresponde a ${q(query)}`,
  noContentMatch: (query: string) => `nenhum trecho corresponde a ${q(query)}`,
  noTagMatch: (query: string) => `nenhuma tag corresponde a ${q(query)}`,
  chapter: "Capítulo",
};

const en: typeof pt = {
  placeholder: "Search this world…",
  category: "Category",
  all: "all",
  prompt: "Type something to search this world.",
  titles: "Titles",
  content: "Content",
  tags: "Tags",
  results: (n: number) => `${n} ${n === 1 ? "result" : "results"}`,
  snippets: (n: number) => `${n} ${n === 1 ? "passage" : "passages"}`,
  noTitleMatch: (query: string) => `no title matches ${q(query)}`,
  noContentMatch: (query: string) => `no passage matches ${q(query)}`,
  noTagMatch: (query: string) => `no tag matches ${q(query)}`,
  chapter: "Chapter",
};

export default defineSection("search", pt, en);

declare module "../table" {
  interface MessageSections {
    search: typeof pt;
  }
}
