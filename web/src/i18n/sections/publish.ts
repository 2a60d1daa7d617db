import { defineSection } from "../table";

// The texts of the publish workspace that reach the exported books, their
// file names and the notices about an export. Texts with {ano}, {autor} or
// {isbn} keep those template variables: the book builders fill them.

const pt = {
  title: "Preparar publicação",
  open: "Publicar",
  noReviewedChapters: "Nenhum capítulo foi marcado como revisado ainda.",
  epubAndPdfPartial: "O EPUB foi salvo. O PDF não — a escolha do arquivo foi cancelada.",
  rightsName: {
    reserved: "© Todos os direitos reservados",
    ccBy: "CC BY",
    ccByNc: "CC BY-NC",
    ccBySa: "CC BY-SA",
    publicDomain: "Domínio público",
  },
  rightsTemplate: {
    copyright: "© {ano} {autor}",
    license: {
      reserved: "Todos os direitos reservados. Nenhuma parte desta obra pode ser reproduzida sem autorização do autor.",
      ccBy: "Publicado sob a licença Creative Commons Atribuição (CC BY).",
      ccByNc: "Publicado sob a licença Creative Commons Atribuição-NãoComercial (CC BY-NC).",
      ccBySa: "Publicado sob a licença Creative Commons Atribuição-CompartilhaIgual (CC BY-SA).",
      publicDomain: "Esta obra está em domínio público.",
    },
    edition: (version: string) => `Edição digital — gerada com o Kestrelon ${version}.`,
    identifier: "ISBN {isbn}",
    publisher: (name: string) => `Selo: ${name}`,
    fictionNote:
      "Esta é uma obra de ficção. Nomes, personagens, lugares e acontecimentos são produto da imaginação do autor.",
  },
  contributorRole: {
    author: "autor",
    illustrator: "ilustrador",
    translator: "tradutor",
  },
  frontMatter: {
    titlePage: "Folha de rosto",
    rightsPage: "Página de direitos",
    dedication: "Dedicatória",
    worldMap: "Mapa do mundo (imagem)",
  },
  backMatter: {
    glossary: "Glossário de entidades",
    aboutAuthor: "Sobre o autor",
  },
  connectionMapTitle: "Mapa de conexões",
  glossaryFileSuffix: "glossario",
  reviewedFileSuffix: "revisados",
  sectionName: {
    metadata: "Metadados",
    cover: "Capa",
    content: "Conteúdo",
    format: "Formato",
  },
  sectionSubtitle: {
    metadata: "como o livro se identifica em leitores e lojas",
    cover: "arraste os textos sobre a capa",
    content: "arraste para reordenar · desmarque para deixar de fora",
    format: "escolha o destino do arquivo — as opções mudam conforme o formato",
  },
  exportAction: (name: string) => `Exportar ${name}`,
  formatShortName: {
    epub: "EPUB",
    pdf: "PDF",
    docx: "DOCX",
    markdown: "Markdown",
  },
  exporting: "Exportando…",
  exportOptions: "Mais opções de exportação",
  alsoExport: "Também exportar",
  alsoGlossaryOnly: "Só o glossário de entidades",
  alsoRevisedOnly: "Só os capítulos revisados",
  alsoEpubPdf: "EPUB + PDF de impressão",
  alsoEpubPdfHint: "dois arquivos",
  saveAsPreset: "Salvar como predefinição…",
  summaryLine: (chapters: number, words: number, size: string) =>
    `${chapters} ${chapters === 1 ? "capítulo" : "capítulos"} · ${words.toLocaleString("pt-BR")} palavras · ~${size}`,
  railTitle: "Preparar publicação",
  presets: "Predefinições",
  savePreset: "＋ Salvar atual…",
  savePresetPrompt: "Nome da predefinição",
  inThisFile: "Neste arquivo",
  pagesFrontMatter: (n: number) => (n === 1 ? `${n} página pré-textual` : `${n} páginas pré-textuais`),
  glossaryCount: (n: number) => (n === 1 ? `Glossário: ${n} entidade` : `Glossário: ${n} entidades`),
  printedPages: (n: number) => `≈ ${n.toLocaleString("pt-BR")} páginas impressas`,
  readyTitle: "Pronto para exportar",
  readyNote: (list: string) => (list ? `Falta: ${list}.` : "Nada pendente."),
  excludedNote: (n: number) => (n === 1 ? `${n} capítulo excluído.` : `${n} capítulos excluídos.`),
  validation: {
    title: "Título definido",
    language: "Idioma definido",
    chapters: "Pelo menos um capítulo incluído",
  },
  metadataHint: "Metadados valem para todos os formatos. O EPUB exige título, idioma e identificador.",
  contentHint: "Excluir um capítulo aqui não o apaga do mundo — ele só não entra nesta exportação.",
  presetHint:
    "Uma predefinição guarda formato, conteúdo incluído e tipografia — bom para reexportar sem refazer escolhas.",
};

const en: typeof pt = {
  title: "Prepare publication",
  open: "Publish",
  noReviewedChapters: "No chapter has been marked as reviewed yet.",
  epubAndPdfPartial: "The EPUB was saved. The PDF was not — choosing the file was cancelled.",
  rightsName: {
    reserved: "© All rights reserved",
    ccBy: "CC BY",
    ccByNc: "CC BY-NC",
    ccBySa: "CC BY-SA",
    publicDomain: "Public domain",
  },
  rightsTemplate: {
    copyright: "© {ano} {autor}",
    license: {
      reserved: "All rights reserved. No part of this work may be reproduced without the author's permission.",
      ccBy: "Published under the Creative Commons Attribution licence (CC BY).",
      ccByNc: "Published under the Creative Commons Attribution-NonCommercial licence (CC BY-NC).",
      ccBySa: "Published under the Creative Commons Attribution-ShareAlike licence (CC BY-SA).",
      publicDomain: "This work is in the public domain.",
    },
    edition: (version: string) => `Digital edition — produced with Kestrelon ${version}.`,
    identifier: "ISBN {isbn}",
    publisher: (name: string) => `Imprint: ${name}`,
    fictionNote:
      "This is a work of fiction. Names, characters, places and events are products of the author's imagination.",
  },
  contributorRole: {
    author: "author",
    illustrator: "illustrator",
    translator: "translator",
  },
  frontMatter: {
    titlePage: "Title page",
    rightsPage: "Copyright page",
    dedication: "Dedication",
    worldMap: "World map (image)",
  },
  backMatter: {
    glossary: "Entity glossary",
    aboutAuthor: "About the author",
  },
  connectionMapTitle: "Connection map",
  glossaryFileSuffix: "glossary",
  reviewedFileSuffix: "reviewed",
  sectionName: {
    metadata: "Metadata",
    cover: "Cover",
    content: "Content",
    format: "Format",
  },
  sectionSubtitle: {
    metadata: "how the book identifies itself in readers and stores",
    cover: "drag the text over the cover",
    content: "drag to reorder · uncheck to leave out",
    format: "choose where the file is going — the options follow the format",
  },
  exportAction: (name: string) => `Export ${name}`,
  formatShortName: {
    epub: "EPUB",
    pdf: "PDF",
    docx: "DOCX",
    markdown: "Markdown",
  },
  exporting: "Exporting…",
  exportOptions: "More export options",
  alsoExport: "Also export",
  alsoGlossaryOnly: "Only the entity glossary",
  alsoRevisedOnly: "Only the revised chapters",
  alsoEpubPdf: "EPUB + print PDF",
  alsoEpubPdfHint: "two files",
  saveAsPreset: "Save as preset…",
  summaryLine: (chapters: number, words: number, size: string) =>
    `${chapters} ${chapters === 1 ? "chapter" : "chapters"} · ${words.toLocaleString("en-US")} words · ~${size}`,
  railTitle: "Prepare publication",
  presets: "Presets",
  savePreset: "＋ Save current…",
  savePresetPrompt: "Preset name",
  inThisFile: "In this file",
  pagesFrontMatter: (n: number) => (n === 1 ? `${n} front matter page` : `${n} front matter pages`),
  glossaryCount: (n: number) => (n === 1 ? `Glossary: ${n} entity` : `Glossary: ${n} entities`),
  printedPages: (n: number) => `≈ ${n.toLocaleString("en-US")} printed pages`,
  readyTitle: "Ready to export",
  readyNote: (list: string) => (list ? `Missing: ${list}.` : "Nothing pending."),
  excludedNote: (n: number) => (n === 1 ? `${n} chapter excluded.` : `${n} chapters excluded.`),
  validation: {
    title: "Title set",
    language: "Language set",
    chapters: "At least one chapter included",
  },
  metadataHint: "Metadata applies to every format. EPUB requires a title, a language and an identifier.",
  contentHint: "Excluding a chapter here does not delete it from the world — it just stays out of this export.",
  presetHint:
    "A preset keeps the format, the included content and the typography — handy for re-exporting without redoing the choices.",
};

export default defineSection("publish", pt, en);

declare module "../table" {
  interface MessageSections {
    publish: typeof pt;
  }
}
