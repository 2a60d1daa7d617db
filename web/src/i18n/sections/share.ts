import { defineSection } from "../table";

const pt = {
  title: "Compartilhar",
  format: "Formato",
  theme: "Tema",
  story: "Story (9:16)",
  portrait: "Retrato (4:5)",
  post: "Post (1:1)",
  themePergaminho: "Pergaminho",
  themeNoite: "Noite",
  themeTinta: "Tinta",
  themeCategoria: "Cor da categoria",
  saveImage: "Salvar imagem",
  saving: "Salvando…",
  shareAsImage: "Compartilhar como imagem",
  imageFilter: "Imagem PNG",
};

const en: typeof pt = {
  title: "Share",
  format: "Format",
  theme: "Theme",
  story: "Story (9:16)",
  portrait: "Portrait (4:5)",
  post: "Post (1:1)",
  themePergaminho: "Parchment",
  themeNoite: "Night",
  themeTinta: "Ink",
  themeCategoria: "Category colour",
  saveImage: "Save image",
  saving: "Saving…",
  shareAsImage: "Share as an image",
  imageFilter: "PNG image",
};

export default defineSection("share", pt, en);

declare module "../table" {
  interface MessageSections {
    share: typeof pt;
  }
}
