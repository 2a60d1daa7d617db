import { defineSection } from "../table";

const pt = {
  map: "Mapa de conexões",
  overview: "Visão geral",
  search: "Buscar no mundo…",
  chapters: "Capítulos",
  categories: "Categorias",
  tags: "Tags",
  stats: "Estatísticas de escrita",
  settings: "Configurações",
  newChapter: "Novo capítulo",
  newCategory: "Nova categoria",
  editCategory: (name: string) => `Editar ${name}`,
  newEntityIn: (name: string) => `Nova entidade em ${name}`,
  noChapters: "Nenhum capítulo ainda",
  noEntities: "Nenhuma entidade ainda",
  noTags: "Nenhuma tag ainda",
  deleteChapter: "Excluir capítulo",
  openMenu: "Abrir menu",
  renameChapter: "Renomear capítulo",
};

const en: typeof pt = {
  map: "Connection map",
  overview: "Overview",
  search: "Search this world…",
  chapters: "Chapters",
  categories: "Categories",
  tags: "Tags",
  stats: "Writing stats",
  settings: "Settings",
  newChapter: "New chapter",
  newCategory: "New category",
  editCategory: (name: string) => `Edit ${name}`,
  newEntityIn: (name: string) => `New entry in ${name}`,
  noChapters: "No chapters yet",
  noEntities: "Nothing here yet",
  noTags: "No tags yet",
  deleteChapter: "Delete chapter",
  openMenu: "Open menu",
  renameChapter: "Rename chapter",
};

export default defineSection("sidebar", pt, en);

declare module "../table" {
  interface MessageSections {
    sidebar: typeof pt;
  }
}
