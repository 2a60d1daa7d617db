// Small worlds and settings for the book builders' and the workspace's
// tests, and the road to the host's command-line driver for the tests that
// run the real native commands.

import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { DocNode } from "../store/doc";
import type { BookMetadata, Chapter, CustomField, Entity, World } from "../store/records";
import { defaultPublishSettings, type PublishSettings } from "./settings";

export { doc, mention, node, para, text } from "../testing/page";

const t0 = "2025-03-07T10:00:00.000Z";

export interface EntitySpec {
  id: string;
  name: string;
  categoryId?: string;
  aliases?: string[];
  summary?: string;
  content?: DocNode;
  customFields?: CustomField[];
}

export interface ChapterSpec {
  id: string;
  title?: string;
  order?: number;
  content?: DocNode;
  reviewed?: boolean;
}

export interface WorldSpec {
  name?: string;
  description?: string;
  metadata?: BookMetadata;
  entities?: EntitySpec[];
  chapters?: ChapterSpec[];
  publish?: PublishSettings;
  worldMap?: { dataUrl: string };
}

export function makeEntity(e: EntitySpec): Entity {
  return {
    id: e.id,
    categoryId: e.categoryId ?? "cat-p",
    name: e.name,
    aliases: e.aliases ?? [],
    summary: e.summary ?? "",
    tags: [],
    customFields: e.customFields ?? [],
    relations: [],
    ...(e.content ? { content: e.content } : {}),
    createdAt: t0,
    updatedAt: t0,
  };
}

export function makeChapter(c: ChapterSpec, i: number): Chapter {
  return {
    id: c.id,
    title: c.title ?? `Capítulo ${i + 1}`,
    order: c.order ?? i,
    content: c.content ?? { type: "doc", content: [{ type: "paragraph" }] },
    tags: [],
    ...(c.reviewed !== undefined ? { reviewed: c.reviewed } : {}),
    createdAt: t0,
    updatedAt: t0,
  };
}

export function makeWorld(spec: WorldSpec = {}): World {
  return {
    id: "w-1",
    name: spec.name ?? "Saga",
    ...(spec.description !== undefined ? { description: spec.description } : {}),
    categories: [
      { id: "cat-p", name: "Personagem", color: "red", createdAt: t0 },
      { id: "cat-l", name: "Lugar", color: "green", createdAt: t0 },
      { id: "cat-e", name: "", color: "blue", createdAt: t0 },
    ],
    entities: (spec.entities ?? []).map(makeEntity),
    chapters: (spec.chapters ?? []).map(makeChapter),
    tags: [],
    createdAt: t0,
    updatedAt: t0,
    ...(spec.metadata ? { metadata: spec.metadata } : {}),
    ...(spec.publish ? { publish: spec.publish } : {}),
    ...(spec.worldMap ? { worldMap: spec.worldMap } : {}),
  };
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

export function tempDir(prefix: string): string {
  return fs.mkdtempSync(path.join(os.tmpdir(), `kestrelon-${prefix}-`));
}

/**
 * Runs one host command through the driver, exactly as the page's call
 * would: resolves with the answer read from JSON, rejects with the error text.
 */
export async function runHostCommand(command: string, args: Record<string, unknown>): Promise<unknown> {
  if (!kestrelonCmd) throw new Error("kestrelon_cmd is not built");
  const dir = tempDir("cmd");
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
