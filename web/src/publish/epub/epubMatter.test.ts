import { afterEach, describe, expect, it } from "vitest";
import { i18nStore } from "../../i18n";
import {
  buildAboutAuthorPage,
  buildConnectionMapPage,
  buildDedicationPage,
  buildGlossarySection,
  buildRightsPage,
  buildTitlePage,
  buildWorldMapPage,
  textToParagraphs,
} from "./epubMatter";
import { buildDefaultRightsText } from "../matter";
import { bookCategories, doc, march7, mention, para, settingsWith, text } from "../../testing/publish";
import { buildWorld } from "../../testing/world";

afterEach(() => i18nStore.getState().setLocale("pt"));

const fm = settingsWith().frontMatter;
const bm = settingsWith().backMatter;

describe("title page", () => {
  it("frames series, title, subtitle, authors and publisher, then the synopsis", () => {
    const w = buildWorld({
      name: "A & B",
      description: "  Primeira linha\nsegunda\n\n\nOutro  ",
      metadata: {
        series: " Crônicas ",
        seriesIndex: 2,
        subtitle: " Um <conto> ",
        author: " Eva ",
        contributors: [
          { name: " Rui ", role: "translator" },
          { name: "  ", role: "illustrator" },
          { name: "Lia", role: "author" },
        ],
        publisher: " Selo X ",
      },
    });
    const page = buildTitlePage(w);
    expect([page.title, page.inToc, page.showTitle]).toEqual(["Folha de rosto", false, false]);
    expect(page.xhtml).toBe(
      [
        '<div class="titlepage">',
        '<div class="titlepage-frame">',
        '<p class="titlepage-series">Crônicas \u00b7 2</p>',
        '<h1 class="titlepage-title">A &amp; B</h1>',
        '<p class="titlepage-subtitle">Um &lt;conto&gt;</p>',
        '<hr class="titlepage-rule"/>',
        '<div class="titlepage-authors">',
        '<p class="titlepage-author">Eva</p>',
        '<p class="titlepage-contributor">Rui <span class="titlepage-role">tradutor</span></p>',
        '<p class="titlepage-contributor">Lia <span class="titlepage-role">autor</span></p>',
        "</div>",
        '<p class="titlepage-publisher">Selo X</p>',
        "</div>",
        '<div class="titlepage-synopsis">',
        "<p>Primeira linha<br/>segunda</p>",
        "<p>Outro</p>",
        "</div>",
        "</div>",
      ].join("\n"),
    );
  });

  it.each([
    [
      { author: " ", seriesIndex: 2 },
      '<p class="titlepage-series">2</p>\n<h1 class="titlepage-title">Saga</h1>\n</div>\n\n</div>',
    ],
    [{ series: "  " }, '<div class="titlepage-frame">\n<h1 class="titlepage-title">Saga</h1>\n</div>\n\n</div>'],
  ])("without authors there is no rule; without synopsis an empty line closes it (%j)", (metadata, tail) => {
    expect(buildTitlePage(buildWorld({ metadata })).xhtml.endsWith(tail)).toBe(true);
  });
});

describe("rights page", () => {
  it("writes the default text in the interface language, with the ISBN and imprint only when set", () => {
    const w = buildWorld({ metadata: { author: "Eva", isbn: " 978-1 ", publisher: " Selo ", rights: "ccBySa" } });
    expect(buildDefaultRightsText(w, "1.9.0", march7)).toBe(
      [
        "© 2025 Eva",
        "Publicado sob a licença Creative Commons Atribuição-CompartilhaIgual (CC BY-SA).",
        "Edição digital — gerada com o Kestrelon 1.9.0.",
        "ISBN  978-1 ",
        "Selo: Selo",
        "Esta é uma obra de ficção. Nomes, personagens, lugares e acontecimentos são produto da imaginação do autor.",
      ].join("\n\n"),
    );
    i18nStore.getState().setLocale("en");
    expect(
      buildDefaultRightsText(buildWorld({ metadata: { identifier: "u", rights: "bogus" as never } }), "1.9.0", march7),
    ).toBe(
      [
        "© 2025 ",
        "All rights reserved. No part of this work may be reproduced without the author's permission.",
        "Digital edition — produced with Kestrelon 1.9.0.",
        "This is a work of fiction. Names, characters, places and events are products of the author's imagination.",
      ].join("\n\n"),
    );
  });

  it("fills the user's text, keeps unknown names, and falls back to the default for a blank text", () => {
    const w = buildWorld({ name: "Saga", metadata: { publishedAt: "2019-01-01" } });
    const own = settingsWith({ frontMatter: { ...fm, rightsPageText: " {titulo} {ano} {nome}\n<b> " } });
    const page = buildRightsPage(w, own, "1.9.0", march7);
    expect([page.title, page.xhtml]).toEqual([
      "Página de direitos",
      '<div class="rightspage">\n<p>Saga 2019 {nome}<br/>&lt;b&gt;</p>\n</div>',
    ]);
    const blank = settingsWith({ frontMatter: { ...fm, rightsPageText: "   " } });
    expect(buildRightsPage(w, blank, "1.9.0", march7).xhtml).toContain(
      "<p>© 2019</p>\n<p>Todos os direitos reservados.",
    );
  });

  it.each([
    ["a\nb", "<p>a<br/>b</p>"],
    ["a\n\n\nb", "<p>a</p>\n<p>b</p>"],
    ["a\n   \nb", "<p>a<br/>   <br/>b</p>"],
    ["\n\n  \n\n", ""],
  ])("paragraphs of %j", (input, expected) => {
    expect(textToParagraphs(input)).toBe(expected);
  });
});

describe("optional pages", () => {
  const w = buildWorld({ metadata: { author: "  Eva Luz " } });

  it("give no dedication or about-the-author page for a blank text", () => {
    const s = settingsWith({
      frontMatter: { ...fm, dedication: true, dedicationText: " " },
      backMatter: { ...bm, aboutAuthor: true, aboutAuthorText: "\n" },
    });
    expect([buildDedicationPage(w, s, "1"), buildAboutAuthorPage(w, s, "1")]).toEqual([null, null]);
  });

  it("title the about-the-author page with the trimmed author, else the message", () => {
    const s = settingsWith({ backMatter: { ...bm, aboutAuthorText: " Vive em {titulo}. " }, tocBackMatter: false });
    expect(buildAboutAuthorPage(w, s, "1")).toEqual({
      title: "Eva Luz",
      xhtml: '<div class="about-author">\n<p>Vive em Saga.</p>\n</div>',
      inToc: false,
      showTitle: true,
    });
    i18nStore.getState().setLocale("en");
    expect(buildAboutAuthorPage(buildWorld(), s, "1")?.title).toBe("About the author");
    expect(
      buildDedicationPage(w, settingsWith({ frontMatter: { ...fm, dedicationText: "Para {autor}" } }), "1"),
    ).toEqual({
      title: "Dedication",
      xhtml: '<div class="dedication">\n<p>Para   Eva Luz</p>\n</div>',
      inToc: false,
      showTitle: false,
    });
  });

  it("show the world map only with an image, and the connection map always", () => {
    expect(buildWorldMapPage(buildWorld())).toBeNull();
    expect(buildWorldMapPage(buildWorld({ worldMap: { dataUrl: "" } }))).toBeNull();
    expect(buildWorldMapPage(buildWorld({ worldMap: { dataUrl: "data:image/jpeg;base64,AA==" } }))?.xhtml).toBe(
      '<div class="worldmap"><img src="worldmap.jpg" alt="Mapa do mundo (imagem)"/></div>',
    );
    expect(buildConnectionMapPage(settingsWith())).toEqual({
      title: "Mapa de conexões",
      xhtml: '<div class="connectionmap"><img src="connectionmap.png" alt="Mapa de conexões"/></div>',
      inToc: true,
      showTitle: true,
    });
  });
});

describe("glossary", () => {
  const world = buildWorld({
    categories: bookCategories,
    entities: [
      {
        id: "ana",
        name: "Ana",
        aliases: ["a moça", " ", "Aninha"],
        summary: "  Viajante & guia ",
        content: doc(
          { type: "heading", attrs: { level: 2 }, content: [text("Origem")] },
          para(mention("rio"), text(" .")),
        ),
        customFields: [
          { label: "Idade", value: "30" },
          { label: "Segredo", value: "x", private: true },
          { label: "Vazio", value: "  " },
        ],
      },
      {
        id: "bare",
        name: "Zeta ",
        category: 2,
        content: doc(para()),
        customFields: [{ label: "S", value: "y", private: true }],
      },
      { id: "rio", name: "Rio", category: 1 },
    ],
    chapters: [{ id: "c", content: doc(para(mention("bare"), mention("ana"))) }],
  });

  it("lists each entry with its meta line, summary, description and shown fields", () => {
    const section = buildGlossarySection(world, settingsWith());
    expect([section?.title, section?.inToc, section?.showTitle]).toEqual(["Glossário de entidades", true, true]);
    expect(section?.xhtml).toBe(
      [
        '<div class="glossary">',
        '<h2 id="glossary-ana">Ana</h2>',
        '<p class="glossary-meta">Personagem \u00b7 a moça, Aninha</p>',
        '<p class="glossary-summary">Viajante &amp; guia</p>',
        "<h3>Origem</h3>",
        "<p>Rio.</p>",
        '<ul class="glossary-fields">',
        "<li><strong>Idade:</strong> 30</li>",
        "</ul>",
        '<h2 id="glossary-bare">Zeta </h2>',
        "</div>",
      ].join("\n"),
    );
  });

  it("shows private fields when hiding is off, and makes no section without entries", () => {
    const s = settingsWith({ glossary: { excludedCategoryIds: [], hidePrivateFields: false } });
    expect(buildGlossarySection(world, s)?.xhtml).toContain("<li><strong>S:</strong> y</li>");
    const none = settingsWith({ glossary: { excludedCategoryIds: ["cat-p", "cat-e"], hidePrivateFields: true } });
    expect(buildGlossarySection(world, none)).toBeNull();
  });
});
