// Second launches, and the profile guard across real runs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { once } from "node:events";
import { createConnection } from "node:net";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  BIN,
  IDENTIFIER,
  makeHome,
  envFor,
  startApp,
  closeWindow,
  waitGone,
  waitLimitMs,
  windowCount,
  worldFile,
} from "./harness.mjs";

/** A running program whose page records every world file handed over to it in window.__opened. */
async function startListening(dirs) {
  const app = await startApp(dirs);
  await app.waitFor("return !!window.__KESTRELON__");
  // The listener is registered with the host by a call of its own; the host
  // answers calls in order, so once a later call is answered it is in place.
  await app.execAsync(`
    window.__opened = [];
    window.__KESTRELON__.listen('open-kestrel-file', (p) => window.__opened.push(p));
    window.__KESTRELON__.invoke('plugin:app|version', {}).then(() => arguments[0](null));`);
  return { app, pid: app.pid() };
}

test("a second launch hands its world file to the running window and exits 0", async () => {
  const dirs = makeHome();
  const { app, pid } = await startListening(dirs);

  const cwd = join(dirs.root, "books");
  mkdirSync(cwd);
  const saga = worldFile("Saga");
  writeFileSync(join(cwd, "saga.kestrel"), saga);
  const second = spawnSync(BIN, ["--verbose", "saga.kestrel"], { cwd, env: envFor(dirs), timeout: waitLimitMs });
  assert.equal(second.status, 0, second.stderr?.toString());
  const opened = await app.waitFor("return window.__opened.length && window.__opened");
  assert.deepEqual(
    opened,
    [join(cwd, "saga.kestrel")],
    "the relative path is made absolute against the second launch's folder",
  );
  assert.equal(windowCount(pid), 1, "no second window");
  assert.equal(windowCount(second.pid), 0);

  // The handed-over file joined the file-system scope: the page can read it.
  const read = await app.execAsync(
    "const done = arguments[0]; window.__KESTRELON__.invoke('plugin:fs|read_text_file', { path: window.__opened[0] }).then(done, (e) => done('error: ' + e))",
  );
  assert.equal(read, saga);

  // Without a world file: no event, the window is only asked for the focus.
  // Events come in order, so once a later launch's file has arrived, an event
  // of this one would have come before it.
  const third = spawnSync(BIN, ["notes.txt"], { cwd, env: envFor(dirs), timeout: waitLimitMs });
  assert.equal(third.status, 0);
  const fourth = spawnSync(BIN, ["saga.kestrel"], { cwd, env: envFor(dirs), timeout: waitLimitMs });
  assert.equal(fourth.status, 0);
  assert.deepEqual(await app.waitFor("return window.__opened.length > 1 && window.__opened"), [
    join(cwd, "saga.kestrel"),
    join(cwd, "saga.kestrel"),
  ]);

  closeWindow(pid);
  assert.ok(await waitGone(pid));
  await app.stopDriver();
});

test("a stalling peer on the socket neither blocks a second launch nor lets it start on its own", async () => {
  const dirs = makeHome();
  const { app, pid } = await startListening(dirs);

  // A same-user peer that sends one byte and then nothing more.
  const peer = createConnection(join(dirs.runtime, IDENTIFIER + ".sock"));
  await once(peer, "connect");
  peer.write(Buffer.from([0]));
  const peerClosed = once(peer, "close");

  const cwd = join(dirs.root, "books");
  mkdirSync(cwd);
  writeFileSync(join(cwd, "saga.kestrel"), worldFile("Saga"));
  const second = spawnSync(BIN, ["saga.kestrel"], { cwd, env: envFor(dirs), timeout: waitLimitMs });
  assert.equal(second.status, 0, second.stderr?.toString());
  assert.deepEqual(await app.waitFor("return window.__opened.length && window.__opened"), [join(cwd, "saga.kestrel")]);
  assert.equal(windowCount(second.pid), 0);
  await peerClosed; // the running instance drops the peer once its time is up

  closeWindow(pid);
  assert.ok(await waitGone(pid));
  await app.stopDriver();
});

test("after a forced end the next start deletes the web view profile; a normal close keeps it", async () => {
  const dirs = makeHome();
  let app = await startApp(dirs);
  let pid = app.pid();
  await app.waitFor("return !!window.__KESTRELON__");
  const sentinel = join(dirs.profile, "EBWebView", "sentinel");
  writeFileSync(sentinel, "x");
  process.kill(pid, "SIGKILL");
  assert.ok(await waitGone(pid));
  await app.stopDriver();
  assert.ok(existsSync(join(dirs.profile, ".running")), "a killed run leaves the marker behind");

  app = await startApp(dirs);
  pid = app.pid();
  await app.waitFor("return !!window.__KESTRELON__");
  assert.ok(!existsSync(sentinel), "the profile was deleted before the window opened");
  writeFileSync(sentinel, "y");
  closeWindow(pid);
  assert.ok(await waitGone(pid));
  await app.stopDriver();
  assert.ok(!existsSync(join(dirs.profile, ".running")));

  app = await startApp(dirs);
  pid = app.pid();
  await app.waitFor("return !!window.__KESTRELON__");
  assert.ok(existsSync(sentinel), "after a normal close the profile stays");
  closeWindow(pid);
  assert.ok(await waitGone(pid));
  await app.stopDriver();
});

test("a world file named on the command line is taken once and can be read", async () => {
  const dirs = makeHome();
  const file = join(dirs.root, "my world.kestrel");
  const world = worldFile("Meu mundo");
  writeFileSync(file, world);
  const app = await startApp(dirs, { args: ["--flag", file, "other.kestrel"] });
  const pid = app.pid();
  await app.waitFor("return !!window.__KESTRELON__");
  // The page's own start-up may already have taken it; either way it came once.
  const answers = await app.execAsync(`
    const done = arguments[0];
    const k = window.__KESTRELON__;
    (async () => [await k.invoke('take_pending_file', {}), await k.invoke('take_pending_file', {})])().then(done);`);
  const taken = answers[0] ?? null;
  assert.equal(answers[1], null);
  if (taken !== null) assert.equal(taken, file);
  const read = await app.execAsync(
    "const done = arguments[0]; window.__KESTRELON__.invoke('plugin:fs|read_text_file', { path: arguments[0] }).then(done, (e) => done('error: ' + e))".replace(
      "arguments[0] })",
      JSON.stringify(file) + " })",
    ),
  );
  assert.equal(read, world, "the handed-over file joined the scope");
  const outside = await app.execAsync(
    "const done = arguments[0]; window.__KESTRELON__.invoke('plugin:fs|read_text_file', { path: '/etc/hostname' }).then(done, (e) => done('error: ' + e))",
  );
  assert.equal(outside, "error: forbidden path: /etc/hostname");
  const missing = await app.execAsync(
    "const done = arguments[0]; fetch('/assets/no-such-file.js').then((r) => done(r.status), (e) => done(String(e)))",
  );
  assert.equal(missing, 404);
  closeWindow(pid);
  assert.ok(await waitGone(pid));
  await app.stopDriver();
});

test("a relative world file from a terminal is handed over absolute", async () => {
  const dirs = makeHome();
  // The program starts in the driver's working folder.
  const name = "relative.kestrel";
  const cwd = join(dirs.root, "here");
  mkdirSync(cwd);
  writeFileSync(join(cwd, name), worldFile("Relativo"));
  const app = await startApp(dirs, { args: [name], cwd });
  const pid = app.pid();
  await app.waitFor("return !!window.__KESTRELON__");
  const taken = await app.execAsync("window.__KESTRELON__.invoke('take_pending_file', {}).then(arguments[0])");
  if (taken !== null) assert.equal(taken, join(cwd, name));
  closeWindow(pid);
  assert.ok(await waitGone(pid));
  await app.stopDriver();
});
