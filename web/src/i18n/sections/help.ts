import { defineSection } from "../table";

const pt = {
  title: "Ajuda",
};

const en: typeof pt = {
  title: "Help",
};

export default defineSection("help", pt, en);

declare module "../table" {
  interface MessageSections {
    help: typeof pt;
  }
}
