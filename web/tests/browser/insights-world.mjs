// Small worlds for the insight pages' browser tests (entries in three
// categories, chapters that mention them, relations, recorded writing days
// and shared passages), and a session that opens the built page on one.

import { randomUUID } from "node:crypto";
import { browserSuite } from "./harness.mjs";
import { openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";

const t0 = "2024-05-01T09:00:00.000Z";

/** The local date key of the day `offset` days from today, as the page writes it. */
export function dayKey(offset = 0, now = new Date()) {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

export const words = (n) => Array.from({ length: n }, (_, i) => `w${i}`).join(" ");

/** A paragraph in which "[[Name]]" mentions the entry of that name. */
function paragraph(text, ids) {
  const content = [];
  text.split(/\[\[([^\]]*)\]\]/).forEach((part, i) => {
    if (i % 2 === 1) content.push({ type: "entityMention", attrs: { entityId: ids[part] ?? `gone-${part}`, label: null } });
    else if (part) content.push({ type: "text", text: part });
  });
  return content.length ? { type: "paragraph", content } : { type: "paragraph" };
}

/**
 * categories: [name, colour][]; entities: {name, category (index), summary,
 * relations: [target, label][]}; chapters: {title, paragraphs}. Answers the
 * world and the ids by entry name and chapter title.
 */
export function buildWorld({ name = "Saga", categories, entities = [], chapters = [], extra = {} }) {
  const cats = categories.map(([n, color]) => ({ id: randomUUID(), name: n, color, createdAt: t0 }));
  const ids = Object.fromEntries(entities.map((e) => [e.name, randomUUID()]));
  const chapterIds = Object.fromEntries(chapters.map((c) => [c.title, randomUUID()]));
  const world = {
    id: randomUUID(),
    name,
    categories: cats,
    entities: entities.map((e) => ({
      id: ids[e.name],
      categoryId: e.category === -1 ? randomUUID() : cats[e.category ?? 0].id,
      name: e.name,
      aliases: [],
      summary: e.summary ?? "",
      tags: [],
      customFields: [],
      relations: (e.relations ?? []).map(([target, label]) => ({ id: randomUUID(), targetEntityId: ids[target], label })),
      createdAt: t0,
      updatedAt: t0,
    })),
    chapters: chapters.map((c, i) => ({
      id: chapterIds[c.title],
      title: c.title,
      order: i,
      content: { type: "doc", content: (c.paragraphs ?? [""]).map((p) => paragraph(p, ids)) },
      tags: [],
      createdAt: t0,
      updatedAt: t0,
    })),
    tags: [],
    createdAt: t0,
    updatedAt: t0,
    ...extra,
  };
  return { world, ids, chapterIds, categoryIds: cats.map((c) => c.id) };
}

export const defaultCategories = [
  ["Personagem", "rgb(200, 80, 60)"],
  ["Lugar", "rgb(60, 150, 90)"],
  ["Objeto", "rgb(180, 150, 40)"],
];

const worldPath = "/home/user/Saga.kestrel";

/**
 * Serves the browser tests' page to one Chromium
 * for the test file; `open` starts the page on a world and answers the page.
 * Each test's page is closed after it, with no page or console errors.
 */
export function shellSession() {
  const suite = browserSuite(serveShellPage);
  const open = async (world, { locale = "pt", saveAnswers = [] } = {}) => {
    const { page, consoleErrors } = await openShell(suite.browser, suite.server, {
      saveAnswers,
      // A check of the update manifest a moment ago: no request leaves the page.
      files: { [prefsFile]: prefs({ lastOpenedFile: worldPath, locale, updateCheckLastAt: Date.now() }), [worldPath]: worldFile(world) },
    });
    return suite.track(page, consoleErrors);
  };
  return { open };
}
