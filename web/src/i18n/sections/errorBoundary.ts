import { defineSection } from "../table";

const pt = {
  title: "Algo deu errado",
  body: "Ocorreu um erro inesperado na interface. Seu trabalho foi preservado em uma cópia automática — recarregue o app para continuar de onde parou.",
  reload: "Recarregar",
};

const en: typeof pt = {
  title: "Something went wrong",
  body: "An unexpected error occurred in the interface. Your work was preserved in an automatic copy — reload the app to pick up where you left off.",
  reload: "Reload",
};

export default defineSection("errorBoundary", pt, en);

declare module "../table" {
  interface MessageSections {
    errorBoundary: typeof pt;
  }
}
