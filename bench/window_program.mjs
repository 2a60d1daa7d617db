// What the real-window benchmarks share: a private copy of the program to
// run (so that a rebuild of the original cannot swap it mid-run) with the
// window program that the launcher starts and its web extension's folder
// beside it as the build has them, named to the window harness, and the way
// past the first screens.

import { copyFileSync, cpSync, existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

/**
 * The executable whose process opens the window: the window program beside
 * the launcher `program`, which the launcher becomes; in a build from before
 * the launcher, the program itself.
 */
export function windowExecutable(program) {
  const beside = join(dirname(program), "kestrelon-window");
  return existsSync(beside) ? beside : program;
}

/**
 * Copies the program given on the command line (by default build/kestrelon)
 * into `work` and answers the window harness that runs it, with
 * `withExtension` said; without `extension`, the web extension is left out.
 * Ends the process when there is no program.
 */
export async function programCopy(root, work, { extension = true } = {}) {
  const given = resolve(process.argv[2] ?? join(root, "build", "kestrelon"));
  if (!existsSync(given)) {
    console.error(`no program at ${given}; build the native host first`);
    process.exit(2);
  }
  const bin = join(work, "kestrelon");
  copyFileSync(given, bin);
  const windowProgram = windowExecutable(given);
  if (windowProgram !== given) copyFileSync(windowProgram, join(work, "kestrelon-window"));
  const extensions = join(dirname(given), "kestrelon-web-extensions");
  const withExtension = extension && existsSync(extensions);
  if (withExtension) cpSync(extensions, join(work, "kestrelon-web-extensions"), { recursive: true });
  process.env.KESTRELON_BIN = bin;
  const harness = await import(pathToFileURL(join(root, "native", "tests", "window", "harness.mjs")).href);
  return { ...harness, withExtension };
}

/** Declines the usage report on the consent screen and skips the tour. */
export async function passFirstScreens(app) {
  await app.waitFor("return document.querySelector('.consent-screen') !== null", 60_000);
  await app.exec("document.querySelector('.consent-actions .form-button-secondary').click(); return null");
  await app.waitFor("return document.querySelector('.onboarding-skip') !== null", 120_000);
  await app.exec("document.querySelector('.onboarding-skip').click(); return null");
}
