// The text of an exported PDF as readers get it: the book is exported by the
// page's own export action and typeset by the real native command, then read
// back by poppler's pdftotext, pdf.js and MuPDF, the extractors behind copy,
// search and read-aloud in most readers. Every word of every chapter must come
// back whole, in order and in the author's letters, whatever the chapter
// opening (a drop capital, small capitals).

import fs from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { beforeEach, describe, expect, it } from "vitest";
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";
import { freshPage } from "../../testing/page";
import { buildWorld } from "../../testing/world";
import { kestrelStore } from "../../store/kestrelStore";
import type { FakeHost } from "../../host/fake";
import { exportBook } from "../exportActions";
import type { ChapterOpening } from "../settings";
import {
  bookCategories,
  doc,
  hasDriver,
  mention,
  para,
  runHostCommand,
  settingsWith,
  tempDir,
  text,
} from "../../testing/publish";

/** MuPDF is in the set-up's packages: in CI it must be there. */
const hasMutool = spawnSync("mutool", ["-v"]).error === undefined || process.env.CI === "true";

const chapters = [
  {
    id: "c1",
    title: "Primeiro capítulo",
    content: doc(
      para(
        text(
          "It is a truth universally acknowledged, that a single man in possession of a good fortune must be in want of a wife, as the neighbours all know.",
        ),
      ),
      para(text("My dear Mr. Bennet, said his lady to him one day.")),
    ),
  },
  {
    id: "c2",
    title: "Segundo",
    content: doc(
      para(
        text("A man walked into the room where "),
        mention("ana"),
        text(" waited, "),
        text("quietly", ["italic"]),
        text(", for the letter that never came in all those weeks of rain and wind."),
      ),
    ),
  },
  {
    id: "c3",
    title: "Terceiro",
    content: doc(
      para(
        text("Olá", ["bold"]),
        text(
          ", disse Zoë. École école straße OK Ok, œuvre e o resto da frase segue até o fim da linha e mais além dela.",
        ),
      ),
      para(text("Fim.")),
    ),
  },
];

/** The text of a node as printed: a mention prints its entry's name. */
type Node = { type: string; text?: string; content?: Node[] };
const printed = (node: Node): string =>
  node.type === "entityMention" ? "Ana" : (node.text ?? "") + (node.content ?? []).map(printed).join("");

/** The words a reader should get: each chapter's title, then its paragraphs. */
const writtenWords = chapters
  .flatMap((c) => [c.title, ...(c.content.content ?? []).map(printed)])
  .flatMap((t) => wordsOf(t));

function wordsOf(text: string): string[] {
  return text.split(/\s+/).filter(Boolean);
}

let host: FakeHost;

beforeEach(() => {
  host = freshPage();
  host.commands.set("build_pdf", (args) => runHostCommand("build_pdf", args));
});

/** Exports the book as a PDF with the chapter opening and font given; the file's path. */
async function exportedPdf(opening: ChapterOpening, font: string): Promise<string> {
  const s = settingsWith();
  const world = buildWorld({
    categories: bookCategories,
    name: "Orgulho",
    metadata: { author: "Jane", language: "en-GB" },
    entities: [{ id: "ana", name: "Ana" }],
    chapters,
  });
  world.publish = settingsWith({
    format: "pdf",
    frontMatter: { ...s.frontMatter, titlePage: false, rightsPage: false },
    backMatter: { glossary: false, aboutAuthor: false },
    typography: { ...s.typography, font, chapterOpening: opening },
    pdf: { pageSize: "trade", pageNumbers: false, runningHead: false },
  });
  kestrelStore.getState().setKestrel(world, "/home/user/Orgulho.kestrel");
  host.saveAnswers.push("/out/book.pdf");
  expect(await exportBook()).toBe("pdf");
  const file = path.join(tempDir("pdf-text"), "book.pdf");
  fs.writeFileSync(file, host.files.get("/out/book.pdf") as Uint8Array);
  return file;
}

/** The text pdf.js gives, page by page, and the language it reads from the document. */
async function readWithPdfjs(file: string): Promise<{ text: string; language: unknown }> {
  const pdf = await getDocument({ data: new Uint8Array(fs.readFileSync(file)), verbosity: 0 }).promise;
  let out = "";
  for (let n = 1; n <= pdf.numPages; n++) {
    const content = await (await pdf.getPage(n)).getTextContent();
    for (const item of content.items) if ("str" in item) out += item.str + (item.hasEOL ? "\n" : "");
    out += "\n";
  }
  const { info } = await pdf.getMetadata();
  await pdf.destroy();
  return { text: out, language: (info as Record<string, unknown>).Language };
}

describe.skipIf(!hasDriver)("an exported PDF read back", { timeout: 300_000 }, () => {
  it.each([
    ["dropCap", "Lora"],
    ["dropCap", "Public Sans"],
    ["smallCaps", "Lora"],
  ] as const)("gives every word of its chapters in order, with the %s opening in %s", async (opening, font) => {
    const file = await exportedPdf(opening, font);

    const poppler = spawnSync("pdftotext", [file, "-"], { encoding: "utf8" });
    expect(poppler.status).toBe(0);
    expect(wordsOf(poppler.stdout)).toEqual(writtenWords);

    const pdfjs = await readWithPdfjs(file);
    expect(wordsOf(pdfjs.text)).toEqual(writtenWords);
    expect(pdfjs.language).toBe("en-GB");

    if (hasMutool) {
      const mupdf = spawnSync("mutool", ["draw", "-q", "-F", "txt", file], { encoding: "utf8" });
      expect(mupdf.status).toBe(0);
      expect(wordsOf(mupdf.stdout)).toEqual(writtenWords);
    }

    const check = spawnSync("qpdf", ["--check", file], { encoding: "utf8" });
    expect(check.stdout).toContain("No syntax or stream encoding errors found");
  });
});
