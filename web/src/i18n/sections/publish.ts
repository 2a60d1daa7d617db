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
};

export default defineSection("publish", pt, en);

declare module "../table" {
  interface MessageSections {
    publish: typeof pt;
  }
}
