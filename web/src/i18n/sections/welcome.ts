import { defineSection } from "../table";

const pt = {
  title: "Kestrelon",
  subtitle: "Crie e organize kestrels literários e mundos de RPG.",
  kestrelName: "Nome do kestrel",
  newKestrel: "Novo Kestrel",
  newChapterName: "Novo Capítulo",
  newEntityName: "Nova Entidade",
  defaultKestrelName: "Meu Kestrel",
  openExisting: "ou abrir um kestrel existente…",
  recent: "Recentes",
  /** The name of a duplicated world. */
  copyName: (name: string) => `${name} (cópia)`,
};

const en: typeof pt = {
  title: "Kestrelon",
  subtitle: "Build and organise literary kestrels and RPG worlds.",
  kestrelName: "World name",
  newKestrel: "New World",
  newChapterName: "New Chapter",
  newEntityName: "New Entry",
  defaultKestrelName: "My World",
  openExisting: "or open an existing world…",
  recent: "Recent",
  copyName: (name: string) => `${name} (copy)`,
};

export default defineSection("welcome", pt, en);

declare module "../table" {
  interface MessageSections {
    welcome: typeof pt;
  }
}
