import { defineSection } from "../table";

// The texts of the cover designer of the publish workspace.

const pt = {
  chooseImage: "Escolher imagem",
};

const en: typeof pt = {
  chooseImage: "Choose image",
};

export default defineSection("cover", pt, en);

declare module "../table" {
  interface MessageSections {
    cover: typeof pt;
  }
}
