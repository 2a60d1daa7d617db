// The world file's format: the `.kestrel` envelope, its text, and the checks
// a text read from disk passes before its world is taken. The autosave copy
// shares the world check.

import { appVersion } from "./version";
import type { World } from "./records";

export interface WorldFile {
  schemaVersion: 1;
  appVersion?: string;
  kestrel: World;
}

/** The world file's text: two-space indentation, no newline at the end. */
export function serializeWorldFile(world: World): string {
  const file: WorldFile = { schemaVersion: 1, appVersion, kestrel: world };
  return JSON.stringify(file, null, 2);
}

/** Parses a world file; refuses a `schemaVersion` other than the number 1 and a malformed world. */
export function parseWorldFile(text: string): WorldFile {
  const data: unknown = JSON.parse(text.replace(/^\uFEFF/, ""));
  const version = isObject(data) ? data.schemaVersion : undefined;
  if (version !== 1) throw new Error(`Versão de arquivo não suportada: ${String(version)}`);
  const file = data as Record<string, unknown>;
  return { ...file, schemaVersion: 1, kestrel: checkWorld(file.kestrel) } as WorldFile;
}

export const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

/**
 * Checks that a value read from disk can be taken as a world: its lists are
 * lists and its id, name and times are texts. Records inside are taken as
 * they are. Throws with the first member that is wrong.
 */
export function checkWorld(value: unknown): World {
  if (!isObject(value)) throw new Error("Arquivo sem um mundo válido (kestrel)");
  for (const key of ["categories", "entities", "chapters", "tags"]) {
    if (!Array.isArray(value[key])) throw new Error(`Mundo inválido: kestrel.${key} não é uma lista`);
  }
  for (const key of ["id", "name", "createdAt", "updatedAt"]) {
    if (typeof value[key] !== "string") throw new Error(`Mundo inválido: kestrel.${key} não é um texto`);
  }
  return value as unknown as World;
}
