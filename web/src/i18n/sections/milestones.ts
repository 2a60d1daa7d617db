import { defineSection } from "../table";

const ptNumber = new Intl.NumberFormat("pt-BR");
const enNumber = new Intl.NumberFormat("en-US");
const ptWords = (n: number) => ptNumber.format(n);
const enWords = (n: number) => enNumber.format(n);

const pt = {
  mostPresent: (name: string, subject: string, n: number) =>
    `${name} é ${subject} mais presente do seu mundo, em ${n} capítulos.`,
  mostPresentShare: (name: string, n: number) => `${name} atravessa ${n} capítulos desta história.`,
  subjectPrefix: (category: string) => `o ${category}`,
  theEntity: "a entidade",
  neverTogether: (a: string, b: string) => `${a} e ${b} nunca apareceram no mesmo capítulo.`,
  neverTogetherShare: (a: string, b: string) => `${a} e ${b} ainda não se encontraram.`,
  longestChapter: (title: string) => `"${title}" é mais que o dobro de qualquer outro capítulo seu.`,
  longestChapterShare: (title: string, words: number) =>
    `"${title}" é o capítulo mais longo desta história, com ${ptWords(words)} palavras.`,
  worldSize: (total: number, n: number, average: number) =>
    `Seu mundo já tem ${ptWords(total)} palavras em ${n} capítulos, uma média de ${ptWords(average)} por capítulo.`,
  worldSizeShare: (total: number, n: number) => `${ptWords(total)} palavras escritas, em ${n} capítulos.`,
  topCategory: (name: string, n: number) => `${name} é a categoria mais povoada do seu mundo, com ${n} registros.`,
  topCategoryShare: (name: string, n: number) => `${n} registros em ${name} — a categoria mais povoada desta história.`,
};

const en: typeof pt = {
  mostPresent: (name: string, subject: string, n: number) =>
    `${name} is the ${subject} that runs through most of your world, across ${n} chapters.`,
  mostPresentShare: (name: string, n: number) => `${name} runs through ${n} chapters of this story.`,
  subjectPrefix: (category: string) => category,
  theEntity: "one",
  neverTogether: (a: string, b: string) => `${a} and ${b} have never appeared in the same chapter.`,
  neverTogetherShare: (a: string, b: string) => `${a} and ${b} have not met yet.`,
  longestChapter: (title: string) => `"${title}" is more than twice the length of any other chapter of yours.`,
  longestChapterShare: (title: string, words: number) =>
    `"${title}" is the longest chapter of this story, at ${enWords(words)} words.`,
  worldSize: (total: number, n: number, average: number) =>
    `Your world already holds ${enWords(total)} words across ${n} chapters, averaging ${enWords(average)} per chapter.`,
  worldSizeShare: (total: number, n: number) => `${enWords(total)} words written, across ${n} chapters.`,
  topCategory: (name: string, n: number) => `${name} is the most populated category in your world, with ${n} entries.`,
  topCategoryShare: (name: string, n: number) => `${n} entries in ${name} — the most populated category of this story.`,
};

export default defineSection("milestones", pt, en);

declare module "../table" {
  interface MessageSections {
    milestones: typeof pt;
  }
}
