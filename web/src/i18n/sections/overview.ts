import { defineSection } from "../table";

const ptNumber = new Intl.NumberFormat("pt-BR");
const enNumber = new Intl.NumberFormat("en-US");

const pt = {
  todo: "O que dá pra fazer hoje",
  aboutWorld: "Sobre o seu mundo",
  sharedExcerpts: "Trechos que você compartilhou",
  shareAgain: "Compartilhar de novo",
  progress: (total: number, days: number, window: number) =>
    `${ptNumber.format(total)} palavras escritas · você escreveu em ${days} dos últimos ${window} dias`,
  progressNoDays: (total: number) => `${ptNumber.format(total)} palavras escritas`,
};

const en: typeof pt = {
  todo: "What you could do today",
  aboutWorld: "About your world",
  sharedExcerpts: "Passages you have shared",
  shareAgain: "Share again",
  progress: (total: number, days: number, window: number) =>
    `${enNumber.format(total)} words written · you wrote on ${days} of the last ${window} days`,
  progressNoDays: (total: number) => `${enNumber.format(total)} words written`,
};

export default defineSection("overview", pt, en);

declare module "../table" {
  interface MessageSections {
    overview: typeof pt;
  }
}
