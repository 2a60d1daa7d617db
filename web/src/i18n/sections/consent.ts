import { defineSection } from "../table";

const pt = {
  title: "Antes de continuar",
  intro:
    "O Kestrelon pode compartilhar, de forma totalmente anônima, alguns números sobre como o app é usado — isso ajuda a entender o que vale a pena melhorar.",
  collectedLabel: "O que é coletado (se você aceitar)",
  collected: [
    "Um número aleatório de instalação, sem ligação com você ou seu computador",
    "Quantidade de capítulos, entidades e mundos criados",
    "Quantas vezes você exportou um EPUB, restaurou uma versão antiga ou gerou uma imagem para compartilhar",
    "O total de palavras do mundo aberto no momento",
  ] as readonly string[],
  neverLabel: "O que nunca é coletado",
  never: [
    "O texto que você escreve",
    "Nomes de capítulos, entidades ou tags",
    "O conteúdo ou o caminho do seu arquivo",
  ] as readonly string[],
  footnote: "Você pode mudar de ideia a qualquer momento nas Configurações.",
  decline: "Recusar",
  accept: "Aceitar",
};

const en: typeof pt = {
  title: "Before you begin",
  intro:
    "Kestrelon can share, entirely anonymously, a few numbers about how the app is used — it helps us understand what is worth improving.",
  collectedLabel: "What is collected (if you agree)",
  collected: [
    "A random installation number, tied to neither you nor your computer",
    "How many chapters, entries and worlds you created",
    "How many times you exported an EPUB, restored an old version or generated an image to share",
    "The word count of the world currently open",
  ],
  neverLabel: "What is never collected",
  never: [
    "The text you write",
    "The names of your chapters, entries or tags",
    "The contents or the location of your file",
  ],
  footnote: "You can change your mind at any time in Settings.",
  decline: "Decline",
  accept: "Accept",
};

export default defineSection("consent", pt, en);

declare module "../table" {
  interface MessageSections {
    consent: typeof pt;
  }
}
