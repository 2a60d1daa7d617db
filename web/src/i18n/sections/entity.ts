import { defineSection } from "../table";

const pt = {
  summary: "Resumo",
  summaryPlaceholder: "Escreva um resumo…",
  description: "Descrição",
  customFields: "Campos personalizados",
  relations: "Relações",
  timeline: "Linha do tempo",
  mentionedIn: "Mencionada em",
  history: "Histórico",
  share: "Compartilhar",
  deleteEntity: "Excluir entidade",
  noMentions: "Nenhuma menção ainda.",
  noChapters: "Nenhum capítulo ainda.",
  noOtherEntities: "Nenhuma outra entidade pra relacionar ainda.",
  relationLabel: "rótulo (ex: filho de)",
  searchEntity: "Buscar entidade…",
  removeField: (label: string) => `Remover campo ${label}`,
  privateField: "Anotação privada: fica fora do glossário exportado",
  publicField: "Sai no glossário exportado",
  removeRelation: (name: string) => `Remover relação com ${name}`,
  fieldName: "Campo",
  entityName: "Nome da entidade",
  category: "Categoria",
  fieldLabel: "Nome do campo",
  fieldValue: (label: string) => (label === "" ? "Valor do campo" : `Valor de ${label}`),
};

const en: typeof pt = {
  summary: "Summary",
  summaryPlaceholder: "Write a summary…",
  description: "Description",
  customFields: "Custom fields",
  relations: "Relationships",
  timeline: "Timeline",
  mentionedIn: "Mentioned in",
  history: "History",
  share: "Share",
  deleteEntity: "Delete entry",
  noMentions: "No mentions yet.",
  noChapters: "No chapters yet.",
  noOtherEntities: "Nothing else to link to yet.",
  relationLabel: "label (e.g. child of)",
  searchEntity: "Search…",
  removeField: (label: string) => `Remove field ${label}`,
  privateField: "Private note: stays out of the exported glossary",
  publicField: "Goes into the exported glossary",
  removeRelation: (name: string) => `Remove relationship with ${name}`,
  fieldName: "Field",
  entityName: "Entry name",
  category: "Category",
  fieldLabel: "Field name",
  fieldValue: (label: string) => (label === "" ? "Field value" : `Value of ${label}`),
};

export default defineSection("entity", pt, en);

declare module "../table" {
  interface MessageSections {
    entity: typeof pt;
  }
}
