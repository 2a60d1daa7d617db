// The export actions against the fake host, whose packaging commands are
// the real native ones run through the host's command-line driver.

import fs from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18nStore } from "../i18n";
import { freshPage } from "../testing/page";
import { kestrelStore } from "../store/kestrelStore";
import type { World } from "../store/records";
import type { FakeHost } from "../host/fake";
import { provideConnectionMapRenderer } from "./connectionMap";
import {
  buildEpubLabels,
  buildEpubMetadata,
  dataUrlBytes,
  exportBook,
  exportEpub,
  exportEpubAndPdf,
  exportGlossaryOnly,
  exportReviewedOnly,
} from "./exportActions";
import type { EpubChapter, EpubResource } from "./epub/epubTypes";
import {
  aceFindings,
  bookCategories,
  doc,
  epubcheck,
  hasDriver,
  mention,
  pagesWiderThan,
  para,
  runHostCommand,
  settingsWith,
  tempDir,
  text,
  unzipEntry,
} from "../testing/publish";
import { buildWorld } from "../testing/world";

const jpeg =
  "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/wAARCAAEAAQDAREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAAB//EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAUAQEAAAAAAAAAAAAAAAAAAAAH/8QAFBEBAAAAAAAAAAAAAAAAAAAAAP/aAAwDAQACEQMRAD8AIi2L3//Z";
const png = dataUrlBytes(
  "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAEAQMAAACTPww9AAAABGdBTUEAALGPC/xhBQAAACBjSFJNAAB6JgAAgIQAAPoAAACA6AAAdTAAAOpgAAA6mAAAF3CculE8AAAABlBMVEWZM2b///9nfLLfAAAAAWJLR0QB/wIt3gAAAAd0SU1FB+oMDxUiJGfErHkAAAALSURBVAjXY2CAAAAACAABLyDdMQAAACV0RVh0ZGF0ZTpjcmVhdGUAMjAyNi0xMi0xNVQyMTozNDozNiswMDowMNPv/hoAAAAldEVYdGRhdGU6bW9kaWZ5ADIwMjYtMTItMTVUMjE6MzQ6MzYrMDA6MDCiskamAAAAAElFTkSuQmCC",
);

const webDir = path.resolve(__dirname, "../..");

/** The page's own assets, fetched from its origin. */
function pageFetch(fetched: string[]) {
  return async (url: string) => {
    fetched.push(url);
    const file = path.join(webDir, url);
    if (!fs.existsSync(file)) throw new TypeError(`Failed to fetch ${url}`);
    return new Response(fs.readFileSync(file));
  };
}

let host: FakeHost;
let fetched: string[];

beforeEach(() => {
  host = freshPage();
  fetched = [];
  vi.stubGlobal("fetch", pageFetch(fetched));
  for (const command of ["export_epub", "build_pdf", "build_zip"])
    host.commands.set(command, (args) => runHostCommand(command, args));
});

afterEach(() => {
  vi.unstubAllGlobals();
  provideConnectionMapRenderer(null);
});

function open(world: World) {
  kestrelStore.getState().setKestrel(world, "/home/user/Saga.kestrel");
}

// The vertical tab, pasted in from elsewhere, is a character that no XML
// document may hold.
const book = (fields: Parameters<typeof buildWorld>[0] = {}) =>
  buildWorld({
    categories: bookCategories,
    name: "A Saga de Ana",
    description: "Uma viagem.",
    metadata: {
      author: " Eva Luz ",
      subtitle: "  ",
      language: "pt-BR",
      keywords: ["viagem"],
      publishedAt: "2024-05-02",
      isbn: " 978-85-0000-000-0 ",
      publisher: "Selo",
      contributors: [{ name: "Rui", role: "translator" }],
      series: "Crônicas",
      seriesIndex: 2,
      rights: "ccBy",
    },
    worldMap: { dataUrl: jpeg },
    entities: [{ id: "ana", name: "Ana", summary: "A viajante", customFields: [{ label: "Idade", value: "30" }] }],
    chapters: [
      {
        id: "c1",
        title: "Partida",
        content: doc(
          { type: "heading", attrs: { level: 1 }, content: [text("Cais")] },
          para(mention("ana"), text(" parte; ç ã —\u000b")),
        ),
      },
      {
        id: "c2",
        title: "Volta",
        content: doc(para(text("Fim.")), { type: "horizontalRule" }, para(text("Depois."))),
        reviewed: true,
      },
    ],
    ...fields,
  });

const call = (command: string) => host.invocations.filter((i) => i.command === command).map((i) => i.args);
const written = (file: string) => host.files.get(file) as Uint8Array;

function toDisk(bytes: Uint8Array, name: string): string {
  const file = path.join(tempDir("export"), name);
  fs.writeFileSync(file, bytes);
  return file;
}

describe("export entry points", () => {
  it("give null with no world open and show no dialog", async () => {
    expect([
      await exportBook(),
      await exportEpubAndPdf(),
      await exportGlossaryOnly(),
      await exportReviewedOnly(),
    ]).toEqual([null, null, null, null]);
    expect(await exportEpub()).toBe(false);
    expect(host.dialogCalls).toEqual([]);
  });

  it("give a world without identifier a UUID before the dialog, kept when it is cancelled", async () => {
    const world = book();
    delete world.metadata?.identifier;
    open(world);
    expect(kestrelStore.getState().isDirty).toBe(false);
    host.saveAnswers.push(null);
    expect(await exportBook()).toBeNull();
    const id = kestrelStore.getState().kestrel?.metadata?.identifier;
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(kestrelStore.getState().isDirty).toBe(true);
    expect(host.invocations).toEqual([]);
    expect(host.dialogCalls[0].options).toEqual({
      title: "Exportar livro",
      acceptLabel: "Salvar",
      cancelLabel: "Cancelar",
      defaultPath: "A Saga de Ana.epub",
      filters: [{ name: "EPUB", extensions: ["epub"] }],
    });
  });
});

// epubcheck and the word processor start a Java machine and an office suite:
// on a busy machine each takes minutes, so these cases get long limits.
describe.skipIf(!hasDriver)("the whole road through the native commands", { timeout: 300_000 }, () => {
  /** Exports the book with every part on: pictures, fonts, notes, glossary. */
  async function exportWholeBook(fields: Parameters<typeof buildWorld>[0] = {}): Promise<void> {
    const world = book(fields);
    world.publish = settingsWith({
      frontMatter: {
        titlePage: true,
        rightsPage: true,
        dedication: true,
        worldMap: true,
        dedicationText: "Para {autor}",
      },
      backMatter: { glossary: true, aboutAuthor: true, aboutAuthorText: "Vive no {titulo}." },
      epub: { embedFonts: true, allowReaderFontChange: false, includeConnectionMap: true, watermark: "Rita" },
    });
    open(world);
    provideConnectionMapRenderer(async () => Array.from(png));
    host.saveAnswers.push("/out/Saga.epub");
    expect(await exportBook()).toBe("epub");
  }

  it("writes an EPUB that epubcheck accepts, with map, fonts, connection map and the metadata", async () => {
    await exportWholeBook();

    const [args] = call("export_epub");
    const resources = args.resources as EpubResource[];
    expect(resources.map((r) => `${r.name} ${r.mime}`)).toEqual([
      "worldmap.jpg image/jpeg",
      "lora-400.woff font/woff",
      "lora-400i.woff font/woff",
      "lora-700.woff font/woff",
      "lora-700i.woff font/woff",
      "connectionmap.png image/png",
    ]);
    expect(String.fromCharCode(...resources[1].bytes.slice(0, 4))).toBe("wOFF");
    expect((args.stylesheet as string).split("\n").at(-2)).toContain("!important");
    expect(args.labels).toEqual({
      tableOfContents: "Sumário",
      accessibilitySummary:
        "Texto em ordem de leitura, com sumário navegável e títulos que marcam capítulos e seções. As imagens têm texto alternativo. Sem riscos conhecidos: nada pisca, toca som ou se move.",
      summaryLanguage: "pt-BR",
    });
    expect(args.coverPng).toBeNull();
    expect((args.chapters as EpubChapter[]).map((c) => c.title).at(-2)).toBe("Mapa de conexões");
    const id = kestrelStore.getState().kestrel?.metadata?.identifier;
    expect(args.metadata).toEqual({
      author: " Eva Luz ",
      subtitle: null,
      language: "pt-BR",
      description: "Uma viagem.",
      keywords: ["viagem"],
      publishedAt: "2024-05-02",
      license: "CC BY",
      identifier: id,
      isbn: "978-85-0000-000-0",
      publisher: "Selo",
      contributors: [{ name: "Rui", role: "translator" }],
      series: "Crônicas",
      seriesIndex: 2,
    });

    const file = toDisk(written("/out/Saga.epub"), "Saga.epub");
    expect(await epubcheck(file)).toEqual([]);
    const names = spawnSync("unzip", ["-Z1", file], { encoding: "utf8" }).stdout.split("\n");
    expect(names.some((n) => n.endsWith("/lora-700i.woff"))).toBe(true);
    expect(names.some((n) => n.endsWith("/connectionmap.png"))).toBe(true);
    const pages = names
      .filter((n) => n.endsWith(".xhtml"))
      .map((n) => unzipEntry(file, n))
      .join("\n");
    expect(pages).toContain(
      '<aside epub:type="footnote" role="doc-footnote" id="note-ana-c1"><p><strong>Ana</strong> — A viajante</p></aside>',
    );
    expect(pages).toContain("<p>Para  Eva Luz</p>");
  });

  it("writes an EPUB in which the DAISY checker finds no issue, every page in the book's language, long words wrapped", async () => {
    const long = "https://exemplo.org/um/endereco/muito/longo/que/nao/cabe/na/linha/de/uma/tela/estreita/de/leitor";
    await exportWholeBook({
      chapters: [
        ...book().chapters,
        {
          id: "c3",
          title: "Longe",
          content: doc(para(text(`Veja ${long} e Pneumoultramicroscopicossilicovulcanoconiótico.`))),
        },
      ],
    });
    const file = toDisk(written("/out/Saga.epub"), "Saga.epub");
    expect(await epubcheck(file)).toEqual([]);
    // Nothing at all, minor and moderate issues included (a note reference without its role is a minor one).
    expect(aceFindings(file)).toEqual([]);

    const dir = tempDir("unpacked");
    spawnSync("unzip", ["-q", file, "-d", dir]);
    const pages = fs.readdirSync(path.join(dir, "OEBPS")).filter((n) => n.endsWith(".xhtml"));
    for (const name of pages)
      expect(fs.readFileSync(path.join(dir, "OEBPS", name), "utf8"), name).toMatch(
        /^<html [^>]* lang="pt-BR" xml:lang="pt-BR">$/m,
      );
    const opf = fs.readFileSync(path.join(dir, "OEBPS/content.opf"), "utf8");
    expect(opf).toMatch(/<package [^>]* xml:lang="pt-BR">/);
    expect(opf.match(/<meta property="schema:[^"]*"[^>]*>[^<]*<\/meta>/g)).toEqual([
      '<meta property="schema:accessMode">textual</meta>',
      '<meta property="schema:accessMode">visual</meta>',
      '<meta property="schema:accessModeSufficient">textual,visual</meta>',
      '<meta property="schema:accessibilityFeature">tableOfContents</meta>',
      '<meta property="schema:accessibilityFeature">readingOrder</meta>',
      '<meta property="schema:accessibilityFeature">structuralNavigation</meta>',
      '<meta property="schema:accessibilityFeature">alternativeText</meta>',
      '<meta property="schema:accessibilityHazard">none</meta>',
      '<meta property="schema:accessibilitySummary" xml:lang="pt-BR">Texto em ordem de leitura, com sumário navegável e títulos que marcam capítulos e seções. As imagens têm texto alternativo. Sem riscos conhecidos: nada pisca, toca som ou se move.</meta>',
    ]);
    expect(await pagesWiderThan(path.join(dir, "OEBPS"), pages, 320)).toEqual([]);
  });

  it("keeps the EPUB valid on odd input: a blank chapter title, a crafted entity id, an entry without a summary", async () => {
    const crafted = `x"><script>alert(1)</script>`;
    const world = buildWorld({
      categories: bookCategories,
      name: "Estranha",
      entities: [{ id: crafted, name: "Eva", summary: "" }],
      chapters: [{ id: "c", title: "   ", content: doc(para(mention(crafted), text(" chegou."))) }],
    });
    world.publish = settingsWith({ backMatter: { ...settingsWith().backMatter, glossary: true } });
    open(world);
    host.saveAnswers.push("/out/estranha.epub");
    expect(await exportBook()).toBe("epub");
    const file = toDisk(written("/out/estranha.epub"), "estranha.epub");
    expect(await epubcheck(file)).toEqual([]);
    const names = spawnSync("unzip", ["-Z1", file], { encoding: "utf8" }).stdout.split("\n");
    const pages = names
      .filter((n) => n.endsWith(".xhtml"))
      .map((n) => unzipEntry(file, n))
      .join("\n");
    expect(pages).not.toContain("<script");
    expect(pages).toContain("<title>(sem título)</title>");
    expect(pages).toContain("<p><strong>Eva</strong></p></aside>");
  });

  it("exports a world without metadata as a valid book with a new identifier", async () => {
    open(buildWorld({ name: "Nua", chapters: [{ id: "c", title: "Um", content: doc(para(text("Texto."))) }] }));
    host.saveAnswers.push("/out/nua.epub");
    expect(await exportBook()).toBe("epub");
    const metadata = call("export_epub")[0].metadata as Record<string, unknown>;
    expect(Object.entries(metadata).filter(([, v]) => v !== null)).toEqual([
      ["language", "pt-BR"],
      ["keywords", []],
      ["identifier", kestrelStore.getState().kestrel?.metadata?.identifier],
      ["contributors", []],
    ]);
    expect(await epubcheck(toDisk(written("/out/nua.epub"), "nua.epub"))).toEqual([]);
  });

  it("sends the same identifier on the next export and leaves a world that has one as it was", async () => {
    open(book());
    host.saveAnswers.push("/out/1.epub", "/out/2.epub");
    await exportEpub();
    const first = (call("export_epub")[0].metadata as { identifier: string }).identifier;
    kestrelStore.getState().markSaved("/home/user/Saga.kestrel");
    await exportEpub();
    expect((call("export_epub")[1].metadata as { identifier: string }).identifier).toBe(first);
    expect(kestrelStore.getState().isDirty).toBe(false);
  });

  it("makes a glossary-only EPUB without the map pictures, fonts still embedded", async () => {
    const world = book();
    world.publish = settingsWith({
      frontMatter: { ...settingsWith().frontMatter, worldMap: true },
      epub: { embedFonts: true, allowReaderFontChange: true, includeConnectionMap: true, watermark: "" },
      typography: { ...settingsWith().typography, font: "Public Sans" },
    });
    open(world);
    let asked = 0;
    provideConnectionMapRenderer(async () => (asked++, Array.from(png)));
    host.saveAnswers.push("/out/g.epub");
    expect(await exportGlossaryOnly()).toBe("epub");
    const [args] = call("export_epub");
    expect((args.resources as EpubResource[]).map((r) => r.name)).toEqual([
      "public-sans-400.woff",
      "public-sans-400i.woff",
      "public-sans-700.woff",
      "public-sans-700i.woff",
    ]);
    expect(asked).toBe(0);
    expect(args.title).toBe("A Saga de Ana");
    expect((args.chapters as EpubChapter[]).map((c) => c.title)).toEqual(["Folha de rosto", "Glossário de entidades"]);
    expect(host.dialogCalls[0].options.defaultPath).toBe("A Saga de Ana-glossario.epub");
    expect(await epubcheck(toDisk(written("/out/g.epub"), "g.epub"))).toEqual([]);
  });

  it("embeds nothing for Georgia and makes no appendix without a picture", async () => {
    const world = book({ worldMap: undefined });
    world.publish = settingsWith({
      epub: { embedFonts: true, allowReaderFontChange: true, includeConnectionMap: true, watermark: "" },
      typography: { ...settingsWith().typography, font: "Georgia" },
      frontMatter: { ...settingsWith().frontMatter, worldMap: true },
    });
    open(world);
    provideConnectionMapRenderer(async () => null);
    host.saveAnswers.push("/out/n.epub");
    await exportEpub();
    const [args] = call("export_epub");
    expect(args.resources).toEqual([]);
    expect(args.stylesheet).not.toContain("@font-face");
    expect((args.chapters as EpubChapter[]).map((c) => c.title)).not.toContain("Mapa de conexões");
    expect(fetched).toEqual([]);
  });

  it("exports an EPUB and then a PDF; a cancelled PDF dialog leaves the EPUB alone", async () => {
    open(book());
    host.saveAnswers.push(null);
    expect(await exportEpubAndPdf()).toEqual([]);
    expect(host.dialogCalls).toHaveLength(1);

    host.saveAnswers.push("/out/b.epub", null);
    expect(await exportEpubAndPdf()).toEqual(["epub"]);

    host.saveAnswers.push("/out/c.epub", "/out/c.pdf");
    expect(await exportEpubAndPdf()).toEqual(["epub", "pdf"]);
    expect(host.dialogCalls.slice(-2).map((d) => d.options.defaultPath)).toEqual([
      "A Saga de Ana.epub",
      "A Saga de Ana.pdf",
    ]);
    const pdf = toDisk(written("/out/c.pdf"), "c.pdf");
    expect(Buffer.from(written("/out/c.pdf").slice(0, 5)).toString()).toBe("%PDF-");
    const textOut = spawnSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).stdout;
    expect(textOut).toContain("Partida");
    expect(textOut).toContain("Depois.");
  });

  it("writes a DOCX whose parts the word processor opens, line breaks and paragraphs of the user's texts kept", async () => {
    const world = book();
    const s = settingsWith();
    world.publish = settingsWith({
      format: "docx",
      frontMatter: { ...s.frontMatter, dedication: true, dedicationText: "Para Ana\ncom amor\n\nE mais" },
      backMatter: { ...s.backMatter, aboutAuthor: true, aboutAuthorText: "Vive no mar.\n\nEscreve." },
    });
    open(world);
    host.saveAnswers.push("/out/Saga.docx");
    expect(await exportBook()).toBe("docx");
    const file = toDisk(written("/out/Saga.docx"), "Saga.docx");
    const names = spawnSync("unzip", ["-Z1", file], { encoding: "utf8" }).stdout.trim().split("\n");
    expect(names).toEqual([
      "[Content_Types].xml",
      "_rels/.rels",
      "word/_rels/document.xml.rels",
      "word/styles.xml",
      "word/document.xml",
    ]);
    expect(spawnSync("unzip", ["-tq", file]).status).toBe(0);
    if (fs.existsSync("/usr/bin/soffice") || process.env.CI === "true") {
      const dir = path.dirname(file);
      const run = spawnSync(
        "soffice",
        ["--headless", `-env:UserInstallation=file://${dir}/profile`, "--convert-to", "pdf", "--outdir", dir, file],
        {
          encoding: "utf8",
          timeout: 300_000,
        },
      );
      expect(run.status).toBe(0);
      const textOut = spawnSync("pdftotext", [path.join(dir, "Saga.pdf"), "-"], { encoding: "utf8" }).stdout;
      for (const words of [
        "A Saga de Ana",
        "Rui — tradutor",
        "Partida",
        "Ana parte; ç ã —",
        "Glossário de entidades",
        "Idade: 30",
      ]) {
        expect(textOut).toContain(words);
      }
      const lines = textOut.split(/[\n\f]/);
      for (const line of ["Para Ana", "com amor", "E mais", "Vive no mar.", "Escreve."]) expect(lines).toContain(line);
    }
  }, 400_000);

  it("rejects with the command's own error text", async () => {
    open(book());
    host.commands.set("build_pdf", (args) =>
      runHostCommand("build_pdf", { spec: { ...(args.spec as object), page: { widthMm: 0 } } }),
    );
    const world = kestrelStore.getState().kestrel as World;
    world.publish = settingsWith({ format: "pdf" });
    open({ ...world });
    host.saveAnswers.push("/out/x.pdf");
    await expect(exportBook()).rejects.toMatchObject({
      command: "build_pdf",
      text: expect.stringMatching(/^invalid args `spec` for command `build_pdf`: /),
    });
    expect(host.files.has("/out/x.pdf")).toBe(false);
  });
});

describe("markdown and reviewed-only exports", () => {
  it("writes Markdown as UTF-8 without a byte-order mark and answers markdown", async () => {
    const world = book();
    world.publish = settingsWith({ format: "markdown" });
    open(world);
    host.saveAnswers.push("/out/Saga.md");
    expect(await exportBook()).toBe("markdown");
    const bytes = written("/out/Saga.md");
    expect(bytes.slice(0, 2)).toEqual(new Uint8Array([0x23, 0x20]));
    expect(new TextDecoder().decode(bytes)).toContain("[Ana](#ana) parte; ç ã —");
    expect(Array.from(bytes)).toEqual(expect.arrayContaining([0xc3, 0xa7, 0xe2, 0x80, 0x94]));
    expect(host.dialogCalls[0].options).toEqual({
      title: "Exportar livro",
      acceptLabel: "Salvar",
      cancelLabel: "Cancelar",
      defaultPath: "A Saga de Ana.md",
      filters: [{ name: "Markdown", extensions: ["md"] }],
    });
  });

  it("answers none without a dialog when no chapter is reviewed", async () => {
    const world = book();
    world.chapters = world.chapters.map((c) => ({ ...c, reviewed: undefined }));
    open(world);
    expect(await exportReviewedOnly()).toBe("none");
    expect(host.dialogCalls).toEqual([]);
  });

  it("exports every reviewed chapter, also one the user left out, under the reviewed suffix", async () => {
    const world = book();
    world.chapters = world.chapters.map((c) => ({ ...c, reviewed: true }));
    world.publish = settingsWith({ format: "markdown", excludedChapterIds: ["c2"] });
    open(world);
    i18nStore.getState().setLocale("en");
    host.saveAnswers.push("/out/r.md");
    expect(await exportReviewedOnly()).toBe("markdown");
    const out = new TextDecoder().decode(written("/out/r.md"));
    expect(out).toContain("# Partida");
    expect(out).toContain("# Volta");
    expect(host.dialogCalls[0].options.defaultPath).toBe("A Saga de Ana-reviewed.md");
    expect(kestrelStore.getState().kestrel?.publish?.excludedChapterIds).toEqual(["c2"]);
  });

  it("makes a glossary-only Markdown file with the glossary suffix", async () => {
    const world = book();
    world.publish = settingsWith({ format: "markdown", backMatter: { glossary: false, aboutAuthor: false } });
    open(world);
    host.saveAnswers.push("/out/g.md");
    expect(await exportGlossaryOnly()).toBe("markdown");
    expect(new TextDecoder().decode(written("/out/g.md"))).toBe(
      "# A Saga de Ana\n\n---\n\n# Glossário de entidades\n\n## Ana\n\n*Personagem*\n\nA viajante\n\n- **Idade:** 30\n",
    );
    expect(host.dialogCalls[0].options.defaultPath).toBe("A Saga de Ana-glossario.md");
  });
});

describe("EPUB metadata and data URLs", () => {
  it.each([
    [
      "en-GB",
      true,
      "en-GB",
      "Text in reading order, with a navigable table of contents and headings that mark chapters and sections. The pictures have alternative text. No known hazards: nothing flashes, plays sound or moves.",
    ],
    [
      " pt ",
      false,
      "pt",
      "Texto em ordem de leitura, com sumário navegável e títulos que marcam capítulos e seções. Sem riscos conhecidos: nada pisca, toca som ou se move.",
    ],
    [
      "fr",
      false,
      "en-US",
      "Text in reading order, with a navigable table of contents and headings that mark chapters and sections. No known hazards: nothing flashes, plays sound or moves.",
    ],
    [
      undefined,
      false,
      "en-US",
      "Text in reading order, with a navigable table of contents and headings that mark chapters and sections. No known hazards: nothing flashes, plays sound or moves.",
    ],
  ])(
    "writes the accessibility summary of a book in %j (pictures: %s) in %s, the contents title in the interface's language",
    (language, pictures, summaryLanguage, summary) => {
      i18nStore.getState().setLocale("en");
      expect(buildEpubLabels(buildWorld({ metadata: { language } }), pictures)).toEqual({
        tableOfContents: "Contents",
        accessibilitySummary: summary,
        summaryLanguage,
      });
    },
  );

  it("sends nulls and empty lists for a world without metadata, and the interface language", () => {
    i18nStore.getState().setLocale("en");
    expect(buildEpubMetadata(buildWorld())).toEqual({
      author: null,
      subtitle: null,
      language: "en-US",
      description: null,
      keywords: [],
      publishedAt: null,
      license: null,
      identifier: null,
      isbn: null,
      publisher: null,
      contributors: [],
      series: null,
      seriesIndex: null,
    });
  });

  it.each([
    ["pt", "reserved", "© Todos os direitos reservados"],
    ["en", "reserved", "© All rights reserved"],
    ["en", "ccBySa", "CC BY-SA"],
    ["pt", "publicDomain", "Domínio público"],
  ] as const)("in %s names the rights %s as %s", (lang, rights, license) => {
    i18nStore.getState().setLocale(lang);
    expect(buildEpubMetadata(buildWorld({ metadata: { rights } })).license).toBe(license);
  });

  it("leaves the licence out for a rights value without a name", () => {
    expect("license" in buildEpubMetadata(buildWorld({ metadata: { rights: "toString" as never } }))).toBe(false);
  });

  it("decodes a data URL's base64 payload and rejects a broken one", async () => {
    expect(dataUrlBytes("data:text/plain;base64,AAEC/w==")).toEqual(Uint8Array.of(0, 1, 2, 255));
    expect(dataUrlBytes("AAE=")).toEqual(Uint8Array.of(0, 1));
    const world = book({ worldMap: { dataUrl: "data:image/jpeg;base64,%%%" } });
    world.publish = settingsWith({ frontMatter: { ...settingsWith().frontMatter, worldMap: true } });
    open(world);
    host.saveAnswers.push("/out/bad.epub");
    await expect(exportEpub()).rejects.toThrow();
    expect(host.files.has("/out/bad.epub")).toBe(false);
  });
});
