// The web process ends under the page (crash, kill, out of memory): the page
// comes back, and a window with no page to ask closes at once. The program
// runs here without WebDriver, which ends its session with the page it drove;
// the page is seen at work through a second launch, whose world it opens and
// records in its preferences.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  BIN,
  makeHome,
  envFor,
  ensureWindowManager,
  alive,
  closeWindow,
  keys,
  until,
  waitGone,
  waitLimitMs,
  waitWindow,
  windowInfo,
  worldFile,
  writePreferences,
} from "./harness.mjs";

/** The web processes the program started. */
function webProcesses(pid) {
  try {
    return execFileSync("pgrep", ["-P", String(pid), "-f", "WebKitWebProcess"])
      .toString()
      .trim()
      .split("\n")
      .map(Number);
  } catch {
    return [];
  }
}

const webProcess = (pid) =>
  until(() => {
    const found = webProcesses(pid);
    return found.length === 1 && found[0];
  }, "the web process of " + pid);

async function killWebProcess(pid) {
  const web = await webProcess(pid);
  process.kill(web, "SIGKILL");
  assert.ok(await waitGone(web), "the web process ended");
  return web;
}

// A test that failed leaves its program running, which would hold this file's
// run open: it is ended when the tests are done.
const programs = [];
after(() => {
  for (const program of programs) if (program.exitCode === null && program.signalCode === null) program.kill("SIGKILL");
});

/** The program, with what it has said on standard error so far. */
async function start(dirs) {
  await ensureWindowManager();
  const program = spawn(BIN, [], { env: envFor(dirs), cwd: dirs.root, stdio: ["ignore", "ignore", "pipe"] });
  programs.push(program);
  const started = { pid: program.pid, said: "" };
  program.stderr.setEncoding("utf8").on("data", (text) => (started.said += text));
  await waitWindow(program.pid);
  return started;
}

/** Hands a world over until the page has opened it (a page not yet listening misses it). */
async function pageOpens(dirs, world) {
  const preferences = join(dirs.appData, "preferences.json");
  const recorded = () => existsSync(preferences) && readFileSync(preferences, "utf8").includes(JSON.stringify(world));
  let last = 0;
  return until(() => {
    if (recorded()) return true;
    if (Date.now() - last > 2000) {
      last = Date.now();
      const second = spawnSync(BIN, [world], { env: envFor(dirs), timeout: waitLimitMs });
      assert.equal(second.status, 0, second.stderr?.toString());
    }
    return false;
  }, "the page to open " + world);
}

function world(dirs, name) {
  const books = join(dirs.root, "books");
  mkdirSync(books, { recursive: true });
  const file = join(books, name + ".kestrel");
  writeFileSync(file, worldFile(name));
  return file;
}

test("a killed page comes back; after a few ends it stays dead, and the window still closes", async () => {
  const dirs = makeHome();
  const program = await start(dirs);
  const { pid } = program;
  assert.ok(await pageOpens(dirs, world(dirs, "Before")), "the page works");
  const told = (what, times) => program.said.split(what).length - 1 === times;

  // Killed: the page is loaded again, in a new web process, and works; three times.
  for (let i = 1; i <= 3; i++) {
    const killed = await killWebProcess(pid);
    await until(() => told("; it is loaded again", i), "the program to say it loads the page again");
    assert.notEqual(await webProcess(pid), killed);
    assert.ok(await pageOpens(dirs, world(dirs, "After " + i)), "the page came back");
  }
  // The fourth end in this run: the page is left dead, and no web process is started.
  await killWebProcess(pid);
  await until(
    () => told("it has ended too often in this run to be loaded again", 1),
    "the program to give the page up",
  );
  assert.ok(told("; it is loaded again", 3), program.said);
  assert.deepEqual(webProcesses(pid), [], "no more reloads");

  // The window is asked to close as the user would: with no page to ask, it closes.
  assert.ok(alive(pid));
  closeWindow(pid);
  assert.ok(await waitGone(pid), "the program ended");
});

test("a close request right after the page was killed ends the program", async () => {
  const dirs = makeHome();
  const program = await start(dirs);
  const { pid } = program;
  assert.ok(await pageOpens(dirs, world(dirs, "Saga")), "the page works");
  await killWebProcess(pid);
  // Once the program knows: a request that came before would still go to
  // the dead page, and the user would have to ask again.
  await until(() => program.said.includes("; it is loaded again"), "the program to see the page end");
  closeWindow(pid);
  assert.ok(await waitGone(pid), "the program ended");
});

test("the page that comes back offers the autosave copy of the world it had open", async () => {
  const dirs = makeHome();
  // Not a first start: no consent screen and no tour stand before the question.
  writePreferences(dirs, { analyticsConsent: false, onboardingSeen: true });
  const program = await start(dirs);
  const { pid } = program;
  const file = world(dirs, "Saga");
  assert.ok(await pageOpens(dirs, file), "the page works");

  // The copy the page keeps of unsaved changes: the same world, newer than its file.
  const saved = JSON.parse(readFileSync(file, "utf8")).kestrel;
  const later = new Date(Date.parse(saved.updatedAt) + 60_000).toISOString();
  const autosave = join(dirs.appData, "autosave.kestrel.json");
  writeFileSync(
    autosave,
    JSON.stringify({ schemaVersion: 1, kestrel: { ...saved, name: "Saga, later", updatedAt: later } }),
  );

  await killWebProcess(pid);
  await until(() => program.said.includes("; it is loaded again"), "the program to see the page end");
  // The page comes back with the world and asks whether to recover the
  // copy; Escape answers no, and only that answer deletes the copy. (Keys
  // before the question is shown do nothing.)
  const { id } = windowInfo(pid);
  await until(() => {
    if (!existsSync(autosave)) return true;
    keys(id, "Escape");
    return false;
  }, "the recovery question, answered");
  assert.ok(alive(pid), "the program still runs");
  closeWindow(pid);
  assert.ok(await waitGone(pid), "the program ended");
});

/** A child process of `pid` whose command line starts with `name`'s path, looked for in /proc at once, or nothing. */
function childNamed(pid, name) {
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return null;
  }
  for (const task of tasks) {
    let children = "";
    try {
      children = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8");
    } catch {
      continue;
    }
    for (const child of children.trim().split(/\s+/).filter(Boolean)) {
      try {
        if (
          readFileSync(`/proc/${child}/cmdline`, "utf8")
            .split("\0")[0]
            .endsWith("/" + name)
        )
          return Number(child);
      } catch {}
    }
  }
  return null;
}

test("a page whose process is killed as it starts comes back, and the program with it", async () => {
  const dirs = makeHome();
  await ensureWindowManager();
  const program = spawn(BIN, [], { env: envFor(dirs), cwd: dirs.root, stdio: ["ignore", "ignore", "pipe"] });
  programs.push(program);
  let said = "";
  program.stderr.setEncoding("utf8").on("data", (text) => (said += text));
  // The web process, killed the moment it is there: before it can say its
  // process id to the program. The search does not wait between looks.
  let web = null;
  const end = Date.now() + waitLimitMs;
  while (!web && Date.now() < end && program.exitCode === null) web = childNamed(program.pid, "WebKitWebProcess");
  assert.ok(web, "a web process started");
  process.kill(web, "SIGKILL");
  await until(
    () => said.includes("as it started; the program starts again") || program.exitCode !== null || program.signalCode,
    "the program to start again",
  );
  assert.equal(program.signalCode, null, said);
  assert.equal(program.exitCode, null, said);
  // The same process, started again: its window comes back and its page works.
  await waitWindow(program.pid);
  assert.ok(await pageOpens(dirs, world(dirs, "Again")), "the page works");
  closeWindow(program.pid);
  assert.ok(await waitGone(program.pid), "the program ended");
});
