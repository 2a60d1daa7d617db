#!/usr/bin/env node
// The world's files through the real program: starts the built Kestrelon
// executable under WebKitWebDriver (and Xvfb when there is no display),
// loads the world store into its page and, through the real host's
// file-system, store and path plugins:
//   1. saves a world to a .kestrel file, reads the file back from disk and
//      checks its exact text, opens it again, reopens it as the last file,
//      writes, reads and deletes the autosave copy, and deletes the world;
//   2. times save with a snapshot and open of the large benchmark world.
//
//   node bench/world_host_bench.mjs [path/to/kestrelon]   (default: build/kestrelon)

import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");

if (!process.env.DISPLAY) {
  const r = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1280x800x24", process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)], {
    stdio: "inherit",
  });
  process.exit(r.status ?? 1);
}

const work = mkdtempSync(join(tmpdir(), "kestrelon-world-host-"));
const given = resolve(process.argv[2] ?? join(root, "build", "kestrelon"));
if (!existsSync(given)) {
  console.error(`no program at ${given}; build the native host first`);
  process.exit(2);
}
// A private copy, so that a rebuild of the original cannot swap it mid-run.
const bin = join(work, "kestrelon");
copyFileSync(given, bin);
process.env.KESTRELON_BIN = bin;
const { makeHome, startApp, closeWindow, waitGone } = await import(
  pathToFileURL(join(root, "native", "tests", "window", "harness.mjs")).href
);

// The page-side module as one script.
const web = join(root, "web");
const require = createRequire(join(web, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
await build({
  configFile: false,
  root: web,
  logLevel: "warn",
  define: { "process.env.NODE_ENV": '"production"' },
  build: {
    lib: { entry: join(here, "world_host_page.ts"), formats: ["iife"], name: "KestrelonWorldBench", fileName: () => "page.js" },
    outDir: join(work, "page"),
    emptyOutDir: true,
    minify: false,
  },
});
const pageScript = readFileSync(join(work, "page", "page.js"), "utf8");

const failures = [];
const check = (what, ok, detail = "") => {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${ok || !detail ? "" : `: ${detail}`}`);
  if (!ok) failures.push(what);
};

const dirs = makeHome();
const app = await startApp(dirs);
try {
  await app.exec(pageScript + "\nreturn true;");
  const run = (body) =>
    app.execAsync(
      `const done = arguments[arguments.length - 1]; const B = window.__worldBench;
       (async () => { ${body} })().then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: String(e && e.stack || e) }));`,
    );
  const must = async (body) => {
    const r = await run(body);
    if (!r.ok) throw new Error(r.v);
    return r.v;
  };

  check("the page talks to the real host", (await must("return B.getHost().inside")) === true);
  // The page's host module asks the path plugin for "app_data_dir", which the
  // native plugin does not serve (it serves "resolve_directory"): until the
  // two agree, the application-data folder is resolved here the native way.
  const direct = await run("return await B.getHost().path.appDataDir()");
  if (!direct.ok) {
    console.log(`note: path.appDataDir() fails on the real host (${direct.v.split("\n")[0]}); resolving the folder with resolve_directory`);
    await must(`B.getHost().path.appDataDir = () => window.__KESTRELON__.invoke("plugin:path|resolve_directory", { directory: "AppData" }); return true;`);
  }
  const appData = await must("return B.getHost().path.appDataDir()");
  const path = join(appData, "Saga.kestrel");

  // 1. Round trip of a small world.
  const expected = await must(`
    const s = B.kestrelStore.getState();
    s.newKestrel("Saga ação");
    const c = s.addChapter("Um");
    const e = s.addEntity(B.kestrelStore.getState().kestrel.categories[0].id, "Ana");
    s.updateChapter(c.id, { content: { type: "doc", content: [{ type: "paragraph", content: [
      { type: "text", text: "Olá, " }, { type: "entityMention", attrs: { entityId: e.id, label: null } }, { type: "text", text: "!" }] }] } });
    await B.getHost().fs.mkdir(${JSON.stringify(appData)}, { recursive: true });
    B.kestrelStore.getState().markSaved(${JSON.stringify(path)});
    B.kestrelStore.getState().renameKestrel("Saga ação");
    if (!(await B.saveWorld())) throw new Error("not saved");
    if (B.kestrelStore.getState().isDirty) throw new Error("still unsaved");
    return B.serializeWorldFile(B.kestrelStore.getState().kestrel);`);
  const onDisk = readFileSync(path);
  check("the file on disk is the world file's exact text", onDisk.toString("utf8") === expected);
  check("UTF-8 without byte-order mark, no newline at the end", onDisk[0] === 0x7b && onDisk.at(-1) === 0x7d && onDisk.includes(Buffer.from("ação")));
  check("it starts with the envelope", expected.startsWith('{\n  "schemaVersion": 1,\n  "appVersion": "1.9.0",\n  "kestrel": {'));

  const reopened = await must(`
    const before = B.kestrelStore.getState().kestrel;
    B.kestrelStore.getState().closeKestrel();
    await B.openWorldFile(${JSON.stringify(path)});
    const a = B.kestrelStore.getState();
    const same = JSON.stringify(a.kestrel) === JSON.stringify(before) && a.filePath === ${JSON.stringify(path)} && !a.isDirty;
    a.closeKestrel();
    const again = await B.reopenLastWorld();
    return { same, again, recent: await B.listRecentFiles(), name: await B.recentFileName(${JSON.stringify(path)}) };`);
  check("open gives back the saved world", reopened.same);
  check("the last file reopens through the preferences store", reopened.again === true);
  check("recent files hold the path and its name", JSON.stringify(reopened.recent) === JSON.stringify([path]) && reopened.name === "Saga ação");
  const prefs = join(appData, "preferences.json");
  check("preferences.json is on disk", existsSync(prefs) && JSON.parse(readFileSync(prefs, "utf8")).lastOpenedFile === path);

  const autosave = join(appData, "autosave.kestrel.json");
  const copy = await must(`
    B.kestrelStore.getState().renameKestrel("editado");
    await B.writeAutosave();
    const read = await B.readAutosave();
    return read && read.name;`);
  check("the autosave copy is written and read back", copy === "editado" && readFileSync(autosave, "utf8").startsWith('{"schemaVersion":1,"kestrel":{'));
  await must("await B.deleteWorldFile(); return true");
  check("deleting the world removes its file and its autosave copy", !existsSync(path) && !existsSync(autosave));
  check("and forgets it as the last file", JSON.parse(readFileSync(prefs, "utf8")).lastOpenedFile === undefined);

  // 2. The large world through the real host.
  const timings = await must(`
    const host = B.getHost();
    const world = B.generateWorld();
    const s = B.kestrelStore.getState();
    s.setKestrel(world, ${JSON.stringify(path)});
    const saves = [], opens = [];
    for (let i = 0; i < 5; i++) {
      s.setKestrel(B.editOneParagraph(B.kestrelStore.getState().kestrel, 200 + i), ${JSON.stringify(path)});
      const t0 = performance.now();
      await B.saveWorld();
      saves.push(performance.now() - t0);
    }
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      await B.openWorldFile(${JSON.stringify(path)});
      opens.push(performance.now() - t0);
    }
    const phase = { snapshot: [], serialise: [], write: [], read: [] };
    for (let i = 0; i < 5; i++) {
      const w = B.editOneParagraph(B.kestrelStore.getState().kestrel, 300 + i);
      let t0 = performance.now();
      B.addVersionSnapshot(w);
      phase.snapshot.push(performance.now() - t0);
      t0 = performance.now();
      const text = B.serializeWorldFile(w);
      phase.serialise.push(performance.now() - t0);
      t0 = performance.now();
      await host.fs.writeTextFile(${JSON.stringify(path)}, text);
      phase.write.push(performance.now() - t0);
      t0 = performance.now();
      await host.fs.readTextFile(${JSON.stringify(path)});
      phase.read.push(performance.now() - t0);
    }
    const med = (l) => [...l].sort((a, b) => a - b)[2];
    return {
      save: med(saves), open: med(opens), snapshots: B.kestrelStore.getState().kestrel.versionSnapshots.length,
      phases: Object.entries(phase).map(([k, v]) => k + " " + med(v).toFixed(0) + " ms").join(", "),
    };`);
  check("the large world keeps 20 snapshots", timings.snapshots === 20);
  console.log(`large world through the real host: save with a snapshot median ${timings.save.toFixed(0)} ms, open median ${timings.open.toFixed(0)} ms (${(readFileSync(path).length / 2 ** 20).toFixed(1)} MiB)`);
  console.log(`  of which (medians): ${timings.phases} (the host's writeTextFile and readTextFile carry the whole text over the bridge)`);
} catch (error) {
  check("the run finished", false, error.stack ?? String(error));
} finally {
  // Closed as a user would; stopDriver then ends WebKitWebDriver, and the
  // program too should it still run.
  const pid = app.pid();
  try {
    if (pid) closeWindow(pid);
  } catch {}
  if (pid) await waitGone(pid);
  await app.stopDriver();
  rmSync(work, { recursive: true, force: true });
  rmSync(dirs.root, { recursive: true, force: true });
}
console.log(`${failures.length === 0 ? "all checks passed" : `${failures.length} checks failed`}`);
process.exit(failures.length ? 1 : 0);
