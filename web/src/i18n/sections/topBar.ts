import { defineSection } from "../table";

const pt = {
  projectMenu: "Menu do projeto",
  unsaved: "Alterações não salvas",
  newKestrel: "Novo kestrel",
  open: "Abrir…",
  save: "Salvar",
  saveAs: "Salvar como…",
  duplicate: "Duplicar mundo",
  exportEpub: "Publicar…",
  help: "Ajuda",
  deleteKestrel: "Excluir mundo",
  saved: "Alterações salvas",
};

const en: typeof pt = {
  projectMenu: "Project menu",
  unsaved: "Unsaved changes",
  newKestrel: "New world",
  open: "Open…",
  save: "Save",
  saveAs: "Save as…",
  duplicate: "Duplicate world",
  exportEpub: "Publish…",
  help: "Help",
  deleteKestrel: "Delete world",
  saved: "Changes saved",
};

export default defineSection("topBar", pt, en);

declare module "../table" {
  interface MessageSections {
    topBar: typeof pt;
  }
}
