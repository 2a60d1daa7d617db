import { defineSection } from "../table";
import { siteHost } from "../../host/buildSettings";

const pt = {
  available: (version: string) => `A versão ${version} do Kestrelon já está disponível.`,
  seeWhatsNew: "Ver o que mudou",
  installNow: "Atualizar agora",
  installing: "Baixando…",
  installFailed: "Não deu para atualizar agora. Tente de novo mais tarde ou baixe pelo site.",
  dismiss: "Dispensar",
  checkForUpdates: "Avisar quando houver atualização",
  checkNote: `Uma vez por dia o app consulta ${siteHost} para saber qual é a versão mais recente. Essa consulta não envia nada sobre você nem sobre o que você escreve.`,
};

const en: typeof pt = {
  available: (version: string) => `Kestrelon ${version} is available.`,
  seeWhatsNew: "See what changed",
  installNow: "Update now",
  installing: "Downloading…",
  installFailed: "The update didn't go through. Try again later or download it from the website.",
  dismiss: "Dismiss",
  checkForUpdates: "Tell me when an update is available",
  checkNote: `Once a day the app asks ${siteHost} what the latest version is. That request sends nothing about you or about what you write.`,
};

export default defineSection("update", pt, en);

declare module "../table" {
  interface MessageSections {
    update: typeof pt;
  }
}
