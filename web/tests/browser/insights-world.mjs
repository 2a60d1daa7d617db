// The categories and date keys of the insight pages' browser tests, whose
// worlds the one test world builder (./world.mjs) makes, and a session that
// opens the built page on one.

import { browserSuite } from "./harness.mjs";
import { openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";

/** The local date key of the day `offset` days from today, as the page writes it. */
export function dayKey(offset = 0, now = new Date()) {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/** The categories of the insight pages' worlds, in colours the tests can tell apart. */
export const defaultCategories = [
  { name: "Personagem", color: "rgb(200, 80, 60)" },
  { name: "Lugar", color: "rgb(60, 150, 90)" },
  { name: "Objeto", color: "rgb(180, 150, 40)" },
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
      files: {
        [prefsFile]: prefs({ lastOpenedFile: worldPath, locale, updateCheckLastAt: Date.now() }),
        [worldPath]: worldFile(world),
      },
    });
    return suite.track(page, consoleErrors);
  };
  return { open };
}
