import { defineSection } from "../table";

const pt = {
  /** Title of the EPUB's contents page and heading of the Markdown contents. */
  tableOfContents: "Sumário",
};

const en: typeof pt = {
  tableOfContents: "Contents",
};

export default defineSection("epub", pt, en);

declare module "../table" {
  interface MessageSections {
    epub: typeof pt;
  }
}
