import { afterEach, describe, expect, it } from "vitest";
import { i18nStore } from "../../i18n";
import { buildEpubSections, buildGlossaryOnlySections } from "./epubSections";
import { bookCategories, doc, march7, mention, para, settingsWith, text } from "../../testing/publish";
import { buildWorld } from "../../testing/world";

afterEach(() => i18nStore.getState().setLocale("pt"));

const world = buildWorld({
  categories: bookCategories,
  worldMap: { dataUrl: "data:image/jpeg;base64,AA==" },
  entities: [{ id: "ana", name: "Ana", summary: "S" }],
  chapters: [
    { id: "c1", title: "", content: doc(para(mention("ana"))) },
    { id: "c2", title: "   ", content: doc({ type: "heading", attrs: { level: 1 }, content: [text("Parte")] }) },
    { id: "c3", title: "Fim", content: doc(para(mention("ana")), para(text("."))), reviewed: true },
  ],
});
const all = settingsWith();
const everything = settingsWith({
  frontMatter: { titlePage: true, rightsPage: true, dedication: true, worldMap: true, dedicationText: "Para todos" },
  backMatter: { glossary: true, aboutAuthor: true, aboutAuthorText: "Eu." },
  epub: { ...all.epub, includeConnectionMap: true },
  tocFrontMatter: true,
  tocBackMatter: false,
});
const summary = (list: ReturnType<typeof buildEpubSections>) =>
  list.map((s) => `${s.title}|${s.inToc}|${s.showTitle}|${s.subheadings.length}`);

describe("EPUB section list", () => {
  it("orders front matter, chapters and back matter with their flags", () => {
    const list = buildEpubSections(world, everything, "1.9.0", march7, true);
    expect(summary(list)).toEqual([
      "Folha de rosto|true|false|0",
      "Página de direitos|true|false|0",
      "Dedicatória|true|false|0",
      "Mapa do mundo (imagem)|true|false|0",
      "(sem título)|true|true|0",
      // A title of white space alone is no title.
      "(sem título)|true|true|1",
      "Fim|true|true|0",
      "Glossário de entidades|false|true|0",
      "Mapa de conexões|false|true|0",
      "Sobre o autor|false|true|0",
    ]);
    expect(list[4].xhtml).toContain('href="#note-ana-c1"');
    expect(list[6].xhtml).toContain('id="note-ana-c3"');
    expect(list[5].subheadings).toEqual([{ anchor: "h-1", title: "Parte" }]);
  });

  it("leaves out pages whose builder declines and the connection map that was not made", () => {
    const bare = buildWorld({ chapters: [{ id: "c", content: doc(para(text("x"))) }] });
    const s = {
      ...everything,
      frontMatter: { ...everything.frontMatter, dedicationText: " " },
      backMatter: { ...everything.backMatter, aboutAuthorText: "" },
    };
    expect(summary(buildEpubSections(bare, s, "1.9.0", march7, false)).map((l) => l.split("|")[0])).toEqual([
      "Folha de rosto",
      "Página de direitos",
      "Capítulo 1",
    ]);
  });

  it("is empty with every page switched off and every chapter excluded", () => {
    const s = settingsWith({
      frontMatter: { titlePage: false, rightsPage: false, dedication: false, worldMap: false },
      backMatter: { glossary: false, aboutAuthor: false },
      excludedChapterIds: ["c1", "c2", "c3"],
    });
    expect(buildEpubSections(world, s, "1.9.0")).toEqual([]);
  });

  it("numbers notes among the included chapters and follows a reviewed-only selection", () => {
    const reviewed = settingsWith({ excludedChapterIds: ["c1", "c2"] });
    const list = buildEpubSections(world, reviewed, "1.9.0", march7);
    expect(list.map((s) => s.title)).toEqual(["Folha de rosto", "Página de direitos", "Fim", "Glossário de entidades"]);
    expect(list[2].xhtml).toContain('id="note-ana-c1"');
  });

  it("sends no inToc for front matter of a record that has no tocFrontMatter", () => {
    const old = { ...all } as Partial<typeof all>;
    delete old.tocFrontMatter;
    const json = JSON.parse(JSON.stringify(buildEpubSections(world, old as typeof all, "1.9.0", march7)));
    expect(Object.keys(json[0])).toEqual(["title", "xhtml", "showTitle", "subheadings"]);
  });

  it("titles untitled chapters in the interface language of the export", () => {
    i18nStore.getState().setLocale("en");
    expect(buildEpubSections(world, all, "1.9.0", march7)[2].title).toBe("(untitled)");
  });

  it("makes a glossary-only book of the title page and an always-listed glossary", () => {
    const s = settingsWith({
      tocBackMatter: false,
      backMatter: { glossary: false, aboutAuthor: true, aboutAuthorText: "x" },
    });
    expect(summary(buildGlossaryOnlySections(world, s))).toEqual([
      "Folha de rosto|false|false|0",
      "Glossário de entidades|true|true|0",
    ]);
    const empty = buildWorld({ chapters: [{ id: "c" }] });
    expect(
      buildGlossaryOnlySections(empty, settingsWith({ frontMatter: { ...s.frontMatter, titlePage: false } })),
    ).toEqual([]);
  });
});
