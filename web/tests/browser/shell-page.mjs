// Opens the page in Chromium with the in-memory fake host preset: its files
// (world files, the preferences, the autosave copy), whether it acts as the
// native window, and its dialog answers. The page is the product's own,
// built with the fake installed first (./shell-page/); it exposes the fake
// as `window.__kestrelonFake`.

import fs from "node:fs";
import path from "node:path";
import { handled, serve } from "./harness.mjs";
import { shellPageDir } from "./shell-page/build.mjs";
import { buildWorld } from "./world.mjs";

export const appData = "/home/user/.local/share/dev.qorv.kestrelon";
export const prefsFile = `${appData}/preferences.json`;
export const autosaveFile = `${appData}/autosave.kestrel.json`;

/** The world of the shell's tests: one category and one chapter of a few words. */
export const oneChapterWorld = (name, words = "Era uma vez") =>
  buildWorld({
    name,
    categories: [{ name: "Personagem", color: "oklch(58% .13 35)" }],
    chapters: [{ paragraphs: [words] }],
  });

export const worldFile = (world) => JSON.stringify({ schemaVersion: 1, appVersion: "1.9.0", kestrel: world }, null, 2);
export const autosaveText = (world) => JSON.stringify({ schemaVersion: 1, kestrel: world });

/** Preferences of a user past the consent screen and the tour, unless overridden. */
export function prefs(values = {}) {
  return JSON.stringify({ locale: "pt", analyticsConsent: false, onboardingSeen: true, ...values });
}

/** The product's web site, whose version manifest the shell asks for at start-up. */
export const siteOrigin = "https://kestrelon.invalid";

/**
 * Opens the page with the fake preset; resolves once the page script has
 * run. The web site answers that no newer version is out, unless `prepare`,
 * which may set up the page (routes, say) before it loads, routes it anew.
 */
export async function openShell(browser, server, preset, prepare) {
  const page = await browser.newPage();
  const consoleErrors = [];
  page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
  await page.addInitScript((p) => {
    window.__KESTRELON_FAKE__ = p;
  }, preset);
  await page.route(`${siteOrigin}/**`, (route) =>
    route.fulfill({
      status: 200,
      contentType: "application/json",
      headers: { "access-control-allow-origin": "*" },
      body: '{"version":"0.0.0"}',
    }),
  );
  await prepare?.(page);
  await page.goto(server.url);
  await page.waitForFunction(() => window.__kestrelonFake !== undefined);
  return { page, consoleErrors };
}

/** Serves the browser tests' page (built first when its sources changed). */
export async function serveShellPage() {
  return serve(await shellPageDir());
}

/** The scripts of a served page that load only when a page module is first shown. */
export function lazyScripts(server) {
  const html = fs.readFileSync(path.join(server.root, "index.html"), "utf8");
  const eager = new Set([...html.matchAll(/(?:src|href)="\.\/assets\/([^"]+\.js)"/g)].map((m) => m[1]));
  return fs.readdirSync(path.join(server.root, "assets")).filter((f) => f.endsWith(".js") && !eager.has(f));
}

/**
 * Resolves once the page's work has run out: no request it made is still
 * unanswered, and none has begun in the task after the last one was taken
 * in. Everything else the start-up does (the fake host's calls, the renders)
 * ends within that task. The check that something did not happen (no tour,
 * no notice, no request) comes after this.
 */
export async function settled(page) {
  for (;;) {
    await page.waitForFunction(() => window.__kestrelonFetches.open === 0);
    const asked = await page.evaluate(() => window.__kestrelonFetches.urls.length);
    await handled(page);
    if (
      await page.evaluate(
        (n) => window.__kestrelonFetches.open === 0 && window.__kestrelonFetches.urls.length === n,
        asked,
      )
    )
      return;
  }
}

/** The addresses the page has fetched. */
export const fetchedUrls = (page) => page.evaluate(() => window.__kestrelonFetches.urls);

/** Reads from the fake inside the page. */
export const fake = (page, fn, arg) => page.evaluate(fn, arg);
