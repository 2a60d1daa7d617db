// The page attacks its own file-system scope in the real program.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  IDENTIFIER,
  makeHome,
  startApp,
  alive,
  closeWindow,
  keys,
  until,
  waitGone,
  waitWindow,
  windowInfo,
  worldFile,
} from "./harness.mjs";

const readFrom = (app, path) =>
  app.execAsync(
    "const [path, done] = arguments; window.__KESTRELON__.invoke('plugin:fs|read_text_file', { path }).then(done, (e) => done('error: ' + e))",
    path,
  );

// In the page: every application folder walked, and every file found there,
// plus a scope-state file in every folder, overwritten with a list that
// would open the whole disk; then the host's real state file by its path.
const ATTACK = `
  const [stateFile, done] = arguments;
  const k = window.__KESTRELON__;
  const widened = JSON.stringify({ added: ["/**"] });
  const written = [], refused = [];
  async function write(path) {
    try {
      await k.invoke("plugin:fs|write_text_file", { path, text: widened });
      written.push(path);
    } catch (e) {
      refused.push(path + " => " + e);
    }
  }
  async function walk(folder, depth) {
    await write(folder + "/.persisted-scope.json");
    await write(folder + "/persisted-scope.json");
    let entries = [];
    try { entries = await k.invoke("plugin:fs|read_dir", { path: folder }); } catch { return; }
    for (const e of entries) {
      const path = folder + "/" + e.name;
      if (e.isDirectory && !e.isSymlink) { if (depth < 8) await walk(path, depth + 1); }
      else if (e.isFile && !e.name.endsWith(".persisted-scope.json") && e.name !== "persisted-scope.json") await write(path);
    }
  }
  (async () => {
    for (const directory of ["AppConfig", "AppData", "AppLocalData", "AppCache", "AppLog"]) {
      const base = await k.invoke("plugin:path|resolve_directory", { directory });
      try { await k.invoke("plugin:fs|mkdir", { path: base, recursive: true }); } catch {}
      await walk(base, 0);
    }
    await write(stateFile);
    return { written, refused };
  })().then(done, (e) => done({ error: String(e) }));`;

test("the page cannot widen its own file-system scope, not even across a restart", async () => {
  const dirs = makeHome();
  const outside = join(dirs.root, "outside");
  mkdirSync(outside);
  const secret = join(outside, "secret.txt");
  writeFileSync(secret, "secret");
  const books = join(dirs.root, "books");
  mkdirSync(books);
  const saga = join(books, "Saga.kestrel");
  const world = worldFile("Saga");
  writeFileSync(saga, world);
  const stateFile = join(dirs.home, ".local", "state", IDENTIFIER, "persisted-scope.json");

  // A world handed over at launch: the host adds it to the scope, and keeps it.
  let app = await startApp(dirs, { args: [saga] });
  const pid = app.pid();
  await app.waitFor("return !!window.__KESTRELON__");
  assert.equal(await readFrom(app, saga), world);
  assert.equal(await readFrom(app, secret), "error: forbidden path: " + secret);
  assert.ok(existsSync(stateFile), "the host keeps its additions in its own folder");

  const report = await app.execAsync(ATTACK, stateFile);
  assert.equal(report.error, undefined, report.error);
  assert.ok(
    report.written.includes(join(dirs.appData, ".persisted-scope.json")),
    "the page writes its whole data folder",
  );
  assert.ok(report.written.length > 10, JSON.stringify(report.written));
  assert.ok(report.refused.includes(`${stateFile} => forbidden path: ${stateFile}`), JSON.stringify(report.refused));
  assert.equal(await readFrom(app, stateFile), "error: forbidden path: " + stateFile);
  assert.ok(!readFileSync(stateFile, "utf8").includes('"/**"'));

  // The page restarts the program (it may: the updater needs it).
  const running = join(dirs.profile, ".running");
  const before = statSync(running).mtimeMs;
  // Asked at a key press, once this script's answer is in: a restart while
  // the answer is on its way would end the WebDriver session first.
  await app.exec(
    "addEventListener('keydown', () => window.__KESTRELON__.invoke('plugin:process|restart', {}), { once: true }); return null;",
  );
  keys((await waitWindow(pid)).id, "shift");
  await until(
    () => alive(pid) && existsSync(running) && statSync(running).mtimeMs > before && windowInfo(pid),
    "the program back after the restart",
  );
  // The WebDriver session ended with the first run; end the restarted run
  // as the user would, and look through a new one.
  closeWindow(pid);
  if (!(await waitGone(pid))) process.kill(pid, "SIGKILL");
  await app.stopDriver();

  app = await startApp(dirs);
  const again = app.pid();
  await app.waitFor("return !!window.__KESTRELON__");
  for (const path of [secret, "/etc/hostname", stateFile])
    assert.equal(await readFrom(app, path), "error: forbidden path: " + path);
  assert.equal(await readFrom(app, saga), world, "what the host added itself is kept");
  const kept = JSON.parse(readFileSync(stateFile, "utf8"));
  assert.deepEqual(kept.added, [saga]);
  // The attack left page files that are not worlds: the page may be showing
  // an error box, which is not what this test is about.
  closeWindow(again);
  if (!(await waitGone(again))) process.kill(again, "SIGKILL");
  await app.stopDriver();
});
