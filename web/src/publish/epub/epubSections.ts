// The ordered pages of an EPUB, the whole book or the glossary alone: the
// book's outline, each part as the page the host writes.

import type { World } from "../../store/records";
import { getMessages } from "../../i18n";
import { buildChapterXhtml } from "./chapterXhtml";
import type { EpubChapter } from "./epubTypes";
import {
  buildAboutAuthorPage,
  buildConnectionMapPage,
  buildDedicationPage,
  buildGlossarySection,
  buildRightsPage,
  buildTitlePage,
  buildWorldMapPage,
  type EpubSection,
} from "./epubMatter";
import { bookOutline, type BookPart } from "../outline";
import type { PublishSettings } from "../settings";

function frontMatterForm(section: EpubSection, settings: PublishSettings): EpubChapter {
  return { ...section, inToc: settings.tocFrontMatter, showTitle: false, subheadings: [] };
}

function backMatterForm(section: EpubSection): EpubChapter {
  return { ...section, subheadings: [] };
}

/** The page of one part of the outline; null for a part the host writes itself or that has nothing to show. */
function epubSection(
  part: BookPart,
  world: World,
  settings: PublishSettings,
  version: string,
  date: Date,
): EpubChapter | null {
  const front = (section: EpubSection | null) => (section ? frontMatterForm(section, settings) : null);
  const back = (section: EpubSection | null) => (section ? backMatterForm(section) : null);
  switch (part.kind) {
    case "titlePage":
      return front(buildTitlePage(world));
    case "rightsPage":
      return front(buildRightsPage(world, settings, version, date));
    case "dedication":
      return front(buildDedicationPage(world, settings, version, date));
    case "worldMap":
      return front(buildWorldMapPage(world));
    case "contents":
      return null;
    case "chapter": {
      const { xhtml, subheadings } = buildChapterXhtml(world, settings, part.chapter, part.index);
      // A title of white space alone would make an empty page title, which no EPUB may hold.
      const title = part.title.trim() === "" ? getMessages().common.untitled : part.title;
      return { title, xhtml, inToc: true, showTitle: true, subheadings };
    }
    case "glossary":
      return back(buildGlossarySection(world, settings));
    case "connectionMap":
      return back(buildConnectionMapPage(settings));
    case "aboutAuthor":
      return back(buildAboutAuthorPage(world, settings, version, date));
  }
}

export function buildEpubSections(
  world: World,
  settings: PublishSettings,
  version: string,
  date: Date = new Date(),
  connectionMapMade = false,
): EpubChapter[] {
  return bookOutline("epub", world, settings, { connectionMapMade })
    .map((part) => epubSection(part, world, settings, version, date))
    .filter((section) => section !== null);
}

/** The title page (when on) and the glossary, always listed in the contents: a glossary-only EPUB's outline holds no other part. */
export function buildGlossaryOnlySections(world: World, settings: PublishSettings): EpubChapter[] {
  const out: EpubChapter[] = [];
  for (const part of bookOutline("epub", world, settings, { onlyGlossary: true })) {
    if (part.kind === "titlePage") out.push(frontMatterForm(buildTitlePage(world), settings));
    const glossary = part.kind === "glossary" ? buildGlossarySection(world, settings) : null;
    if (glossary) out.push({ ...backMatterForm(glossary), inToc: true });
  }
  return out;
}
