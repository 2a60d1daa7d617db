import { defineSection } from "../table";

const ptChapters = (n: number) => (n === 1 ? "capítulo" : "capítulos");
const enChapters = (n: number) => (n === 1 ? "chapter" : "chapters");

const pt = {
  describeEntity: (name: string, n: number) => `${name} aparece em ${n} ${ptChapters(n)} e ainda não tem descrição.`,
  orphans: (n: number) => `Você criou ${n} entidades que ainda não foram mencionadas em nenhum capítulo.`,
  orphan: (name: string) => `${name} foi criada mas ainda não aparece em nenhum capítulo.`,
  relate: (name: string) => `${name} ainda não tem nenhuma relação com outras entidades.`,
  cover: "Seu livro ainda não tem capa — monte uma em Publicar, com o título e o seu nome.",
  writeChapter: (title: string) => `"${title}" está sem uma palavra sequer.`,
  expandChapter: (title: string) => `"${title}" é o seu capítulo mais curto — talvez peça mais algumas linhas.`,
  shareSomething: "Escolha um trecho de que você gosta e compartilhe como imagem.",
};

const en: typeof pt = {
  describeEntity: (name: string, n: number) => `${name} appears in ${n} ${enChapters(n)} and still has no description.`,
  orphans: (n: number) => `You have created ${n} entries that no chapter mentions yet.`,
  orphan: (name: string) => `${name} was created but does not appear in any chapter yet.`,
  relate: (name: string) => `${name} has no relationships with anything else yet.`,
  cover: "Your book has no cover yet — build one under Publish, with the title and your name.",
  writeChapter: (title: string) => `"${title}" does not have a single word in it.`,
  expandChapter: (title: string) => `"${title}" is your shortest chapter — it may be asking for a few more lines.`,
  shareSomething: "Pick a passage you like and share it as an image.",
};

export default defineSection("suggestions", pt, en);

declare module "../table" {
  interface MessageSections {
    suggestions: typeof pt;
  }
}
