// The installed program as a desktop sees it: its window belongs to its
// desktop entry (window class and icons), its web extension is found where the
// installation put it, and a world file opened from the desktop reaches it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  IDENTIFIER,
  closeWindow,
  envFor,
  makeHome,
  startApp,
  until,
  waitGone,
  waitWindow,
  worldFile,
} from "./harness.mjs";

const BUILD = process.env.KESTRELON_BUILD_DIR;

/** The program installed into a prefix of its own, with the desktop's databases made for it. */
function install(dirs) {
  const prefix = join(dirs.root, "prefix");
  execFileSync("cmake", ["--install", BUILD, "--prefix", prefix], { stdio: "ignore" });
  // What the packaging system's triggers do after an install.
  execFileSync("update-mime-database", [join(prefix, "share", "mime")]);
  execFileSync("update-desktop-database", [join(prefix, "share", "applications")]);
  return prefix;
}

/** The icons a window carries in _NET_WM_ICON: each one's size and pixels (ARGB numbers). */
function windowIcons(windowId) {
  const out = execFileSync("xprop", ["-id", windowId, "-len", String(1 << 26), "-notype", "32c", "_NET_WM_ICON"], {
    maxBuffer: 256 << 20,
  }).toString();
  const numbers = out
    .slice(out.indexOf("=") + 1)
    .split(",")
    .map(Number);
  const icons = [];
  for (let at = 0; at + 2 <= numbers.length;) {
    const [width, height] = numbers.slice(at, at + 2);
    icons.push({ width, height, argb: numbers.slice(at + 2, at + 2 + width * height) });
    at += 2 + width * height;
  }
  return icons;
}

/** A PNG's pixels as the ARGB numbers of _NET_WM_ICON. */
function argbOf(png) {
  const rgba = execFileSync("convert", [png, "-depth", "8", "RGBA:-"], { maxBuffer: 64 << 20 });
  const argb = [];
  for (let i = 0; i < rgba.length; i += 4)
    argb.push(((rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]) >>> 0);
  return argb;
}

/** Every process below pid. */
function descendants(pid) {
  let children = [];
  try {
    children = execFileSync("pgrep", ["-P", String(pid)])
      .toString()
      .trim()
      .split("\n")
      .map(Number);
  } catch {
    /* none */
  }
  return children.flatMap((c) => [c, ...descendants(c)]);
}

test("the installed window belongs to its desktop entry and a world opened from the desktop reaches it", async () => {
  assert.ok(BUILD, "KESTRELON_BUILD_DIR names the build to install");
  const dirs = makeHome();
  const prefix = install(dirs);
  const share = join(prefix, "share");
  const entry = readFileSync(join(share, "applications", `${IDENTIFIER}.desktop`), "utf8");
  const wmClass = entry.match(/^StartupWMClass=(.*)$/m)[1];

  const app = await startApp(dirs, { bin: join(prefix, "bin", "kestrelon") });
  const pid = app.pid();
  const win = await waitWindow(pid);

  const classLine = execFileSync("xprop", ["-id", win.id, "WM_CLASS"]).toString().trim();
  assert.equal(classLine, `WM_CLASS(STRING) = "${IDENTIFIER}", "${wmClass}"`);

  // Every size of the icon theme, each the installed icon's own pixels.
  const icons = windowIcons(win.id);
  const themeSizes = readdirSync(join(share, "icons", "hicolor"))
    .map((d) => Number(d.split("x")[0]))
    .sort((a, b) => a - b);
  assert.deepEqual(icons.map((i) => `${i.width}x${i.height}`).sort(), themeSizes.map((s) => `${s}x${s}`).sort());
  for (const icon of icons) {
    const png = join(share, "icons", "hicolor", `${icon.width}x${icon.height}`, "apps", `${IDENTIFIER}.png`);
    const want = argbOf(png);
    const wrong = icon.argb.findIndex((v, i) => v !== want[i]);
    assert.ok(
      wrong < 0 && icon.argb.length === want.length,
      `the ${icon.width}x${icon.height} icon differs at pixel ${wrong}: ${icon.argb[wrong]?.toString(16)} for ${want[wrong]?.toString(16)}`,
    );
  }

  // The page's web process has loaded the installed web extension.
  const extension = await until(() => {
    for (const p of descendants(pid)) {
      const maps = existsSync(`/proc/${p}/maps`) ? readFileSync(`/proc/${p}/maps`, "utf8") : "";
      const line = maps.split("\n").find((l) => l.includes("libkestrelon_payload_extension.so"));
      if (line) return line.slice(line.indexOf("/"));
    }
    return null;
  }, "the web process to load the web extension");
  assert.ok(extension.startsWith(join(prefix, "lib")), extension);

  // Opening a world file from the desktop starts the program the file's type
  // names, which hands the file to the running window.
  await app.waitFor("return !!window.__KESTRELON__");
  await app.execAsync(`
    window.__opened = [];
    window.__KESTRELON__.listen('open-kestrel-file', (p) => window.__opened.push(p));
    window.__KESTRELON__.invoke('plugin:app|version', {}).then(() => arguments[0](null));`);
  const world = join(dirs.root, "Saga.kestrel");
  writeFileSync(world, worldFile("Saga"));
  const desktopEnv = {
    ...envFor(dirs),
    PATH: `${join(prefix, "bin")}:${process.env.PATH}`,
    XDG_DATA_DIRS: `${share}:/usr/share`,
  };
  const open = spawnSync("gio", ["open", world], { env: desktopEnv, encoding: "utf8" });
  assert.equal(open.status, 0, open.stderr);
  assert.deepEqual(await app.waitFor("return window.__opened.length && window.__opened"), [world]);

  closeWindow(pid);
  assert.ok(await waitGone(pid));
  await app.stopDriver();
});
