import { defineSection } from "../table";

const pt = {
  deleteCategory: "Excluir categoria",
  fieldPlaceholder: "Ex: Idade",
  name: "Nome",
  fieldTemplate: "Campos padrão para novas entidades",
  newCategory: "Nova categoria",
  editCategory: "Editar categoria",
  color: "Cor",
  chooseColor: (color: string) => `Selecionar cor ${color}`,
  colorName: (index: number) =>
    ["terracota", "laranja", "ocre", "verde", "verde-água", "turquesa", "azul-celeste", "azul", "roxo", "rosa"][
      index
    ] ?? `${index + 1}`,
};

const en: typeof pt = {
  deleteCategory: "Delete category",
  fieldPlaceholder: "e.g. Age",
  name: "Name",
  fieldTemplate: "Default fields for new entries",
  newCategory: "New category",
  editCategory: "Edit category",
  color: "Colour",
  chooseColor: (color: string) => `Choose colour ${color}`,
  colorName: (index: number) =>
    ["terracotta", "orange", "ochre", "green", "sea green", "turquoise", "sky blue", "blue", "purple", "pink"][index] ??
    `${index + 1}`,
};

export default defineSection("category", pt, en);

declare module "../table" {
  interface MessageSections {
    category: typeof pt;
  }
}
