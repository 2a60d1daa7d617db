import { defineSection } from "../table";

const pt = {
  title: "Estatísticas de escrita",
  week: "Semana",
  month: "Mês",
  total: "Total",
  wordsIn: (tab: string) => `palavras · ${tab.toLowerCase()}`,
  wordsToday: "palavras hoje",
  streak: (n: number) => `${n}${n === 1 ? " dia" : " dias"}`,
  streakLabel: "sequência atual",
  activeChapters: "capítulos ativos",
  wordsPerDay: "Palavras por dia",
  wordsPerChapter: "Palavras por capítulo",
  monthlyGoal: "Meta mensal",
  monthlyGoalWords: "Meta mensal (palavras)",
  noGoal: "Sem meta definida.",
  noGoalPlaceholder: "Sem meta definida",
  noChapters: "Nenhum capítulo ainda.",
  editGoal: "Editar meta",
  confirmGoal: "Confirmar meta",
  /** One letter per weekday, Sunday first. */
  weekdayLetters: ["D", "S", "T", "Q", "Q", "S", "S"],
};

const en: typeof pt = {
  title: "Writing stats",
  week: "Week",
  month: "Month",
  total: "Total",
  wordsIn: (tab: string) => `words · ${tab.toLowerCase()}`,
  wordsToday: "words today",
  streak: (n: number) => `${n}${n === 1 ? " day" : " days"}`,
  streakLabel: "current streak",
  activeChapters: "active chapters",
  wordsPerDay: "Words per day",
  wordsPerChapter: "Words per chapter",
  monthlyGoal: "Monthly goal",
  monthlyGoalWords: "Monthly goal (words)",
  noGoal: "No goal set.",
  noGoalPlaceholder: "No goal set",
  noChapters: "No chapters yet.",
  editGoal: "Edit goal",
  confirmGoal: "Confirm goal",
  weekdayLetters: ["S", "M", "T", "W", "T", "F", "S"],
};

export default defineSection("stats", pt, en);

declare module "../table" {
  interface MessageSections {
    stats: typeof pt;
  }
}
