import { defineSection } from "../table";

const pt = {
  title: "Erro",
  open: "Não foi possível abrir o arquivo",
  save: "Não foi possível salvar",
  duplicate: "Não foi possível duplicar",
  remove: "Não foi possível excluir",
  export: "Não foi possível exportar",
  androidAccessLost:
    "o Android retirou o acesso a este arquivo quando o app foi fechado. Use Abrir e escolha o arquivo de novo — ele continua inteiro, e nada do que você escreveu se perdeu.",
};

const en: typeof pt = {
  title: "Error",
  open: "Could not open the file",
  save: "Could not save",
  duplicate: "Could not duplicate",
  remove: "Could not delete",
  export: "Could not export",
  androidAccessLost:
    "Android withdrew access to this file when the app closed. Use Open and pick the file again — it is still whole, and nothing you wrote was lost.",
};

export default defineSection("errors", pt, en);

declare module "../table" {
  interface MessageSections {
    errors: typeof pt;
  }
}
