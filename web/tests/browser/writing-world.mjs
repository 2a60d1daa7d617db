// A small world for the browser tests of the entry page, tags, search,
// version history and share cards, and helpers to open it on the built page.

import { randomUUID } from "node:crypto";
import { deflate } from "pako";
import { browserSuite } from "./harness.mjs";
import { openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";

export const file = "/home/user/Saga.kestrel";
const t0 = "2024-05-01T09:00:00.000Z";

const text = (t) => ({ type: "text", text: t });
const mention = (id, label = null) => ({ type: "entityMention", attrs: { entityId: id, label } });
const para = (...content) => ({ type: "paragraph", ...(content.length && { content }) });
export const docOf = (...blocks) => ({ type: "doc", content: blocks });
export const textDoc = (...paragraphs) => docOf(...paragraphs.map((p) => para(text(p))));

/** A version snapshot as the store writes it: the payload's JSON, zlib, base64. */
export function snapshot(timestamp, { chapters = [], entities = [] }) {
  const byId = (a, b) => a.id.localeCompare(b.id);
  const payload = JSON.stringify({ chapters: [...chapters].sort(byId), entities: [...entities].sort(byId) });
  return { timestamp, contentHash: "0", data: Buffer.from(deflate(new TextEncoder().encode(payload))).toString("base64") };
}

/**
 * The world "Saga": three categories; Ana and Bia (Personagem), Lisboa
 * (Lugar); chapters "Partida" (order 2), untitled (order 0) and "Chegada"
 * (order 1); Ana is mentioned in Partida and Chegada and in Bia's
 * description; the tags "Magia" and "viagem".
 */
export function sagaWorld(change = (w) => w) {
  const id = () => randomUUID();
  const categories = [
    { id: id(), name: "Personagem", color: "rgb(200, 80, 40)", createdAt: t0 },
    { id: id(), name: "Lugar", color: "rgb(40, 140, 60)", createdAt: t0 },
    { id: id(), name: "Objeto", color: "rgb(160, 140, 20)", createdAt: t0 },
  ];
  const tags = [
    { id: id(), name: "Magia" },
    { id: id(), name: "viagem" },
  ];
  const entity = (name, category, more = {}) => ({
    id: id(),
    categoryId: categories[category].id,
    name,
    aliases: [],
    summary: "",
    tags: [],
    customFields: [],
    relations: [],
    createdAt: t0,
    updatedAt: t0,
    ...more,
  });
  const ana = entity("Ana", 0, { summary: "A viajante do norte", tags: [tags[0].id], customFields: [{ label: "Idade", value: "30" }] });
  const bia = entity("Bia", 0);
  const lisboa = entity("Lisboa", 1);
  bia.content = docOf(para(text("Irmã de "), mention(ana.id), text(".")));
  const chapter = (title, order, content, more = {}) => ({ id: id(), title, order, content, tags: [], createdAt: t0, updatedAt: t0, ...more });
  const chapters = [
    chapter("Partida", 2, docOf(para(mention(ana.id), text(" partiu de "), mention(lisboa.id), text(" com "), mention(ana.id, "a moça"), text(".")), para(text("O dragão dormia.")))),
    chapter("", 0, textDoc("Prólogo sem ninguém.")),
    chapter("Chegada", 1, docOf({ type: "bulletList", content: [{ type: "listItem", content: [para(text("Um"))] }, { type: "listItem", content: [para(mention(ana.id), text(" chega"))] }] }), {
      tags: [tags[1].id],
    }),
  ];
  return change({
    id: id(),
    name: "Saga",
    categories,
    entities: [ana, bia, lisboa],
    chapters,
    tags,
    createdAt: t0,
    updatedAt: t0,
  });
}

/** The daily update check finds no newer version. */
async function quietSite(page) {
  await page.route("https://kestrelon.invalid/**", (route) =>
    route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ version: "0.0.1" }) }),
  );
}

/** Opens the page with the world as the last opened file; answers the page and its console errors. */
export async function openSaga(browser, server, world, { locale = "pt", prefValues = {} } = {}) {
  return openShell(
    browser,
    server,
    { files: { [prefsFile]: prefs({ locale, lastOpenedFile: file, ...prefValues }), [file]: worldFile(world) } },
    quietSite,
  );
}

/** Saves with Ctrl+S and answers the world as written. */
export async function saved(page) {
  await page.evaluate((f) => window.__kestrelonFake.files.delete(f), file);
  await page.keyboard.press("Control+s");
  await page.waitForFunction((f) => window.__kestrelonFake.files.has(f), file);
  return JSON.parse(await page.evaluate((f) => window.__kestrelonFake.fileText(f), file)).kestrel;
}

/** The usage counters in the preferences file. */
export async function counters(page) {
  const text = await page.evaluate((f) => window.__kestrelonFake.files.get(f), prefsFile);
  return JSON.parse(typeof text === "string" ? text : "{}").analyticsCounters ?? {};
}

/** Picks an entry in the sidebar and waits for its page. */
export async function openEntity(page, name) {
  await page.locator(".sidebar-list li", { hasText: new RegExp(`^${name}$`) }).click();
  await page.locator(".entity-page").waitFor();
  await page.waitForFunction((n) => document.querySelector(".entity-name-input")?.value === n, name);
}

/**
 * One browser for the tests of a file, a fresh page for each test, and no
 * page or console errors left behind. `start` opens the world "Saga" (as
 * changed by `change`) and answers it with its page.
 */
export function sagaSuite() {
  const suite = browserSuite(serveShellPage);
  return {
    async start(options, change) {
      const world = sagaWorld(change);
      const { page, consoleErrors } = await openSaga(suite.browser, suite.server, world, options);
      suite.track(page, consoleErrors);
      await page.locator(".sidebar-list li").first().waitFor();
      return { world, page };
    },
  };
}
