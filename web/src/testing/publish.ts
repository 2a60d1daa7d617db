// The categories and settings of the book builders' and the workspace's
// tests, and the road to the host's command-line driver for the tests that
// run the real native commands.

import { execFileSync, spawn, spawnSync, type ChildProcessWithoutNullStreams } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, onTestFinished } from "vitest";
import type { CategorySpec } from "./world";
import type { BookExports } from "../publish/bookExports";
import { defaultPublishSettings, type PublishSettings } from "../publish/settings";

export { doc, mention, node, para, text } from "./page";

/**
 * The categories of the books' worlds: a person, a place and one without a
 * name, whose ids the settings' exclusions name.
 */
export const bookCategories: CategorySpec[] = [
  { id: "cat-p", name: "Personagem", color: "red" },
  { id: "cat-l", name: "Lugar", color: "green" },
  { id: "cat-e", name: "", color: "blue" },
];

/** What each of the book exports answers (an Error: it throws that); those not named answer null. */
export type ExportAnswers = { [K in keyof BookExports]?: Awaited<ReturnType<BookExports[K]>> | Error };

/** Book exports that answer at once as told, having written no file. */
export function exportsAnswering(answers: ExportAnswers): BookExports {
  const answer = (key: keyof BookExports) => async () => {
    const a = answers[key];
    if (a instanceof Error) throw a;
    return a ?? null;
  };
  return {
    exportBook: answer("exportBook"),
    exportGlossaryOnly: answer("exportGlossaryOnly"),
    exportReviewedOnly: answer("exportReviewedOnly"),
    exportEpubAndPdf: answer("exportEpubAndPdf"),
    takeWrittenFiles: async () => [],
  } as BookExports;
}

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
    fs.writeFileSync(
      argsFile,
      JSON.stringify(args, (_k, v: unknown) => (v instanceof Uint8Array ? Array.from(v) : v)),
    );
    const run = spawnSync(kestrelonCmd, [command, argsFile, "--out", outFile], { encoding: "utf8" });
    if (run.status !== 0) throw run.stderr;
    return JSON.parse(fs.readFileSync(outFile, "utf8"));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * One epubcheck for the whole test file: starting the Java machine and loading
 * epubcheck costs far more than checking a book, so the books go to one
 * checker (native/tests/epubcheck/CheckBooks.java), one path a line, which
 * ends each report with a line "== STATUS PATH".
 */
let checker: { child: ChildProcessWithoutNullStreams; output: string; waiting: (() => void) | null } | null = null;

function startChecker() {
  const program = fileURLToPath(new URL("../../../native/tests/epubcheck/CheckBooks.java", import.meta.url));
  const child = spawn("java", ["-Xss1024k", "-cp", "/usr/share/java/epubcheck.jar", program]);
  const started = { child, output: "", waiting: null as (() => void) | null };
  const heard = (chunk: Buffer) => {
    started.output += chunk.toString("utf8");
    started.waiting?.();
  };
  child.stdout.on("data", heard);
  child.stderr.on("data", heard);
  child.on("close", () => started.waiting?.());
  return started;
}
afterAll(() => {
  checker?.child.stdin.end();
});

/** epubcheck's findings on a file: the lines that report an error or a warning. */
export async function epubcheck(file: string): Promise<string[]> {
  checker ??= startChecker();
  const run = checker;
  run.output = "";
  run.child.stdin.write(`${file}\n`);
  const end = `\n== `;
  for (;;) {
    const at = run.output.indexOf(end);
    const lineEnd = at < 0 ? -1 : run.output.indexOf("\n", at + 1);
    if (lineEnd >= 0) {
      const report = run.output.slice(0, at);
      const status = Number.parseInt(run.output.slice(at + end.length), 10);
      const findings = report.split("\n").filter((l) => /^(ERROR|WARNING|FATAL)/.test(l));
      if (status !== 0 && findings.length === 0) findings.push(`epubcheck exited ${status}: ${report}`);
      return findings;
    }
    if (run.child.exitCode !== null) return [`epubcheck ended (${run.child.exitCode}): ${run.output}`];
    await new Promise<void>((resolve) => (run.waiting = resolve));
    run.waiting = null;
  }
}

/** The text of one entry of a ZIP file. */
export function unzipEntry(file: string, entry: string): string {
  return execFileSync("unzip", ["-p", file, entry], { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
}

export interface AceFinding {
  impact: string;
  rule: string;
  description: string;
  page: string;
}

/**
 * The DAISY accessibility checker's findings on an EPUB, run on Debian's
 * chromium: every failed assertion of every page and of the package.
 */
export function aceFindings(file: string): AceFinding[] {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelon-ace-"));
  try {
    const ace = path.join(repo, "web/node_modules/.bin/ace-puppeteer");
    const run = spawnSync(ace, ["--silent", "--force", "--outdir", out, file], {
      encoding: "utf8",
      env: { ...process.env, PUPPETEER_EXECUTABLE_PATH: process.env.PUPPETEER_EXECUTABLE_PATH ?? "/usr/bin/chromium" },
    });
    const reportFile = path.join(out, "report.json");
    if (!fs.existsSync(reportFile)) throw new Error(`ace exited ${run.status}: ${run.stderr}${run.stdout}`);
    const report = JSON.parse(fs.readFileSync(reportFile, "utf8")) as { assertions?: AceAssertion[] };
    return (report.assertions ?? []).flatMap((page) =>
      (page.assertions ?? []).map((a) => ({
        impact: a["earl:test"]?.["earl:impact"] ?? "",
        rule: a["earl:test"]?.["dct:title"] ?? "",
        description: a["earl:result"]?.["dct:description"] ?? "",
        page: page["earl:testSubject"]?.url ?? "",
      })),
    );
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
}

interface AceAssertion {
  "earl:testSubject"?: { url?: string };
  "earl:test"?: { "earl:impact"?: string; "dct:title"?: string };
  "earl:result"?: { "dct:description"?: string };
  assertions?: AceAssertion[];
}

/**
 * The pages of an unpacked EPUB that Debian's chromium, as narrow as a small
 * phone, cannot show without scrolling sideways, with their widths.
 */
export async function pagesWiderThan(dir: string, pages: readonly string[], width: number): Promise<string[]> {
  const { chromium } = await import("playwright-core");
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelon-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
    viewport: { width, height: 640 },
  });
  try {
    const page = await context.newPage();
    const wide: string[] = [];
    for (const name of pages) {
      await page.goto(`file://${path.join(dir, name)}`);
      const scrolled = await page.evaluate(() => document.documentElement.scrollWidth);
      if (scrolled > width) wide.push(`${name}: ${scrolled}px`);
    }
    return wide;
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}
