// Times the book builders on a large world (300,000 words in 60 chapters,
// 1,000 entries, 5,000 mentions): the EPUB sections and stylesheet, the
// Markdown text, the DOCX parts and the PdfSpec of a book, each with
// the JSON text that crosses to the host. Run it with bench/publish_bench.sh.

import { bench, describe } from "vitest";
import {
  buildDocxEntries,
  buildEpubSections,
  buildEpubStylesheet,
  buildMarkdown,
  buildPdfSpec,
  defaultPublishSettings,
} from "../web/src/publish";
import { generateWorld, largeWorld } from "./world_generate";

const options = { iterations: 5, warmupIterations: 1, time: 0 };
const world = generateWorld({ ...largeWorld, snapshots: 0 });
const settings = defaultPublishSettings();
const now = new Date(2025, 2, 7);

describe(`${world.chapters.length} chapters, ${world.entities.length} entries`, () => {
  bench(
    "EPUB sections, stylesheet and their JSON",
    () => {
      const chapters = buildEpubSections(world, settings, "1.9.0", now);
      JSON.stringify({ chapters, stylesheet: buildEpubStylesheet(settings) });
    },
    options,
  );
  bench("Markdown", () => void buildMarkdown(world, settings, "1.9.0", now), options);
  bench(
    "DOCX parts and their JSON",
    () => void JSON.stringify({ entries: buildDocxEntries(world, settings, "1.9.0", now) }),
    options,
  );
  bench(
    "PdfSpec and its JSON",
    () => void JSON.stringify({ spec: buildPdfSpec(world, settings, "1.9.0", now) }),
    options,
  );
});
