// The native host's command-line driver (`kestrelon_cmd`), for the browser
// tests that carry a page's host call to the real native command.

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = fileURLToPath(new URL("../../../", import.meta.url));

/** The driver's path, or undefined when it is not built. */
export const driver = [process.env.KESTRELON_BUILD_DIR, path.join(repo, "build"), path.join(repo, "build-publish")]
  .filter(Boolean)
  .map((dir) => path.join(dir, "kestrelon_cmd"))
  .find((file) => fs.existsSync(file));

/** Runs one host command as the page's call would: answers what it answers, throws its error text. */
export function runHostCommand(command, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelon-cmd-"));
  try {
    fs.writeFileSync(path.join(dir, "args.json"), JSON.stringify(args));
    const run = spawnSync(driver, [command, path.join(dir, "args.json"), "--out", path.join(dir, "out.json")], {
      encoding: "utf8",
    });
    if (run.status !== 0) throw new Error(run.stderr);
    return JSON.parse(fs.readFileSync(path.join(dir, "out.json"), "utf8"));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
