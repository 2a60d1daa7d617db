import { defineSection } from "../table";

const q = (text: string) => `"${text}"`;
const ptNumber = new Intl.NumberFormat("pt-BR");
const enNumber = new Intl.NumberFormat("en-US");

const pt = {
  reviewed: "Revisado",
  markReviewed: "Marcar como revisado",
  unmarkReviewed: "Desmarcar revisado",
  bold: "B",
  italic: "I",
  bulletList: "• Lista",
  orderedList: "1. Lista",
  quote: "Citação",
  newEntity: "Nova entidade",
  newEntityHint: "Criar entidade com o texto selecionado (Ctrl+Shift+E)",
  newEntityDisabledHint: "Selecione um nome no texto para criar a entidade",
  share: "Compartilhar",
  shareHint: "Compartilhar o trecho selecionado",
  shareDisabledHint: "Selecione um trecho para compartilhar",
  wordCount: (n: number) => `${ptNumber.format(n)} ${n === 1 ? "palavra" : "palavras"}`,
  mentionRemoved: "entidade removida",
  mentionCreate: (search: string) => `+ criar entidade ${q(search)}`,
  mentionNewEntity: "Nova entidade:",
  mentionNoName: "sem nome",
  mentionSearch: (search: string, count: number) => `vincular ${q(search)} · ${count} resultado(s)`,
  mentionSearchAs: (label: string, search: string, count: number) =>
    `exibir ${q(label)} · vincular a ${q(search)} · ${count} resultado(s)`,
  chapterTitle: "Título do capítulo",
  chapterText: "Texto do capítulo",
  mentionOptions: "Entidades para mencionar",
};

const en: typeof pt = {
  reviewed: "Reviewed",
  markReviewed: "Mark as reviewed",
  unmarkReviewed: "Unmark as reviewed",
  bold: "B",
  italic: "I",
  bulletList: "• List",
  orderedList: "1. List",
  quote: "Quote",
  newEntity: "New entry",
  newEntityHint: "Create an entry from the selected text (Ctrl+Shift+E)",
  newEntityDisabledHint: "Select a name in the text to create an entry",
  share: "Share",
  shareHint: "Share the selected passage",
  shareDisabledHint: "Select a passage to share",
  wordCount: (n: number) => `${enNumber.format(n)} ${n === 1 ? "word" : "words"}`,
  mentionRemoved: "entry removed",
  mentionCreate: (search: string) => `+ create entry ${q(search)}`,
  mentionNewEntity: "New entry:",
  mentionNoName: "unnamed",
  mentionSearch: (search: string, count: number) => `link ${q(search)} · ${count} result(s)`,
  mentionSearchAs: (label: string, search: string, count: number) =>
    `show ${q(label)} · link to ${q(search)} · ${count} result(s)`,
  chapterTitle: "Chapter title",
  chapterText: "Chapter text",
  mentionOptions: "Entries to mention",
};

export default defineSection("editor", pt, en);

declare module "../table" {
  interface MessageSections {
    editor: typeof pt;
  }
}
