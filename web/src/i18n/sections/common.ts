import { defineSection } from "../table";

const ptNumber = new Intl.NumberFormat("pt-BR");
const enNumber = new Intl.NumberFormat("en-US");

const pt = {
  confirm: "Confirmar",
  cancel: "Cancelar",
  save: "Salvar",
  close: "Fechar",
  untitled: "(sem título)",
  removedEntity: "(entidade removida)",
  words: (count: number) => `${ptNumber.format(count)}${count === 1 ? " palavra" : " palavras"}`,
  chapters: (count: number) => `${count}${count === 1 ? " capítulo" : " capítulos"}`,
};

const en: typeof pt = {
  confirm: "Confirm",
  cancel: "Cancel",
  save: "Save",
  close: "Close",
  untitled: "(untitled)",
  removedEntity: "(deleted entity)",
  words: (count: number) => `${enNumber.format(count)}${count === 1 ? " word" : " words"}`,
  chapters: (count: number) => `${count}${count === 1 ? " chapter" : " chapters"}`,
};

export default defineSection("common", pt, en);

declare module "../table" {
  interface MessageSections {
    common: typeof pt;
  }
}
