import { describe, expect, it } from "vitest";
import {
  buildExportFileName,
  fillTemplate,
  generateSynopsis,
  getBookIdentifier,
  getTemplateVariables,
} from "./templates";
import { doc, march7, mention, para, settingsWith, text } from "../testing/publish";
import { buildWorld } from "../testing/world";
import { splitCharacters, wideCharacters } from "../testing/text";

const vars = getTemplateVariables(
  buildWorld({ name: "Saga", metadata: { author: "Eva", isbn: " 978 " } }),
  "1.9.0",
  march7,
);

describe("template variables", () => {
  it("take the world, its metadata, the version and the local date", () => {
    expect(vars).toEqual({
      titulo: "Saga",
      autor: "Eva",
      ano: "2025",
      isbn: " 978 ",
      versao: "1.9.0",
      data: "2025-03-07",
    });
    const dated = getTemplateVariables(buildWorld({ metadata: { publishedAt: "2019-05-02" } }), "1", march7);
    expect([dated.ano, dated.autor, dated.isbn]).toEqual(["2019", "", ""]);
    expect(getTemplateVariables(buildWorld({ metadata: { publishedAt: "" } }), "1", new Date(2031, 0, 1)).ano).toBe(
      "2031",
    );
    expect(getTemplateVariables(buildWorld(), "1", new Date(2024, 11, 31, 23, 59)).data).toBe("2024-12-31");
  });

  it.each([
    ["© {ano} {autor}", "© 2025 Eva"],
    ["{Titulo} {title} { titulo } {} {título}", "{Titulo} {title} { titulo } {} {título}"],
    ["{{titulo}}", "{Saga}"],
    ["{versao}-{data}-{isbn}", "1.9.0-2025-03-07- 978 "],
    ["{nada}{titulo}", "{nada}Saga"],
  ])("fill %j as %j", (template, expected) => {
    expect(fillTemplate(template, vars)).toBe(expected);
  });

  it("inserts values literally, without scanning them again", () => {
    const v = getTemplateVariables(buildWorld({ name: "Livro {autor} $& $1" }), "1", march7);
    expect(fillTemplate("{titulo}", v)).toBe("Livro {autor} $& $1");
    expect(fillTemplate("© {ano} {autor}", v)).toBe("© 2025 ");
  });

  it.each([
    [" 978-3 ", "abc", "978-3"],
    ["   ", " uuid ", "uuid"],
    [undefined, undefined, null],
  ])("book identifier of isbn %j and identifier %j", (isbn, identifier, expected) => {
    expect(getBookIdentifier(buildWorld({ metadata: { isbn, identifier } }))).toBe(expected);
  });
});

describe("export file names", () => {
  it.each([
    ["Saga: Parte 1", "{titulo}", "epub", "", "Saga_ Parte 1.epub"],
    ["Saga", "{titulo}", "markdown", "", "Saga.md"],
    ["   ", "{titulo}", "pdf", "-glossary", "kestrel-glossary.pdf"],
    ["Saga", "{nada}", "docx", "", "{nada}.docx"],
    ["Saga", "{titulo} {versao} {data}", "docx", "", "Saga 1.9.0 2025-03-07.docx"],
    ["Saga", 'a\\b/c:d*e?f"g<h>i|j', "epub", "", "a_b_c_d_e_f_g_h_i_j.epub"],
    ["Saga", "{titulo}", "epub", "-a:b", "Saga-a:b.epub"],
  ] as const)("%j with %j as %s", (name, fileNameTemplate, format, suffix, expected) => {
    const w = buildWorld({ name });
    expect(buildExportFileName(w, settingsWith({ fileNameTemplate, format }), "1.9.0", march7, suffix)).toBe(expected);
  });
});

describe("synopsis proposal", () => {
  const synopsis = (...chapters: string[]) =>
    generateSynopsis(
      buildWorld({ chapters: chapters.map((t, i) => ({ id: `c${i}`, content: doc(para(text(t))) })) }),
      settingsWith(),
    );

  it.each([
    ["one finished sentence and an unfinished one", ["Era uma vez. E então"], "Era uma vez."],
    ["runs of marks close sentences and keep the spaces", ["Ah... Quem? Ele?! Sim."], "Ah... Quem? Ele?! Sim."],
    ["chapters joined by one space, empty ones skipped", ["Um.", "", "  Dois.  \n Três"], "Um. Dois."],
    ["only the first three chapters", ["", "", "", "Quatro."], ""],
    ["white space collapsed", ["A\n\n b.\tC."], "A b. C."],
  ])("%s", (_, chapters, expected) => {
    expect(synopsis(...chapters)).toBe(expected);
  });

  it("reads marked runs, mentions and their punctuation as the chapter shows them", () => {
    const world = buildWorld({
      entities: [{ id: "ana", name: "Ana" }],
      chapters: [
        {
          id: "c",
          content: doc(
            para(
              text("A "),
              text("pala", ["bold"]),
              text("vra de "),
              mention("ana"),
              text(" ."),
              { type: "hardBreak" },
              text("Fim."),
            ),
            para(text("Dois.")),
          ),
        },
      ],
    });
    expect(generateSynopsis(world, settingsWith())).toBe("A palavra de Ana. Fim. Dois.");
  });

  it("stops at the first sentence that would pass 600 characters", () => {
    const first = `${"a".repeat(300)}.`;
    const second = ` ${"b".repeat(400)}.`;
    expect(synopsis(first + second + " c.")).toBe(first);
  });

  it("cuts a long text without marks, or a first sentence over 600, at 600 characters", () => {
    const long = "palavra ".repeat(100);
    expect(synopsis(long)).toBe(long.slice(0, 600).trim());
    expect(synopsis(`${"x".repeat(700)}. Curta.`)).toBe("x".repeat(600));
  });

  it.each(wideCharacters)("never ends in part of %s", (wide) => {
    for (let shift = 0; shift < wide.length; shift++) {
      const source = "x".repeat(shift) + wide.repeat(700);
      const proposal = synopsis(source);
      expect(proposal.length).toBeLessThanOrEqual(600);
      expect(proposal.length).toBeGreaterThan(600 - wide.length);
      expect(splitCharacters(proposal, source)).toEqual([]);
    }
  });
});
