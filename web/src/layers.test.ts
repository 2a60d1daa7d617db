// The page's layers. At the very bottom the page's side of its workers
// (workers), which imports nothing; above it the world data (store) and the
// message tables (i18n), with the host port (host) and the shared interface
// primitives (ui) beside them; above them the features (share, editor,
// insights, publish); on top the shell, which only the page's entry
// (main.tsx) imports. Only host/ touches the native bridge, and the fake
// host and the test support serve tests alone; the test support lives in
// testing/, not among the product's modules.
// Inside the layers, the rooms that only compute (the worker runner, the
// world file, the map's graphs, layouts and canvas picture, the book formats'
// writers and the cover) hold no React
// and no component, and no worker script reaches either through what it
// imports.

import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

/** The folders each folder may import from, besides itself. */
const allowed: Record<string, readonly string[]> = {
  workers: [],
  host: [],
  i18n: ["host"],
  store: ["workers", "i18n", "host"],
  ui: ["workers", "i18n", "host"],
  // The book builders' test support starts from the publish settings.
  testing: ["store", "i18n", "host", "ui", "publish"],
  share: ["workers", "store", "i18n", "host", "ui"],
  editor: ["workers", "store", "i18n", "host", "ui", "share"],
  insights: ["workers", "store", "i18n", "host", "ui", "share"],
  publish: ["workers", "store", "i18n", "host", "ui", "insights"],
  shell: ["workers", "store", "i18n", "host", "ui", "share", "editor", "insights", "publish", "styles"],
  "main.tsx": ["host", "shell"],
  styles: [],
};

/** The rooms whose product code imports neither React nor a component. */
const reactFree = [
  "workers",
  "store/file",
  "insights/map/graph",
  "insights/map/layout",
  "insights/map/draw",
  "publish/epub",
  "publish/pdf",
  "publish/docx",
  "publish/markdown",
  "publish/cover",
];
const reactModule = /^(react|react-dom|lucide-react|@tiptap\/react|@floating-ui\/react)(\/|$)/;

/** A worker's script: it runs with all it imports, in a worker, where React has no place. */
const isWorkerScript = (file: string) => /(Worker|\.worker)\.ts$/.test(file);

/** What a folder may import from outside src/. */
const outside: Record<string, readonly string[]> = { store: ["package.json"] };

/** The names of the native bridges: the shell's and Android's document picker. */
const bridgeNames = /__KESTRELON__|KestrelonDocuments|__kestrelonDocumentPicked/;

const isTestCode = (file: string) => /\.test\.tsx?$/.test(file) || /(^|\/)testing(\/|\.ts$)/.test(file);
const isFake = (file: string) => file === "host/fake.ts";
/** Test support is kept in testing/; a `testing` module or folder elsewhere sits among the product's. */
const isStraySupport = (file: string) => /(^|\/)testing(\/|\.ts$)/.test(file) && !file.startsWith("testing/");

const specifiers = (text: string) =>
  [...text.matchAll(/(?:\bfrom\s+|\bimport\s*\(\s*|\bimport\s+|\bvi\.mock\(\s*)["']([^"']+)["']/g)].map((m) => m[1]);

/** The imports that stay in the built code: not `import type` nor `export type`. */
const runtimeSpecifiers = (text: string) =>
  [
    ...text.matchAll(
      /(?:^|\n)\s*(?:import|export)\s+(?!type\b)[^"';]*?\bfrom\s+["']([^"']+)["']|\bimport\s*\(\s*["']([^"']+)["']|(?:^|\n)\s*import\s+["']([^"']+)["']/g,
    ),
  ].map((m) => m[1] ?? m[2] ?? m[3]);

/** What each worker script brings into its worker, through any chain of imports, that is React or a component. */
function workerViolations(files: ReadonlyMap<string, string>): string[] {
  const found: string[] = [];
  const resolve = (from: string, spec: string) => {
    const base = path.posix.normalize(path.posix.join(path.posix.dirname(from), spec));
    return [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((f) => files.has(f));
  };
  for (const script of files.keys()) {
    if (!isWorkerScript(script) || isTestCode(script)) continue;
    const seen = new Set([script]);
    const queue = [script];
    for (let file = queue.shift(); file !== undefined; file = queue.shift()) {
      for (const spec of runtimeSpecifiers(files.get(file) ?? "")) {
        if (!spec.startsWith(".")) {
          if (reactModule.test(spec)) found.push(`${script}: runs ${spec} (imported by ${file})`);
          continue;
        }
        const target = resolve(file, spec);
        if (target === undefined || seen.has(target)) continue;
        seen.add(target);
        if (target.endsWith(".tsx")) found.push(`${script}: runs the component ${target} (imported by ${file})`);
        else queue.push(target);
      }
    }
  }
  return found;
}

const folderOf = (file: string) => (file.includes("/") ? file.slice(0, file.indexOf("/")) : file);

/**
 * Every import that runs against the layers, and every mention of the bridge
 * outside host/, in the given files (paths relative to src/, with their text).
 */
export function layerViolations(files: ReadonlyMap<string, string>): string[] {
  const found: string[] = [];
  for (const [file, text] of files) {
    const from = folderOf(file);
    const test = isTestCode(file);
    const pure = test ? undefined : reactFree.find((room) => file.startsWith(`${room}/`));
    if (!(from in allowed)) found.push(`${file}: in no layer`);
    if (isStraySupport(file)) found.push(`${file}: test support outside testing/`);
    if (pure && file.endsWith(".tsx")) found.push(`${file}: a component in ${pure}`);
    if (from !== "host" && !test && bridgeNames.test(text)) found.push(`${file}: touches the bridge`);
    for (const spec of specifiers(text)) {
      if (!spec.startsWith(".")) {
        if (pure && reactModule.test(spec)) found.push(`${file} -> ${spec}: ${pure} may not import React`);
        continue;
      }
      const target = path.posix.normalize(path.posix.join(path.posix.dirname(file), spec));
      if (pure && (target.endsWith(".tsx") || files.has(`${target}.tsx`)))
        found.push(`${file} -> ${spec}: ${pure} may not import a component`);
      if (target.startsWith("../")) {
        const name = path.posix.basename(target);
        if (!(outside[from] ?? []).includes(name)) found.push(`${file} -> ${spec}: outside the page`);
        continue;
      }
      const to = folderOf(target);
      const toFile = target.replace(/\.tsx?$/, "") + ".ts";
      if (!test && (isFake(toFile) || isTestCode(target) || isTestCode(toFile))) {
        found.push(`${file} -> ${spec}: test support in the product`);
        continue;
      }
      if (to === from) continue;
      const may = test && to === "testing" ? true : (allowed[from] ?? []).includes(to);
      if (!may) found.push(`${file} -> ${spec}: ${from} may not import ${to}`);
    }
  }
  found.push(...workerViolations(files));
  return found;
}

function readSources(dir: string, base = dir, out = new Map<string, string>()): Map<string, string> {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) readSources(full, base, out);
    else if (/\.tsx?$/.test(entry.name))
      out.set(path.relative(base, full).split(path.sep).join("/"), fs.readFileSync(full, "utf8"));
  }
  return out;
}

describe("the page's layers", () => {
  it("hold in every source file of the page", () => {
    const sources = readSources(__dirname);
    sources.delete("layers.test.ts");
    expect(sources.size).toBeGreaterThan(100);
    expect(layerViolations(sources)).toEqual([]);
  });

  it("find React or a component that a worker script reaches through its imports, and no type it imports", () => {
    const files = new Map([
      ["editor/search/xWorker.ts", 'import { index } from "./index";\nimport type { Panel } from "./Panel";'],
      ["editor/search/index.ts", 'import { words } from "../words";\nexport type { Shown } from "./Panel";'],
      ["editor/words.ts", 'import { memo } from "react";\nimport { Chip } from "./Chip";'],
      ["editor/search/Panel.tsx", ""],
      ["editor/Chip.tsx", ""],
      ["editor/mapWorker.ts", 'import type { FC } from "react";\nimport { plain } from "./plain";'],
      ["editor/plain.ts", 'export * from "./words";'],
    ]);
    expect(layerViolations(files)).toEqual([
      "editor/search/xWorker.ts: runs react (imported by editor/words.ts)",
      "editor/search/xWorker.ts: runs the component editor/Chip.tsx (imported by editor/words.ts)",
      "editor/mapWorker.ts: runs react (imported by editor/words.ts)",
      "editor/mapWorker.ts: runs the component editor/Chip.tsx (imported by editor/words.ts)",
    ]);
  });

  it.each([
    ["store/x.ts", 'import { App } from "../shell/App";', ["store/x.ts -> ../shell/App: store may not import shell"]],
    [
      "insights/x.tsx",
      'import { EntityPage } from "../editor/surfaces";',
      ["insights/x.tsx -> ../editor/surfaces: insights may not import editor"],
    ],
    [
      "editor/x.ts",
      'const m = await import("../shell/pages");',
      ["editor/x.ts -> ../shell/pages: editor may not import shell"],
    ],
    [
      "shell/x.ts",
      'import { createFakeHost } from "../host/fake";',
      ["shell/x.ts -> ../host/fake: test support in the product"],
    ],
    [
      "share/x.ts",
      'import { freshPage } from "../store/testing";',
      ["share/x.ts -> ../store/testing: test support in the product"],
    ],
    ["publish/x.ts", "window.__KESTRELON__?.invoke('build_pdf', {});", ["publish/x.ts: touches the bridge"]],
    ["ui/x.ts", 'import { version } from "../../package.json";', ["ui/x.ts -> ../../package.json: outside the page"]],
    [
      "workers/x.ts",
      'import { asError } from "../ui/bestEffort";',
      ["workers/x.ts -> ../ui/bestEffort: workers may not import ui"],
    ],
    [
      "store/x.test.ts",
      'import { createFakeHost } from "../host/fake";\nimport { pressKey } from "../testing/dom";',
      [],
    ],
    ["store/x.test.ts", 'vi.stubGlobal("KestrelonDocuments", {});\nimport { kestrelStore } from "./kestrelStore";', []],
    ["shell/x.ts", 'import { kestrelStore } from "../store";\nimport "../styles/index.css";', []],
    [
      "shell/testing.ts",
      'import { createFakeHost } from "../host/fake";',
      ["shell/testing.ts: test support outside testing/"],
    ],
    ["testing/shell.ts", 'import { createFakeHost } from "../host/fake";', []],
    [
      "store/file/x.ts",
      'import { useState } from "react";',
      ["store/file/x.ts -> react: store/file may not import React"],
    ],
    [
      "insights/map/layout/x.tsx",
      'import { graphOf } from "../graph/graph";',
      ["insights/map/layout/x.tsx: a component in insights/map/layout"],
    ],
    [
      "insights/map/graph/x.ts",
      'import { MapLayers } from "../MapLayers.tsx";',
      ["insights/map/graph/x.ts -> ../MapLayers.tsx: insights/map/graph may not import a component"],
    ],
    ["insights/map/x.tsx", 'import { useState } from "react";\nimport { graphOf } from "./graph/graph";', []],
  ])("finds what %s breaks in: %s", (file, text, expected) => {
    expect(layerViolations(new Map([[file, text]]))).toEqual(expected);
  });
});
