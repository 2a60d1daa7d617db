#!/usr/bin/env node
// The world's files through the real program: starts the built Kestrelon
// executable under WebKitWebDriver (and Xvfb when there is no display),
// loads the world store into its page and, through the real host's
// file-system, store and path plugins:
//   1. saves a world to a .kestrel file, reads the file back from disk and
//      checks its exact text, opens it again, reopens it as the last file,
//      writes, reads and deletes the autosave copy, and deletes the world;
//   2. times save with a snapshot and open at 30,000, 300,000 and 1,000,000
//      words beside the floor (the same JSON step in Node plus a C write with
//      fsync, or a C read), with the longest stall of the page's thread;
//   3. follows the host's resident memory over 20 reads of an 18 MiB world.
//
//   node bench/world_host_bench.mjs [path/to/kestrelon]   (default: build/kestrelon;
//   WORLD_SIZES=30000,300000 to choose the word counts)

import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { pageBuild } from "./bundled.mjs";
import { runUnderXvfbWithoutDisplay } from "./display.mjs";
import { programCopy } from "./window_program.mjs";
import { cpuMs, processTree } from "./process_time.mjs";
import { worldFiles } from "./world_worlds.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");

runUnderXvfbWithoutDisplay(import.meta.url);

const work = mkdtempSync(join(tmpdir(), "kestrelon-world-host-"));
// The program keeps to the body road without its web extension (WORLD_ROAD=body leaves it out).
const { makeHome, startApp, closeWindow, waitGone, withExtension } = await programCopy(root, work, {
  extension: process.env.WORLD_ROAD !== "body",
});

// The page-side module as one script.
await pageBuild({
  define: { "process.env.NODE_ENV": '"production"' },
  build: {
    lib: {
      entry: join(here, "world_host_page.ts"),
      formats: ["iife"],
      name: "KestrelonWorldBench",
      fileName: () => "page.js",
    },
    outDir: join(work, "page"),
    emptyOutDir: true,
    minify: false,
  },
});
const pageScript = readFileSync(join(work, "page", "page.js"), "utf8");
execFileSync("cc", ["-O2", "-o", join(work, "floor_io"), join(here, "floor_io.c")]);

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
  check(
    `the page has ${withExtension ? "" : "no "}payload road`,
    (await must("return typeof window.__KESTRELON_PAYLOAD__")) === (withExtension ? "function" : "undefined"),
  );
  console.log(
    `large payloads take the ${withExtension ? "payload road (the web extension, shared memory)" : "body road (requests to the page's scheme)"}`,
  );
  // The encoder worker of the built page, which the program serves.
  const encoder = readdirSync(join(root, "dist", "assets")).find((f) => /^worldEncoder\.worker-.*\.js$/.test(f));
  check("the built page has its world encoder", encoder !== undefined);
  await must(`B.setWorldEncoderUrl("kestrelon://localhost/assets/${encoder}"); return true;`);
  // Whether this engine deflates snapshots natively (CompressionStream, which
  // WebKit gives windows and workers alike; the page's policy lets no test
  // worker of our own start) or the encoder falls back to pako.
  const native = await must("return typeof CompressionStream === 'function' && typeof Worker === 'function'");
  console.log(
    `snapshots deflated by ${native ? "the engine's own zlib (CompressionStream)" : "pako (no CompressionStream)"}`,
  );
  // The page's host module asks the path plugin for "app_data_dir", which the
  // native plugin does not serve (it serves "resolve_directory"): until the
  // two agree, the application-data folder is resolved here the native way.
  const direct = await run("return await B.getHost().path.appDataDir()");
  if (!direct.ok) {
    console.log(
      `note: path.appDataDir() fails on the real host (${direct.v.split("\n")[0]}); resolving the folder with resolve_directory`,
    );
    await must(
      `B.getHost().path.appDataDir = () => window.__KESTRELON__.invoke("plugin:path|resolve_directory", { directory: "AppData" }); return true;`,
    );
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
  check(
    "UTF-8 without byte-order mark, no newline at the end",
    onDisk[0] === 0x7b && onDisk.at(-1) === 0x7d && onDisk.includes(Buffer.from("ação")),
  );
  check(
    "it starts with the envelope",
    expected.startsWith('{\n  "schemaVersion": 1,\n  "appVersion": "1.9.0",\n  "kestrel": {'),
  );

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
  check(
    "recent files hold the path and its name",
    JSON.stringify(reopened.recent) === JSON.stringify([path]) && reopened.name === "Saga ação",
  );
  const prefs = join(appData, "preferences.json");
  check(
    "preferences.json is on disk",
    existsSync(prefs) && JSON.parse(readFileSync(prefs, "utf8")).lastOpenedFile === path,
  );

  const autosave = join(appData, "autosave.kestrel.json");
  const copy = await must(`
    B.kestrelStore.getState().renameKestrel("editado");
    await B.writeAutosave();
    const read = await B.readAutosave();
    return read && read.name;`);
  check(
    "the autosave copy is written and read back",
    copy === "editado" && readFileSync(autosave, "utf8").startsWith('{"schemaVersion":1,"kestrel":{'),
  );
  await must("await B.deleteWorldFile(); return true");
  check("deleting the world removes its file and its autosave copy", !existsSync(path) && !existsSync(autosave));
  check("and forgets it as the last file", JSON.parse(readFileSync(prefs, "utf8")).lastOpenedFile === undefined);

  // 2. Save and open at three sizes, beside the floor: the same JSON
  //    stringify (with the file's indentation) or parse in Node, plus a C
  //    write with fsync, or a C read, of the same file.
  const sizes = (process.env.WORLD_SIZES ?? "30000,300000,1000000").split(",").map(Number);
  // The world files and the floor's JavaScript steps, in Node.
  const { worlds, rows } = await worldFiles(work, sizes);
  const median = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
  const floorIo = (...a) => Number(execFileSync(join(work, "floor_io"), a).toString());
  console.log(
    "world save and open in the real window (medians of 5; floor: Node JSON step plus a C write with fsync, or a C read):",
  );
  console.log(
    "  words      file    save  floor  ratio | open  floor  ratio | longest page-thread stall during save / open",
  );
  const results = [];
  for (const row of rows) {
    const target = join(appData, `bench-${row.words}.kestrel`);
    copyFileSync(row.file, target);
    // The floor's file steps run in turns with the program's, one after each
    // open or save, and each pair gives its own ratio.
    const writes = [],
      reads = [];
    const floorWrite = () => writes.push(floorIo("write", row.file, join(worlds, "floor.kestrel")));
    const floorRead = () => reads.push(floorIo("read", row.file));
    // The page's thread is watched with a zero-delay timer: its longest gap
    // is the longest the page could not answer the user.
    const timed = (body) =>
      must(`
      let last = performance.now(), stall = 0, watching = true;
      const tick = () => { const t = performance.now(); stall = Math.max(stall, t - last); last = t; if (watching) setTimeout(tick, 0); };
      setTimeout(tick, 0);
      const t0 = performance.now();
      ${body}
      const ms = performance.now() - t0;
      watching = false;
      await new Promise((r) => setTimeout(r, 0));
      return { ms, stall: Math.max(stall, performance.now() - last) };`);
    const opens = [],
      saves = [];
    const host = app.pid();
    const withCpu = async (step) => {
      const pids = processTree(host),
        before = cpuMs(pids);
      const r = await step();
      return { ...r, cpu: cpuMs(pids) - before };
    };
    for (let i = 0; i < 5; i++) {
      opens.push(await withCpu(() => timed(`await B.openWorldFile(${JSON.stringify(target)});`)));
      floorRead();
    }
    // A user's first save comes some seconds after an open: each save here is
    // the first after an open of its own, beside a later save of the same open.
    const laterSaves = [];
    const firstSaveAfterMs = Number(process.env.BENCH_FIRST_SAVE_AFTER_MS ?? 3000);
    for (let i = 0; i < 5; i++) {
      await must(
        `await B.openWorldFile(${JSON.stringify(target)}); await new Promise((r) => setTimeout(r, ${firstSaveAfterMs})); return true;`,
      );
      for (const list of [saves, laterSaves]) {
        await must(
          `const s = B.kestrelStore.getState(); s.setKestrel(B.editOneParagraph(s.kestrel, 200 + ${i}), ${JSON.stringify(target)}); return true;`,
        );
        list.push(await withCpu(() => timed(`if (!(await B.saveWorld())) throw new Error("not saved");`)));
        floorWrite();
      }
    }
    const floor = { save: row.stringify + median(writes), open: median(reads) + row.parse };
    // Per pair: the program's step over the floor's (the JSON step, timed once in Node, plus this pair's file step).
    const pairRatios = (list, files, js, stride = 1, offset = 0) =>
      list.map((r, i) => r.ms / (js + files[i * stride + offset]));
    const spread = (l) =>
      `median ${median(l).toFixed(1)}x (${Math.min(...l).toFixed(1)}–${Math.max(...l).toFixed(1)}x)`;
    console.log(
      `  ${String(row.words).padStart(9)} in turns with the floor, 5 pairs each, load average ${loadavg()
        .map((v) => v.toFixed(1))
        .join(" ")}:` +
        ` open ${spread(pairRatios(opens, reads, row.parse))}, processor ${median(opens.map((r) => r.cpu)).toFixed(0)} ms against wall ${median(opens.map((r) => r.ms)).toFixed(0)} ms;` +
        ` the first save after an open ${spread(pairRatios(saves, writes, row.stringify, 2, 0))}, processor ${median(saves.map((r) => r.cpu)).toFixed(0)} ms against wall ${median(saves.map((r) => r.ms)).toFixed(0)} ms;` +
        ` a later save ${spread(pairRatios(laterSaves, writes, row.stringify, 2, 1))}, processor ${median(laterSaves.map((r) => r.cpu)).toFixed(0)} ms against wall ${median(laterSaves.map((r) => r.ms)).toFixed(0)} ms`,
    );
    saves.push(...laterSaves);
    check(
      `the ${row.words}-word world saved is the world file's exact text`,
      readFileSync(target, "utf8") === (await must(`return B.serializeWorldFile(B.kestrelStore.getState().kestrel)`)),
    );
    // The recovery copy, written every 30 s while the world is unsaved: five
    // after one edited paragraph each, then the former way (the whole world's
    // compact JSON made on the page's thread and sent to the worker).
    const autosaves = [],
      oldAutosaves = [];
    for (let i = 0; i < 5; i++) {
      await must(
        `const s = B.kestrelStore.getState(); s.setKestrel(B.editOneParagraph(s.kestrel, 400 + ${i}), ${JSON.stringify(target)}); return true;`,
      );
      autosaves.push(await timed(`await B.writeAutosave();`));
    }
    check(
      `the ${row.words}-word world's recovery copy is its compact envelope`,
      readFileSync(join(appData, "autosave.kestrel.json"), "utf8") ===
        (await must(`return JSON.stringify({ schemaVersion: 1, kestrel: B.kestrelStore.getState().kestrel })`)),
    );
    for (let i = 0; i < 3; i++) {
      oldAutosaves.push(
        await timed(`
        const text = JSON.stringify({ schemaVersion: 1, kestrel: B.kestrelStore.getState().kestrel });
        await B.getHost().fs.writeFile(${JSON.stringify(join(appData, "autosave-before.json"))}, new TextEncoder().encode(text));`),
      );
    }
    console.log(
      `  ${String(row.words).padStart(9)} recovery copy after one edit: ${median(autosaves.map((r) => r.ms)).toFixed(0)} ms, page-thread stall ${median(autosaves.map((r) => r.stall)).toFixed(0)} ms` +
        ` (before: ${median(oldAutosaves.map((r) => r.ms)).toFixed(0)} ms, stall ${median(oldAutosaves.map((r) => r.stall)).toFixed(0)} ms);` +
        ` the first save after an open ${saves[0].ms.toFixed(0)} ms, stall ${saves[0].stall.toFixed(0)} ms`,
    );
    // The steps alone: the text across the bridge each way, by either road,
    // and the page's parse of it.
    const steps = await must(`
      const host = B.getHost(), K = window.__KESTRELON__, path = ${JSON.stringify(target)};
      const text = await host.fs.readTextFile(path);
      const time = async (f) => { const l = []; for (let i = 0; i < 3; i++) { const t0 = performance.now(); await f(); l.push(performance.now() - t0); } return l.sort((a, b) => a - b)[1]; };
      const P = window.__KESTRELON_PAYLOAD__, body = B.createNativeHost(K, B.fetchRoad, null);
      return {
        payloadRead: P ? await time(() => host.fs.readTextFile(path)) : NaN,
        payloadWrite: P ? await time(() => host.fs.writeTextFile(path, text)) : NaN,
        bodyRead: await time(() => body.fs.readTextFile(path)),
        messageRead: await time(() => K.invoke("plugin:fs|read_text_file", { path })),
        bodyWrite: await time(() => body.fs.writeTextFile(path, text)),
        messageWrite: await time(() => K.invoke("plugin:fs|write_text_file", { path, text })),
        parse: await time(() => B.parseWorldFile(text)),
      };`);
    // The body road's phases on the page's side: the fetch until the answer's
    // header, its body, the UTF-8 decode and the parse with its checks; the
    // UTF-8 encode and the request until its answer.
    const phases = await must(`
      const path = ${JSON.stringify(target)}, runs = [];
      for (let i = 0; i < 3; i++) {
        const r = {}, t0 = performance.now();
        const read = B.bodyRequest("plugin:fs|read_file", { path });
        const answer = await B.fetchRoad(read.target, read.body);
        const t1 = performance.now();
        const bytes = await answer.arrayBuffer();
        const t2 = performance.now();
        const text = new TextDecoder().decode(bytes);
        const t3 = performance.now();
        B.parseWorldFile(text);
        const t4 = performance.now();
        const encoded = new TextEncoder().encode(text);
        const t5 = performance.now();
        const write = B.bodyRequest("plugin:fs|write_file", { path, data: encoded });
        const t6 = performance.now();
        await (await B.fetchRoad(write.target, write.body)).text();
        const t7 = performance.now();
        runs.push([t1 - t0, t2 - t1, t3 - t2, t4 - t3, t5 - t4, t6 - t5, t7 - t6]);
      }
      return runs[0].map((_, k) => runs.map((r) => r[k]).sort((a, b) => a - b)[1]);`);
    const f = (ms) => ms.toFixed(0);
    console.log(
      `  ${String(row.words).padStart(9)} body road phases: read: answer's header ${f(phases[0])} ms, body ${f(phases[1])}, decode ${f(phases[2])}, parse and check ${f(phases[3])};` +
        ` write: encode ${f(phases[4])}, request made ${f(phases[5])}, sent and written ${f(phases[6])} ms`,
    );
    const ms = (v) => (typeof v === "number" ? v.toFixed(0) : "-");
    console.log(
      `  ${String(row.words).padStart(9)} steps: read payload road ${ms(steps.payloadRead)} ms / body road ${steps.bodyRead.toFixed(0)} ms / script message ${steps.messageRead.toFixed(0)} ms / C ${median(reads).toFixed(0)} ms;` +
        ` write ${ms(steps.payloadWrite)} / ${steps.bodyWrite.toFixed(0)} / ${steps.messageWrite.toFixed(0)} / C ${median(writes).toFixed(0)} ms; parse and check ${steps.parse.toFixed(0)} ms`,
    );
    if (withExtension) {
      // Save and open on the payload road, step by step: the world encoded off
      // the page's thread (its snapshot and its file text), the write; the read
      // as bytes, their UTF-8 decode and the parse with its checks.
      const p = await must(`
        const P = window.__KESTRELON_PAYLOAD__, path = ${JSON.stringify(target)}, runs = [];
        const call = (command, args) => P(...Object.values(B.bodyParts(command, args)));
        for (let i = 0; i < 3; i++) {
          const t0 = performance.now();
          const { bytes } = await B.encodeWorldOffThread({ world: B.kestrelStore.getState().kestrel, form: "file", snapshotAt: new Date().toISOString() });
          const t1 = performance.now();
          await call("plugin:fs|write_file", { path, data: bytes });
          const t2 = performance.now();
          const read = await call("plugin:fs|read_file", { path });
          const t3 = performance.now();
          const text = new TextDecoder().decode(read);
          const t4 = performance.now();
          B.parseWorldFile(text);
          const t5 = performance.now();
          await P(...Object.values(B.bodyParts("plugin:fs|read_text_file", { path })), true);
          const t6 = performance.now();
          await B.openWorldFile(path);
          const t7 = performance.now();
          // The open's own parts: the read with its checks, the store taking the world, the recent files.
          const file = await B.readWorldFile(B.getHost(), path);
          const t8 = performance.now();
          B.kestrelStore.getState().setKestrel(file.kestrel, path);
          const t9 = performance.now();
          await B.rememberRecentFile(path, file.kestrel.name);
          const t10 = performance.now();
          runs.push([t1 - t0, t2 - t1, t3 - t2, t4 - t3, t5 - t4, t6 - t5, t7 - t6, t8 - t7, t9 - t8, t10 - t9]);
        }
        return runs[0].map((_, k) => runs.map((r) => r[k]).sort((a, b) => a - b)[1]);`);
      console.log(
        `  ${String(row.words).padStart(9)} payload road phases: save: encode off the page's thread ${f(p[0])} ms, written ${f(p[1])};` +
          ` open: as bytes: read ${f(p[2])}, decode ${f(p[3])}, parse and check ${f(p[4])} ms; as JSON (the text in ASCII, parsed by the page): ${f(p[5])} ms; the whole open ${f(p[6])} ms (the read with its checks ${f(p[7])}, the store taking the world ${f(p[8])}, the recent files ${f(p[9])})`,
      );
    }
    // Before: the page's former path, all on its thread and over script
    // messages (the text JSON-escaped into the message and back).
    const oldSaves = [],
      oldOpens = [];
    for (let i = 0; i < 3; i++) {
      oldSaves.push(
        await timed(`
        const w = B.addVersionSnapshot(B.editOneParagraph(B.kestrelStore.getState().kestrel, 300 + ${i}));
        await window.__KESTRELON__.invoke("plugin:fs|write_text_file", { path: ${JSON.stringify(target)}, text: B.serializeWorldFile(w) });`),
      );
      oldOpens.push(
        await timed(`
        B.parseWorldFile(await window.__KESTRELON__.invoke("plugin:fs|read_text_file", { path: ${JSON.stringify(target)} }));`),
      );
    }
    const save = median(saves.map((r) => r.ms)),
      open = median(opens.map((r) => r.ms));
    results.push({ ...row, save, open, floor });
    console.log(
      `  ${String(row.words).padStart(9)} before: save ${median(oldSaves.map((r) => r.ms)).toFixed(0)} ms (stall ${median(oldSaves.map((r) => r.stall)).toFixed(0)}), open ${median(oldOpens.map((r) => r.ms)).toFixed(0)} ms`,
    );
    console.log(
      `  ${String(row.words).padStart(9)} ${(row.bytes / 2 ** 20).toFixed(1).padStart(5)} MiB ${save.toFixed(0).padStart(5)} ${floor.save.toFixed(0).padStart(5)} ${(save / floor.save).toFixed(1).padStart(5)}x |` +
        ` ${open.toFixed(0).padStart(4)} ${floor.open.toFixed(0).padStart(5)} ${(open / floor.open).toFixed(1).padStart(5)}x |` +
        ` ${median(saves.map((r) => r.stall)).toFixed(0)} / ${median(opens.map((r) => r.stall)).toFixed(0)} ms`,
    );
  }
  if (results.length > 1) {
    const [a, b] = [results[0], results.at(-1)];
    console.log(
      `  from ${a.words} to ${b.words} words the file grows ${(b.bytes / a.bytes).toFixed(1)}x, save ${(b.save / a.save).toFixed(1)}x, open ${(b.open / a.open).toFixed(1)}x`,
    );
  }

  // 3. The host's resident memory over 20 reads of the largest world up to 18 MiB.
  const big = [...results].filter((r) => r.bytes <= 19 * 2 ** 20).at(-1) ?? results[0];
  const bigPath = join(appData, `bench-${big.words}.kestrel`);
  const hostPid = app.pid();
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${hostPid}/status`, "utf8"))[1]) / 1024;
  const samples = [rss()];
  for (let i = 0; i < 20; i++) {
    await must(`return (await B.getHost().fs.readTextFile(${JSON.stringify(bigPath)})).length`);
    samples.push(rss());
  }
  const growth = samples.at(-1) - samples[1];
  console.log(
    `host resident memory over 20 reads of the ${(big.bytes / 2 ** 20).toFixed(1)} MiB world: before ${samples[0].toFixed(0)} MB, after the first ${samples[1].toFixed(0)} MB, after the last ${samples.at(-1).toFixed(0)} MB (growth over reads 2-20: ${growth.toFixed(0)} MB, goal within 20 MB)`,
  );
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
