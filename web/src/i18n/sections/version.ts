import { defineSection } from "../table";

const pt = {
  initialDraft: "rascunho inicial",
  timeToday: (time: string) => `Hoje, ${time}`,
  timeYesterday: (time: string) => `Ontem, ${time}`,
  timeDaysAgo: (n: number) => `${n} dias atrás`,
  now: "Agora",
  nowCurrent: "Agora · versão atual",
  noChange: "sem alteração",
  wordDelta: (sign: string, count: string) => `${sign}${count} palavras`,
  wordTotal: (count: string) => `${count} palavras`,
  panelTitle: (title: string) => `Versões — ${title}`,
  closeHistory: "Fechar histórico",
  loading: "Carregando…",
  restore: "Restaurar esta versão",
  current: "atual",
  noTextChange: "Nenhuma mudança de texto nesse trecho.",
};

const en: typeof pt = {
  initialDraft: "first draft",
  timeToday: (time: string) => `Today, ${time}`,
  timeYesterday: (time: string) => `Yesterday, ${time}`,
  timeDaysAgo: (n: number) => `${n} days ago`,
  now: "Now",
  nowCurrent: "Now · current version",
  noChange: "no change",
  wordDelta: (sign: string, count: string) => `${sign}${count} words`,
  wordTotal: (count: string) => `${count} words`,
  panelTitle: (title: string) => `Versions — ${title}`,
  closeHistory: "Close history",
  loading: "Loading…",
  restore: "Restore this version",
  current: "current",
  noTextChange: "No change to the text in this passage.",
};

export default defineSection("version", pt, en);

declare module "../table" {
  interface MessageSections {
    version: typeof pt;
  }
}
