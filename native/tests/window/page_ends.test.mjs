// The web process ends under the page (crash, kill, out of memory): the page
// comes back, and a window with no page to ask closes at once. The program
// runs here without WebDriver, which ends its session with the page it drove;
// the page is seen at work through a second launch, whose world it opens and
// records in its preferences.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { BIN, makeHome, envFor, ensureWindowManager, alive, closeWindow, waitGone, windowInfo, worldFile } from "./harness.mjs";

/** The web processes the program started. */
function webProcesses(pid) {
  try {
    return execFileSync("pgrep", ["-P", String(pid), "-f", "WebKitWebProcess"]).toString().trim().split("\n").map(Number);
  } catch {
    return [];
  }
}

async function webProcess(pid) {
  for (let i = 0; i < 300; i++) {
    const found = webProcesses(pid);
    if (found.length === 1) return found[0];
    await sleep(100);
  }
  throw new Error("no single web process of " + pid);
}

async function killWebProcess(pid) {
  const web = await webProcess(pid);
  process.kill(web, "SIGKILL");
  assert.ok(await waitGone(web), "the web process ended");
  return web;
}

async function start(dirs) {
  await ensureWindowManager();
  const program = spawn(BIN, [], { env: envFor(dirs), cwd: dirs.root, stdio: "ignore" });
  for (let i = 0; !windowInfo(program.pid); i++) {
    assert.ok(i < 300, "the window opened");
    await sleep(100);
  }
  return program.pid;
}

/** Hands a world over until the page has opened it (a page not yet listening misses it). */
async function pageOpens(dirs, world) {
  const preferences = join(dirs.appData, "preferences.json");
  const recorded = () => existsSync(preferences) && readFileSync(preferences, "utf8").includes(JSON.stringify(world));
  for (let i = 0; !recorded(); i++) {
    if (i >= 60) return false;
    const second = spawnSync(BIN, [world], { env: envFor(dirs), timeout: 30000 });
    assert.equal(second.status, 0, second.stderr?.toString());
    for (let j = 0; j < 10 && !recorded(); j++) await sleep(100);
  }
  return true;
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
  const pid = await start(dirs);
  assert.ok(await pageOpens(dirs, world(dirs, "Before")), "the page works");

  // Killed: the page is loaded again, in a new web process, and works; three times.
  for (let i = 1; i <= 3; i++) {
    const killed = await killWebProcess(pid);
    assert.notEqual(await webProcess(pid), killed);
    assert.ok(await pageOpens(dirs, world(dirs, "After " + i)), "the page came back");
  }
  // The fourth end in this run: the page is left dead.
  await killWebProcess(pid);
  await sleep(1000);
  assert.deepEqual(webProcesses(pid), [], "no more reloads");

  // The window is asked to close as the user would: with no page to ask, it closes.
  assert.ok(alive(pid));
  closeWindow(pid);
  assert.ok(await waitGone(pid), "the program ended");
});

test("a close request right after the page was killed ends the program", async () => {
  const dirs = makeHome();
  const pid = await start(dirs);
  assert.ok(await pageOpens(dirs, world(dirs, "Saga")), "the page works");
  await killWebProcess(pid);
  closeWindow(pid);
  assert.ok(await waitGone(pid), "the program ended");
});
