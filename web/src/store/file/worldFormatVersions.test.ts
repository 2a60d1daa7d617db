// The world file's format over its versions: the kept example files of every
// version open, today's unchanged, and no damage to a file makes the reader
// fail with anything but the format's own error.

import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { seeded } from "../../testing/world";
import { appVersion } from "../version";
import {
  parseWorldFile,
  serializeWorldFile,
  serializeWorldFileBytes,
  WorldFileError,
  worldMigrations,
  worldSchemaVersion,
} from "./worldFormat";

const examples = join(import.meta.dirname, "examples");
/** `world-version-N.kestrel`: a world file written by the program of version N of the format, kept as it was. */
const exampleFiles = readdirSync(examples)
  .map((name) => ({ name, version: Number(/^world-version-(\d+)\.kestrel$/.exec(name)?.[1]) }))
  .filter((file) => file.version > 0);
const example = (version: number) => readFileSync(join(examples, `world-version-${version}.kestrel`), "utf8");

describe("the versions of the world file's format", () => {
  it("have a step from each older version to the next, and an example file of each", () => {
    expect(worldMigrations).toHaveLength(worldSchemaVersion - 1);
    expect(exampleFiles.map((file) => file.version).sort((a, b) => a - b)).toEqual(
      Array.from({ length: worldSchemaVersion }, (_, i) => i + 1),
    );
  });

  it("open a file of this version unchanged: saved again, it is the same text", () => {
    const text = example(worldSchemaVersion);
    const world = parseWorldFile(text).kestrel;
    const again = text.replace(
      /^(\{\n {2}"schemaVersion": \d+,\n {2}"appVersion": )"[^"]*"/,
      `$1${JSON.stringify(appVersion)}`,
    );
    expect(serializeWorldFile(world)).toBe(again);
    expect(new TextDecoder().decode(serializeWorldFileBytes(world))).toBe(again);
  });

  it.each(exampleFiles.filter((file) => file.version < worldSchemaVersion))(
    "bring $name to this version",
    ({ version }) => {
      const file = parseWorldFile(example(version));
      expect(file.schemaVersion).toBe(worldSchemaVersion);
      expect(parseWorldFile(serializeWorldFile(file.kestrel)).kestrel).toEqual(file.kestrel);
    },
  );
});

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/** Every place in a JSON value that holds a value: its container and its key. */
function places(value: Json): [Json[] | { [key: string]: Json }, string | number][] {
  const found: [Json[] | { [key: string]: Json }, string | number][] = [];
  const walk = (v: Json) => {
    if (Array.isArray(v))
      v.forEach((child, i) => {
        found.push([v, i]);
        walk(child);
      });
    else if (v !== null && typeof v === "object")
      for (const key of Object.keys(v)) {
        found.push([v, key]);
        walk(v[key]);
      }
  };
  walk(value);
  return found;
}

/** One damage to a world file, chosen by `random`: to its parsed value (a value replaced, removed or copied elsewhere) or to its text. */
function damage(text: string, random: () => number): string {
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
  if (random() < 0.15) {
    const at = Math.floor(random() * text.length);
    return pick([
      () => text.slice(0, at),
      () => text.slice(0, at) + pick(['"', "{", "]", ",", "\\", "0", "\u0000", "\uD800"]) + text.slice(at + 1),
      () => text.slice(0, at) + text.slice(at + 1 + Math.floor(random() * 40)),
    ])();
  }
  const root = JSON.parse(text) as Json;
  const all = places(root);
  for (let n = 1 + Math.floor(random() * 3); n > 0; n--) {
    const [container, key] = pick(all);
    const other = pick(all);
    const replacement = pick<() => Json | undefined>([
      () => undefined,
      () => null,
      () => 0,
      () => -1.5,
      () => "",
      () => "x",
      () => true,
      () => [],
      () => ({}),
      () => [null],
      () => structuredClone((other[0] as Record<string | number, Json>)[other[1]]),
    ])();
    if (Array.isArray(container)) {
      if (replacement === undefined) container.splice(key as number, 1);
      else if (random() < 0.3) container.push(structuredClone(container[key as number]));
      else container[key as number] = replacement;
    } else if (replacement === undefined) delete container[key];
    else container[key] = replacement;
  }
  return JSON.stringify(root, null, random() < 0.5 ? 2 : undefined);
}

describe("the world reader, given damaged files", () => {
  it("fails only with the format's own error, and a world it takes saves again", () => {
    const text = example(worldSchemaVersion);
    const seeds = Array.from({ length: 3000 }, (_, i) => i + 1);
    const problems: string[] = [];
    let taken = 0;
    for (const seed of seeds) {
      let world;
      try {
        world = parseWorldFile(damage(text, seeded(seed))).kestrel;
      } catch (error) {
        if (!(error instanceof WorldFileError)) problems.push(`seed ${seed}: ${String(error)}`);
        continue;
      }
      try {
        expect(parseWorldFile(serializeWorldFile(world)).kestrel).toEqual(world);
        taken++;
      } catch (error) {
        problems.push(`seed ${seed}, saved again: ${String(error)}`);
      }
    }
    expect(problems).toEqual([]);
    // Damage the reader lets through (to members it does not check) is part of the search too.
    expect(taken).toBeGreaterThan(seeds.length / 10);
  });
});
