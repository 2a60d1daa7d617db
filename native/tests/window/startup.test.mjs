// The real window: page from the embedded assets, policy, bridge, close.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { makeHome, startApp, windowInfo, screenSize, screenshot, closeWindow, waitGone } from "./harness.mjs";

test("the window opens maximised on the embedded page and closes cleanly", async () => {
  const dirs = makeHome();
  const app = await startApp(dirs);
  const pid = app.pid();
  assert.ok(pid, "the program runs");

  // The page came from the asset table and ran its scripts.
  assert.equal(await app.exec("return location.href"), "kestrelon://localhost/index.html");
  assert.equal(await app.exec("return document.title"), "Kestrelon");
  assert.equal(await app.exec("return isSecureContext"), true);
  assert.equal(await app.exec("return typeof crypto.randomUUID()"), "string");

  // A page-to-host call round-trips, and an unknown command is refused with text.
  assert.equal(await app.execAsync("window.__KESTRELON__.invoke('take_pending_file', {}).then(arguments[0])"), null);
  assert.equal(
    await app.execAsync(
      "const done = arguments[0]; window.__KESTRELON__.invoke('no_such_command', {}).then(() => done('resolved'), (e) => done(e))",
    ),
    "Command no_such_command not found",
  );
  assert.match(await app.waitFor("return document.getElementById('bridge-answer')?.textContent.includes('take_pending_file') && document.getElementById('bridge-answer').textContent"), /take_pending_file: null/);

  // An inline script is refused by the policy; inline styles work.
  const inline = await app.execAsync(`
    const done = arguments[0];
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.body.appendChild(s);
    const d = document.createElement('div');
    d.setAttribute('style', 'width: 37px');
    document.body.appendChild(d);
    setTimeout(() => done({ ran: window.__inlineRan === true, width: d.getBoundingClientRect().width }), 100);`);
  assert.deepEqual(inline, { ran: false, width: 37 });

  // A request to a foreign origin is refused by the policy.
  const foreign = await app.execAsync(
    "const done = arguments[0]; fetch('https://example.org/').then(() => done('fetched'), (e) => done(String(e)))",
  );
  assert.notEqual(foreign, "fetched");

  // Navigating away from our own origin is refused.
  await app.exec("location.href = 'https://example.org/'; return null");
  await sleep(300);
  assert.equal(await app.exec("return location.origin"), "kestrelon://localhost");

  // Maximised, through the window manager and through the shell.
  const screen = screenSize();
  const win = windowInfo();
  assert.ok(win, "the window is mapped");
  assert.equal(win.pid, pid);
  assert.ok(win.width >= screen.width - 10 && win.height >= screen.height - 80, JSON.stringify({ win, screen }));
  assert.equal(await app.execAsync("window.__KESTRELON__.invoke('plugin:window|is_maximized', {}).then(arguments[0])"), true);
  screenshot(join(process.env.KESTRELON_ARTIFACTS ?? dirs.root, "window-startup.png"));

  // The profile guard holds the lock; closing runs the exit event, which removes the marker.
  assert.ok(existsSync(join(dirs.profile, ".running")));
  assert.ok(existsSync(join(dirs.profile, "EBWebView")), "the web view's profile lives in EBWebView");
  closeWindow();
  assert.ok(await waitGone(pid), "closing the window ends the process");
  assert.ok(!existsSync(join(dirs.profile, ".running")), "the exit event removed .running");
  await app.stopDriver();
});
