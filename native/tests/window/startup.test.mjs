// The real window: page from the embedded assets, policy, bridge, close.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, readlinkSync, statSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import {
  BIN,
  makeHome,
  startApp,
  until,
  windowInfo,
  screenSize,
  screenshot,
  closeWindow,
  restoreWindow,
  waitGone,
  writePreferences,
} from "./harness.mjs";

test("the window opens maximised on the embedded page and closes cleanly", async (t) => {
  const dirs = makeHome();
  const app = await startApp(dirs);
  t.after(() => app.stopDriver());
  const pid = app.pid();
  assert.ok(pid, "the program runs");
  // The launcher became the window program in its own process, its
  // arguments unchanged; that file is the running executable, which an
  // update replaces.
  assert.equal(readlinkSync(`/proc/${pid}/exe`), resolve(dirname(BIN), "kestrelon-window"));
  assert.deepEqual(readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").slice(0, 2), [BIN, "--automation"]);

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
  // The program starts without the download library: the updater opens it
  // for its first download, and the check then fails only on the address
  // (the build's update origin does not resolve).
  const mapsCurl = () => /\/libcurl\.so/.test(readFileSync(`/proc/${pid}/maps`, "utf8"));
  assert.equal(mapsCurl(), false, "libcurl is loaded at start-up");
  const checked = await app.execAsync(
    "const done = arguments[0]; window.__KESTRELON__.invoke('plugin:updater|check', {}).then((v) => done({ v }), (e) => done({ e }))",
  );
  assert.equal(typeof checked.e, "string", JSON.stringify(checked));
  assert.doesNotMatch(checked.e, /download library|downloads need/);
  assert.equal(mapsCurl(), true, "the check opened libcurl");
  // Without a graphics processor (no render node under /dev/dri) the page is painted on the processor, not
  // through software GL; a choice in the environment is kept.
  const gpu = existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
  const web = execFileSync("pgrep", ["-P", String(pid), "-f", "WebKitWebProcess"])
    .toString()
    .trim()
    .split("\n")
    .map(Number);
  const painting = readFileSync(`/proc/${web[0]}/environ`, "latin1")
    .split("\0")
    .find((v) => v.startsWith("WEBKIT_SKIA_ENABLE_CPU_RENDERING="));
  const given = process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING;
  assert.equal(painting?.split("=")[1], given ?? (gpu ? undefined : "1"));
  // The map's layout workers share memory with their helpers.
  assert.equal(await app.exec("return typeof SharedArrayBuffer"), "function");
  // The page rendered: on a first start, the consent question.
  assert.ok(await app.waitFor("return document.querySelector('#root .consent-screen') !== null"));

  // The exporters answer through the bridge: bytes as arrays of numbers, errors as their text.
  const exports = await app.execAsync(`
    const done = arguments[0];
    const k = window.__KESTRELON__;
    const head = (a) => String.fromCharCode(...a.slice(0, 4));
    Promise.all([
      k.invoke('build_pdf', { spec: { title: 'T', page: [148, 210, 18, 18, 18, 14], family: 'serif', sizePt: 11,
        lineHeight: 1.4, blocks: [{ style: 'body', spans: [{ text: 'Olá, mundo.' }] }] } }).then(head),
      k.invoke('build_zip', { entries: [{ name: 'a.txt', content: 'x' }] }).then(head),
      k.invoke('export_epub', { title: 'T', chapters: [{ title: 'Um', xhtml: '<p>x</p>' }] }).then(head),
      k.invoke('build_pdf', {}).catch((e) => e),
      k.invoke('build_pdf', new Uint8Array([1, 2])).catch((e) => e),
    ]).then(done, (e) => done('failed: ' + e));`);
  assert.deepEqual(exports, [
    "%PDF",
    "PK\u0003\u0004",
    "PK\u0003\u0004",
    "invalid args `spec` for command `build_pdf`: command build_pdf missing required key spec",
    "invalid args `spec` for command `build_pdf`: command build_pdf expected a value for key spec but the IPC call used a bytes payload",
  ]);

  // A text cut in the middle of a character (half of a UTF-16 pair, as a
  // 600-unit synopsis can end) reads as U+FFFD, and the export goes through.
  const cut = await app.execAsync(`
    const done = arguments[0];
    const k = window.__KESTRELON__;
    Promise.all([
      k.invoke('export_epub', { title: 'Saga \\ud83d', chapters: [{ title: '\\ude00Um', xhtml: '<p>x</p>' }],
        metadata: { description: 'Uma vela \\ud83d' } }),
      k.invoke('build_pdf', { spec: { title: 'Saga \\ud83d', page: [148, 210, 18, 18, 18, 14], family: 'serif', sizePt: 11,
        lineHeight: 1.4, blocks: [{ style: 'body', spans: [{ text: 'Fim \\udc00' }] }] } }),
    ]).then(done, (e) => done('failed: ' + e));`);
  assert.ok(Array.isArray(cut), String(cut));
  const epub = join(dirs.root, "cut.epub");
  const pdf = join(dirs.root, "cut.pdf");
  writeFileSync(epub, Buffer.from(cut[0]));
  writeFileSync(pdf, Buffer.from(cut[1]));
  const opf = execFileSync("unzip", ["-p", epub, "*.opf"]).toString();
  assert.match(opf, /<dc:title[^>]*>Saga \uFFFD<\/dc:title>/);
  assert.match(opf, /Uma vela \uFFFD/);
  assert.match(execFileSync("pdfinfo", [pdf]).toString(), /^Title: +Saga \uFFFD$/m);

  // An inline script is refused by the policy; inline styles work.
  // (An allowed inline script would run as it is added; a refused one is reported.)
  const inline = await app.execAsync(`
    const done = arguments[0];
    const d = document.createElement('div');
    d.setAttribute('style', 'width: 37px');
    document.body.appendChild(d);
    document.addEventListener('securitypolicyviolation', (e) =>
      done({ ran: window.__inlineRan === true, refused: e.effectiveDirective, width: d.getBoundingClientRect().width }), { once: true });
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.body.appendChild(s);
    if (window.__inlineRan) done({ ran: true });`);
  assert.deepEqual(inline, { ran: false, refused: "script-src-elem", width: 37 });

  // A request to a foreign origin is refused by the policy.
  const foreign = await app.execAsync(
    "const done = arguments[0]; fetch('https://example.org/').then(() => done('fetched'), (e) => done(String(e)))",
  );
  assert.notEqual(foreign, "fetched");

  // Navigating away from our own origin is refused. The request to navigate
  // reaches the host before the call after it, so once that call is answered
  // the navigation has been decided.
  await app.execAsync(
    "location.href = 'https://example.org/'; window.__KESTRELON__.invoke('plugin:app|version', {}).then(() => arguments[0](null))",
  );
  assert.equal(await app.exec("return location.origin"), "kestrelon://localhost");

  // Maximised, through the window manager and through the shell.
  const screen = screenSize();
  const maximised = (w) => w && w.width >= screen.width - 10 && w.height >= screen.height - 80;
  const win = await until(() => maximised(windowInfo(pid)) && windowInfo(pid), "the maximised window");
  assert.equal(win.pid, pid);
  assert.equal(
    await app.execAsync("window.__KESTRELON__.invoke('plugin:window|is_maximized', {}).then(arguments[0])"),
    true,
  );
  screenshot(join(process.env.KESTRELON_ARTIFACTS ?? dirs.root, "window-startup.png"));

  // No check of the zoom keys here: WebKitGTK zooms neither on Ctrl with plus,
  // minus or zero nor on Ctrl with the wheel (tried with the shell's clamp
  // taken out), so such a check would pass whatever the shell does.

  // Restored, the window has its 800 x 600 inner size, and cannot be made smaller than 360 x 500.
  restoreWindow(pid);
  await app.waitFor("return window.innerWidth === 800 && window.innerHeight === 600");
  execFileSync("xdotool", ["windowsize", win.id, "100", "100"]);
  const [w, h] = await app.waitFor("return window.innerWidth < 800 && [window.innerWidth, window.innerHeight]");
  assert.ok(w >= 360 && h >= 500, `shrunk to ${w} x ${h}`);

  // The profile guard holds the lock; closing runs the exit event, which removes the marker.
  assert.ok(existsSync(join(dirs.profile, ".running")));
  assert.ok(existsSync(join(dirs.profile, "EBWebView")), "the web view's profile lives in EBWebView");
  closeWindow(pid);
  assert.ok(await waitGone(pid), "closing the window ends the process");
  assert.ok(!existsSync(join(dirs.profile, ".running")), "the exit event removed .running");
  await app.stopDriver();
});

test("a first start readies the media library's registry and the page's audio plugins, though the page has made no sound", async (t) => {
  // With sounds off the page never makes an audio node, so only the shell and its web extension can have set the library up.
  const dirs = makeHome();
  writePreferences(dirs, { soundEnabled: false });
  const app = await startApp(dirs);
  t.after(() => app.stopDriver());
  const folder = join(dirs.cacheHome, "gstreamer-1.0");
  const registry = () => existsSync(folder) && readdirSync(folder).find((name) => /^registry\..*\.bin$/.test(name));
  const name = await until(registry, "the media library's registry");
  assert.ok(statSync(join(folder, name)).size > 0);
  // The web process has the plugins of WebKit's audio output loaded before the page asks for any.
  const [web] = execFileSync("pgrep", ["-P", String(app.pid()), "-f", "WebKitWebProcess"])
    .toString()
    .trim()
    .split("\n");
  const plugins = () => {
    const maps = readFileSync(`/proc/${web}/maps`, "utf8");
    return ["libgstaudioconvert.so", "libgstaudioresample.so", "libgstautodetect.so", "libgstapp.so"].every((plugin) =>
      maps.includes(`/${plugin}`),
    );
  };
  await until(plugins, "the audio plugins in the web process");
});
