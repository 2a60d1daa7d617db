// The world of the browser tests of the entry page, tags, search, version
// history and share cards, made by the one test world builder (./world.mjs),
// and helpers to open it on the built page.

import { deflate } from "pako";
import { browserSuite } from "./harness.mjs";
import { openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";
import { buildWorld, paragraph } from "./world.mjs";

export const file = "/home/user/Saga.kestrel";

/** A version snapshot as the store writes it: the payload's JSON, zlib, base64. */
export function snapshot(timestamp, { chapters = [], entities = [] }) {
  const byId = (a, b) => a.id.localeCompare(b.id);
  const payload = JSON.stringify({ chapters: [...chapters].sort(byId), entities: [...entities].sort(byId) });
  return {
    timestamp,
    contentHash: "0",
    data: Buffer.from(deflate(new TextEncoder().encode(payload))).toString("base64"),
  };
}

/**
 * The world "Saga": three categories; Ana and Bia (Personagem), Lisboa
 * (Lugar); chapters "Partida" (order 2), untitled (order 0) and "Chegada"
 * (order 1); Ana is mentioned in Partida and Chegada and in Bia's
 * description; the tags "Magia" and "viagem".
 */
export function sagaWorld(change = (w) => w) {
  return change(
    buildWorld({
      name: "Saga",
      categories: [
        { name: "Personagem", color: "rgb(200, 80, 40)" },
        { name: "Lugar", color: "rgb(40, 140, 60)" },
        { name: "Objeto", color: "rgb(160, 140, 20)" },
      ],
      tags: ["Magia", "viagem"],
      entities: [
        {
          name: "Ana",
          summary: "A viajante do norte",
          tags: ["Magia"],
          customFields: [{ label: "Idade", value: "30" }],
        },
        { name: "Bia", description: ["Irmã de [[Ana]]."] },
        { name: "Lisboa", category: 1 },
      ],
      chapters: [
        {
          title: "Partida",
          order: 2,
          paragraphs: ["[[Ana]] partiu de [[Lisboa]] com [[Ana|a moça]].", "O dragão dormia."],
        },
        { title: "", order: 0, paragraphs: ["Prólogo sem ninguém."] },
        {
          title: "Chegada",
          order: 1,
          tags: ["viagem"],
          content: {
            type: "doc",
            content: [
              {
                type: "bulletList",
                content: [
                  { type: "listItem", content: [paragraph("Um")] },
                  { type: "listItem", content: [paragraph("[[Ana]] chega")] },
                ],
              },
            ],
          },
        },
      ],
    }),
  );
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
