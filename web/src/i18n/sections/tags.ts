import { defineSection } from "../table";

const pt = {
  addTag: "Adicionar tag…",
  addTagAction: "Adicionar tag",
  removeTag: (name: string) => `Remover tag ${name}`,
  taggedItems: (n: number) => `${n} ${n === 1 ? "item marcado" : "itens marcados"} com esta tag.`,
  chapters: "Capítulos",
  entities: "Entidades",
  deleteTag: "Excluir tag",
  tagName: "Nome da tag",
};

const en: typeof pt = {
  addTag: "Add tag…",
  addTagAction: "Add tag",
  removeTag: (name: string) => `Remove tag ${name}`,
  taggedItems: (n: number) => `${n} ${n === 1 ? "item" : "items"} tagged with this.`,
  chapters: "Chapters",
  entities: "Entries",
  deleteTag: "Delete tag",
  tagName: "Tag name",
};

export default defineSection("tags", pt, en);

declare module "../table" {
  interface MessageSections {
    tags: typeof pt;
  }
}
