// The ordered pages of an EPUB: the whole book, or the glossary alone.

import { getMessages } from "../i18n";
import type { World } from "../store/records";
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
import { getIncludedChapters, type PublishSettings } from "./settings";

function frontMatterForm(section: EpubSection, settings: PublishSettings): EpubChapter {
  return { ...section, inToc: settings.tocFrontMatter, showTitle: false, subheadings: [] };
}

function backMatterForm(section: EpubSection): EpubChapter {
  return { ...section, subheadings: [] };
}

export function buildEpubSections(
  world: World,
  settings: PublishSettings,
  version: string,
  date: Date = new Date(),
  connectionMapMade = false,
): EpubChapter[] {
  const { frontMatter, backMatter } = settings;
  const front = [
    frontMatter.titlePage ? buildTitlePage(world) : null,
    frontMatter.rightsPage ? buildRightsPage(world, settings, version, date) : null,
    frontMatter.dedication ? buildDedicationPage(world, settings, version, date) : null,
    frontMatter.worldMap ? buildWorldMapPage(world) : null,
  ];
  const untitled = getMessages().common.untitled;
  const chapters = getIncludedChapters(world, settings).map((chapter, i): EpubChapter => {
    const { xhtml, subheadings } = buildChapterXhtml(world, settings, chapter, i);
    return { title: chapter.title === "" ? untitled : chapter.title, xhtml, inToc: true, showTitle: true, subheadings };
  });
  const back = [
    backMatter.glossary ? buildGlossarySection(world, settings) : null,
    settings.epub.includeConnectionMap && connectionMapMade ? buildConnectionMapPage(settings) : null,
    backMatter.aboutAuthor ? buildAboutAuthorPage(world, settings, version, date) : null,
  ];
  return [
    ...front.filter((s) => s !== null).map((s) => frontMatterForm(s, settings)),
    ...chapters,
    ...back.filter((s) => s !== null).map(backMatterForm),
  ];
}

/** The title page (when on) and the glossary, always listed in the contents. */
export function buildGlossaryOnlySections(world: World, settings: PublishSettings): EpubChapter[] {
  const out: EpubChapter[] = [];
  if (settings.frontMatter.titlePage) out.push(frontMatterForm(buildTitlePage(world), settings));
  const glossary = buildGlossarySection(world, settings);
  if (glossary) out.push({ ...backMatterForm(glossary), inToc: true });
  return out;
}
