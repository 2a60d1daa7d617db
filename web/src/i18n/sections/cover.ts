import { defineSection } from "../table";

// The texts of the cover designer of the publish workspace.

const pt = {
  ratio: "Proporção",
  ratioName: {
    screen: "Tela",
    print: "Impresso",
    store: "Loja",
  },
  ratioHint: {
    screen: "1:1.33 — preenche a tela de um Kindle, sem faixas nas laterais",
    print: "1:1.5 — proporção de livro impresso",
    store: "1:1.6 — o que as lojas pedem para a miniatura",
  },
  textName: {
    title: "Título",
    subtitle: "Subtítulo",
    series: "Série e volume",
    author: "Autor",
    custom: "Texto livre",
  },
  show: "Mostrar na capa",
  customPlaceholder: "uma novela, volume I...",
  size: "Tamanho",
  color: "Cor do texto",
  align: "Alinhamento",
  alignName: {
    left: "Esquerda",
    center: "Centro",
    right: "Direita",
  },
  background: "Fundo",
  chooseImage: "Escolher imagem",
  removeImage: "Remover imagem",
  imageFilter: "Imagem",
};

const en: typeof pt = {
  ratio: "Proportion",
  ratioName: {
    screen: "Screen",
    print: "Print",
    store: "Store",
  },
  ratioHint: {
    screen: "1:1.33 — fills a Kindle screen, with no side bands",
    print: "1:1.5 — printed book proportion",
    store: "1:1.6 — what stores ask for the thumbnail",
  },
  textName: {
    title: "Title",
    subtitle: "Subtitle",
    series: "Series and volume",
    author: "Author",
    custom: "Free text",
  },
  show: "Show on the cover",
  customPlaceholder: "a novel, volume I...",
  size: "Size",
  color: "Text colour",
  align: "Alignment",
  alignName: {
    left: "Left",
    center: "Centre",
    right: "Right",
  },
  background: "Background",
  chooseImage: "Choose image",
  removeImage: "Remove image",
  imageFilter: "Image",
};

export default defineSection("cover", pt, en);

declare module "../table" {
  interface MessageSections {
    cover: typeof pt;
  }
}
