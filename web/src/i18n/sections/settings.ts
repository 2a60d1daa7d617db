import { defineSection } from "../table";

const pt = {
  about: "Sobre",
  version: (version: string) => `Kestrelon ${version}`,
  aboutNote:
    "O número da versão ajuda a entender avisos de compatibilidade entre arquivos salvos em aparelhos diferentes.",
  title: "Configurações",
  synopsisPlaceholder: "Do que se trata este mundo?",
  languagePlaceholder: "ex: pt-BR",
  appearance: "Aparência e som",
  darkTheme: "Tema escuro",
  appSounds: "Sons do app",
  interfaceLanguage: "Idioma da interface",
  privacy: "Privacidade",
  privacyNote:
    "O Kestrelon pode compartilhar números totalmente anônimos de uso (quantos capítulos e entidades você criou, exportações de EPUB, restaurações de versão, imagens geradas para compartilhar, total de palavras do mundo aberto) — nunca o texto que você escreve, nomes de capítulos/entidades/tags, ou o conteúdo/caminho do seu arquivo.",
  shareUsage: "Compartilhar uso anônimo",
  on: "ativado",
  off: "desativado",
};

const en: typeof pt = {
  about: "About",
  version: (version: string) => `Kestrelon ${version}`,
  aboutNote: "The version number helps make sense of compatibility warnings between files saved on different devices.",
  title: "Settings",
  synopsisPlaceholder: "What is this world about?",
  languagePlaceholder: "e.g. en-GB",
  appearance: "Appearance and sound",
  darkTheme: "Dark theme",
  appSounds: "App sounds",
  interfaceLanguage: "Interface language",
  privacy: "Privacy",
  privacyNote:
    "Kestrelon can share entirely anonymous usage numbers (how many chapters and entries you created, EPUB exports, version restores, images generated for sharing, the word count of the open world) — never the text you write, the names of your chapters, entries or tags, or the contents and location of your file.",
  shareUsage: "Share anonymous usage",
  on: "on",
  off: "off",
};

export default defineSection("settings", pt, en);

declare module "../table" {
  interface MessageSections {
    settings: typeof pt;
  }
}
