import { defineSection } from "../table";

const pt = {
  /** Title of the EPUB's contents page and heading of the Markdown contents. */
  tableOfContents: "Sumário",
  /** The EPUB's accessibility summary, written in the book's language. */
  accessibilitySummary: (pictures: boolean) =>
    "Texto em ordem de leitura, com sumário navegável e títulos que marcam capítulos e seções." +
    (pictures ? " As imagens têm texto alternativo." : "") +
    " Sem riscos conhecidos: nada pisca, toca som ou se move.",
  full: "Conteúdo completo (recomendado)",
  fullDescription:
    "Toda menção vira um link que abre a explicação num popup, sem tirar você da página. A nota traz a descrição completa da entidade (ou o resumo, se não houver descrição).",
  summaryOnly: "Apenas resumo",
  summaryOnlyDescription:
    "Igual ao anterior, mas a nota usa só o resumo curto, mesmo quando existe descrição completa.",
  none: "Nenhuma",
  noneDescription: "Menções aparecem como texto comum, sem link e sem nota.",
};

const en: typeof pt = {
  tableOfContents: "Contents",
  accessibilitySummary: (pictures: boolean) =>
    "Text in reading order, with a navigable table of contents and headings that mark chapters and sections." +
    (pictures ? " The pictures have alternative text." : "") +
    " No known hazards: nothing flashes, plays sound or moves.",
  full: "Full description (recommended)",
  fullDescription:
    "Every mention becomes a link that opens the explanation in a popup, without taking you off the page. The note carries the entry's full description (or the summary, when there is no description).",
  summaryOnly: "Summary only",
  summaryOnlyDescription:
    "Same as above, but the note uses only the short summary, even when a full description exists.",
  none: "None",
  noneDescription: "Mentions appear as plain text, with no link and no note.",
};

export default defineSection("epub", pt, en);

declare module "../table" {
  interface MessageSections {
    epub: typeof pt;
  }
}
