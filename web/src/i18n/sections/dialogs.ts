import { defineSection } from "../table";

const q = (text: string) => `"${text}"`;

const pt = {
  newerFileTitle: "Arquivo de uma versão mais nova",
  newerFileBody: (fileVersion: string, appVersion: string) =>
    `Este mundo foi salvo pela versão ${fileVersion} do Kestrelon, e você está na ${appVersion}. Ele pode conter coisas que esta versão ainda não sabe mostrar — e salvar por cima descartaria justamente essas coisas. Atualize o app antes de continuar escrevendo, ou guarde uma cópia deste arquivo por precaução.`,
  unsavedTitle: "Alterações não salvas",
  unsavedBody: "Há alterações não salvas. Deseja continuar mesmo assim e perdê-las?",
  recoverTitle: "Recuperar alterações não salvas",
  recoverBody:
    "Encontramos alterações mais recentes que o arquivo aberto, salvas automaticamente antes do último fechamento. Deseja recuperá-las?",
  saveOnCloseTitle: "Salvar antes de fechar?",
  saveOnCloseBody: "Você tem alterações que ainda não foram salvas neste mundo.",
  dontSave: "Não salvar",
  saving: "Salvando…",
  deleteChapterTitle: "Excluir capítulo",
  deleteChapterBody: (title: string) => `Excluir o capítulo ${q(title)}?`,
  deleteEntityTitle: "Excluir entidade",
  deleteEntityBody: (name: string) => `Excluir a entidade ${q(name)}?`,
  deleteTagTitle: "Excluir tag",
  deleteTagBody: (name: string) => `Excluir a tag ${q(name)}? Ela será removida de todos os capítulos e entidades.`,
  deleteCategoryTitle: "Excluir categoria",
  deleteCategoryBody: (name: string) => `Excluir a categoria ${q(name)}?`,
  deleteCategoryWithEntities: (name: string, count: number) =>
    `Excluir ${q(name)} também excluirá ${count}${count === 1 ? " entidade" : " entidades"} dessa categoria. Continuar?`,
  deleteKestrelTitle: "Excluir mundo",
  deleteKestrelBody: (name: string) =>
    `Excluir ${q(name)} apaga o arquivo do disco e não pode ser desfeito. Continuar?`,
  open: "Abrir",
  openWorldTitle: "Abrir mundo",
  saveWorldTitle: "Salvar mundo",
  saveCopyTitle: "Salvar uma cópia do mundo",
  exportBookTitle: "Exportar livro",
  saveImageTitle: "Salvar imagem",
  chooseImageTitle: "Escolher imagem",
};

const en: typeof pt = {
  newerFileTitle: "File from a newer version",
  newerFileBody: (fileVersion: string, appVersion: string) =>
    `This world was saved by Kestrelon ${fileVersion}, and you are running ${appVersion}. It may contain things this version cannot show yet — and saving over it would discard exactly those things. Update the app before writing further, or keep a copy of this file just in case.`,
  unsavedTitle: "Unsaved changes",
  unsavedBody: "You have unsaved changes. Continue anyway and lose them?",
  recoverTitle: "Recover unsaved changes",
  recoverBody:
    "We found changes newer than the file you just opened, saved automatically before it last closed. Would you like to recover them?",
  saveOnCloseTitle: "Save before closing?",
  saveOnCloseBody: "You have changes in this world that have not been saved yet.",
  dontSave: "Don't save",
  saving: "Saving…",
  deleteChapterTitle: "Delete chapter",
  deleteChapterBody: (title: string) => `Delete the chapter ${q(title)}?`,
  deleteEntityTitle: "Delete entry",
  deleteEntityBody: (name: string) => `Delete ${q(name)}?`,
  deleteTagTitle: "Delete tag",
  deleteTagBody: (name: string) => `Delete the tag ${q(name)}? It will be removed from every chapter and entry.`,
  deleteCategoryTitle: "Delete category",
  deleteCategoryBody: (name: string) => `Delete the category ${q(name)}?`,
  deleteCategoryWithEntities: (name: string, count: number) =>
    `Deleting ${q(name)} will also delete ${count}${count === 1 ? " entry" : " entries"} in it. Continue?`,
  deleteKestrelTitle: "Delete world",
  deleteKestrelBody: (name: string) =>
    `Deleting ${q(name)} removes its file from the disk and cannot be undone. Continue?`,
  open: "Open",
  openWorldTitle: "Open world",
  saveWorldTitle: "Save world",
  saveCopyTitle: "Save a copy of the world",
  exportBookTitle: "Export book",
  saveImageTitle: "Save image",
  chooseImageTitle: "Choose image",
};

export default defineSection("dialogs", pt, en);

declare module "../table" {
  interface MessageSections {
    dialogs: typeof pt;
  }
}
