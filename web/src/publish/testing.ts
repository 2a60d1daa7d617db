// The categories and settings of the book builders' and the workspace's
// tests, and the road to the host's command-line driver for the tests that
// run the real native commands.

import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { onTestFinished } from "vitest";
import type { CategorySpec } from "../testing/world";
import { defaultPublishSettings, type PublishSettings } from "./settings";

export { doc, mention, node, para, text } from "../testing/page";

/**
 * The categories of the books' worlds: a person, a place and one without a
 * name, whose ids the settings' exclusions name.
 */
export const bookCategories: CategorySpec[] = [
  { id: "cat-p", name: "Personagem", color: "red" },
  { id: "cat-l", name: "Lugar", color: "green" },
  { id: "cat-e", name: "", color: "blue" },
];

/** The default settings with some top-level fields replaced. */
export function settingsWith(fields: Partial<PublishSettings> = {}): PublishSettings {
  return { ...defaultPublishSettings(), ...fields };
}

/** A fixed local time: 7 March 2025, noon. */
export const march7 = new Date(2025, 2, 7, 12, 0, 0);

// ---------------------------------------------------------------------------
// The native host's command-line driver.

/** The repository, found from this file's path (the page environment's URL is not Node's). */
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

function driverPath(): string | undefined {
  const dirs = [process.env.KESTRELON_BUILD_DIR, path.join(repo, "build"), path.join(repo, "build-publish")];
  for (const dir of dirs) {
    if (dir && fs.existsSync(path.join(dir, "kestrelon_cmd"))) return path.join(dir, "kestrelon_cmd");
  }
  return undefined;
}

export const kestrelonCmd = driverPath();

/** In CI the driver is always built before the page's tests; elsewhere a missing one skips. */
export const hasDriver = kestrelonCmd !== undefined || process.env.CI === "true";

/** A fresh folder, removed when the test that made it has finished. */
export function tempDir(prefix: string): string {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `kestrelon-${prefix}-`));
  onTestFinished(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

/**
 * Runs one host command through the driver, exactly as the page's call
 * would: resolves with the answer read from JSON, rejects with the error text.
 */
export async function runHostCommand(command: string, args: Record<string, unknown>): Promise<unknown> {
  if (!kestrelonCmd) throw new Error("kestrelon_cmd is not built");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelon-cmd-"));
  try {
    const argsFile = path.join(dir, "args.json");
    const outFile = path.join(dir, "answer.json");
    // Byte arrays as the script-message road carries them: numbers.
    fs.writeFileSync(argsFile, JSON.stringify(args, (_k, v: unknown) => (v instanceof Uint8Array ? Array.from(v) : v)));
    const run = spawnSync(kestrelonCmd, [command, argsFile, "--out", outFile], { encoding: "utf8" });
    if (run.status !== 0) throw run.stderr;
    return JSON.parse(fs.readFileSync(outFile, "utf8"));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** epubcheck's findings on a file: the lines that report an error or a warning. */
export function epubcheck(file: string): string[] {
  const run = spawnSync("java", ["-jar", "/usr/share/java/epubcheck.jar", file], { encoding: "utf8" });
  const lines = `${run.stdout}\n${run.stderr}`.split("\n");
  const findings = lines.filter((l) => /^(ERROR|WARNING|FATAL)/.test(l));
  if (run.status !== 0 && findings.length === 0) findings.push(`epubcheck exited ${run.status}: ${run.stderr}`);
  return findings;
}

/** The text of one entry of a ZIP file. */
export function unzipEntry(file: string, entry: string): string {
  return execFileSync("unzip", ["-p", file, entry], { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
}
