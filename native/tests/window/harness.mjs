// Starts the real Kestrelon executable under the current X display and drives
// its page through WebKit's own WebDriver (WebKitWebDriver).
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, existsSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { randomUUID } from "node:crypto";
import { createServer } from "node:net";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export const BIN = process.env.KESTRELON_BIN;
export const IDENTIFIER = "dev.qorv.kestrelon";

// How long a wait for a condition may last before the test fails. The limits
// only stop a hung run: on a shared machine with every core busy, a start of
// the program or a save can take many times as long as on an idle one.
export const waitLimitMs = 120_000;
/** The longest a script run through WebDriver may take (a 300,000-word world included). */
export const scriptLimitMs = 600_000;

/** Polls `check` until it answers something truthy, and answers that; throws after `timeoutMs`. */
export async function until(check, what, timeoutMs = waitLimitMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await sleep(100);
  }
}

let wm = null;
/**
 * A window manager, so that maximising and closing work as on a desktop. Each
 * test file runs on a display of its own; a window manager left on it by an
 * earlier run is replaced, and ours is started again should it end before it
 * has taken the display. The display's key auto-repeat goes off: on a busy
 * machine a starved client can hold a key past the repeat delay, and a typed
 * letter would come twice.
 */
export async function ensureWindowManager() {
  if (wm && wm.exitCode === null && wm.signalCode === null) return;
  execFileSync("xset", ["r", "off"]);
  const start = () => {
    wm = spawn("openbox", ["--replace"], { stdio: "ignore", detached: true });
    wm.unref();
  };
  if (!wm) {
    process.on("exit", () => {
      try {
        process.kill(-wm.pid);
      } catch {}
    });
  }
  start();
  // wmctrl answers once a window manager has taken the display, and lists
  // windows only once it has published its list of them, a little later (on
  // a busy machine, long enough for a program's window to be looked for).
  const answers = (args) => spawnSync("wmctrl", args, { stdio: "ignore" }).status === 0;
  await until(() => {
    if (wm.exitCode !== null || wm.signalCode !== null) start();
    return answers(["-m"]) && answers(["-l"]) && wm.exitCode === null;
  }, "the window manager");
}

/** When the records of the tests' worlds were made. */
const madeAt = "2024-05-01T09:00:00.000Z";

/** A category of a test world. */
export const makeCategory = (name, color = "oklch(58% .13 35)") => ({
  id: randomUUID(),
  name,
  color,
  createdAt: madeAt,
});

/** An entry of the category, with no aliases, summary, tags, fields or relations but those `fields` gives. */
export const makeEntry = (category, name, fields = {}) => ({
  id: randomUUID(),
  categoryId: category.id,
  name,
  aliases: [],
  summary: "",
  tags: [],
  customFields: [],
  relations: [],
  createdAt: madeAt,
  updatedAt: madeAt,
  ...fields,
});

/** A paragraph of these texts and nodes; with none, an empty one. */
export const paragraph = (...content) =>
  content.length === 0
    ? { type: "paragraph" }
    : { type: "paragraph", content: content.map((c) => (typeof c === "string" ? { type: "text", text: c } : c)) };

/** A chapter's document of these paragraphs. */
export const doc = (...paragraphs) => ({ type: "doc", content: paragraphs });

/** A chapter, the first in order, with this document. */
export const makeChapter = (title, content) => ({
  id: randomUUID(),
  title,
  order: 0,
  content,
  tags: [],
  createdAt: madeAt,
  updatedAt: madeAt,
});

/** A world of this name with these records and no tags, made (and last changed) at `at`. */
export const makeWorld = (name, { categories = [], entities = [], chapters = [] } = {}, at = madeAt) => ({
  id: randomUUID(),
  name,
  categories,
  entities,
  chapters,
  tags: [],
  createdAt: at,
  updatedAt: at,
});

/** The text of a world file that holds this world. */
export const worldText = (kestrel) => JSON.stringify({ schemaVersion: 1, appVersion: "1.9.0", kestrel }, null, 2);

/** Writes this world's file into a folder (the home by default) under the world's name, and answers its path. */
export function writeWorld(dirs, kestrel, folder = dirs.home) {
  const file = join(folder, `${kestrel.name}.kestrel`);
  writeFileSync(file, worldText(kestrel));
  return file;
}

/** The text of a world file with an empty world of this name, made now. */
export const worldFile = (name) => worldText(makeWorld(name, {}, new Date().toISOString()));

// Every home made by this test file. They are removed when the file's tests
// have all passed, and kept for a look after a failure.
const homes = [];
process.once("exit", (code) => {
  if (code !== 0 || process.exitCode) return;
  // A web process that is still going away may write into its cache meanwhile:
  // what cannot be removed now is left, and never fails the file.
  for (const root of homes) {
    try {
      rmSync(root, { recursive: true, force: true, maxRetries: 3 });
    } catch {
      // left for the system's cleaning of its temporary folder
    }
  }
});

/** A fresh set of per-user folders. */
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), "kestrelon-win-"));
  homes.push(root);
  const dirs = {
    root,
    home: join(root, "home"),
    localAppData: join(root, "local"),
    dataHome: join(root, "data"),
    configHome: join(root, "config"),
    cacheHome: join(root, "cache"),
    runtime: join(root, "run"),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  dirs.profile = join(dirs.localAppData, IDENTIFIER);
  dirs.appData = join(dirs.dataHome, IDENTIFIER);
  return dirs;
}

/** Writes the preferences a program started on these folders finds (a later start than the first, say). */
export function writePreferences(dirs, preferences) {
  mkdirSync(dirs.appData, { recursive: true });
  writeFileSync(join(dirs.appData, "preferences.json"), JSON.stringify(preferences));
}

export function envFor(dirs) {
  return {
    ...process.env,
    HOME: dirs.home,
    LOCALAPPDATA: dirs.localAppData,
    XDG_DATA_HOME: dirs.dataHome,
    XDG_CONFIG_HOME: dirs.configHome,
    XDG_CACHE_HOME: dirs.cacheHome,
    XDG_RUNTIME_DIR: dirs.runtime,
    ...dirs.env,
  };
}

async function request(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

/** A loopback port nobody listens on. */
function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/** Starts WebKitWebDriver, which starts the program (`bin`, by default KESTRELON_BIN) with --automation. */
export async function startApp(dirs, { args = [], cwd = dirs.root, bin = BIN } = {}) {
  if (!bin) throw new Error("KESTRELON_BIN does not name the program to start");
  await ensureWindowManager();
  const port = await freePort();
  // The program inherits the driver's working folder.
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: envFor(dirs), stdio: "ignore", cwd });
  const base = `http://127.0.0.1:${port}`;
  const exited = new Promise((resolve) => driver.once("exit", resolve));
  // A start that fails leaves no driver behind, which would keep the test's process alive.
  let session;
  try {
    await until(() => {
      if (driver.exitCode !== null || driver.signalCode !== null) throw new Error("WebKitWebDriver ended at start");
      return request(base, "GET", "/status").then(
        () => true,
        () => false,
      );
    }, "WebKitWebDriver to answer");
    session = await request(base, "POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: bin, args: ["--automation", ...args] },
        },
      },
    });
  } catch (error) {
    driver.kill("SIGKILL");
    throw error;
  }
  const id = session.sessionId;
  const app = {
    dirs,
    driver,
    /** Runs a function body in the page and returns its value. */
    exec: (script, ...a) => request(base, "POST", `/session/${id}/execute/sync`, { script, args: a }),
    /** Runs an asynchronous body; it resolves by calling arguments[arguments.length - 1]. */
    execAsync: (script, ...a) => request(base, "POST", `/session/${id}/execute/async`, { script, args: a }),
    pid: () => childPid(driver.pid),
    /** Polls a function body in the page until it answers something truthy, and answers that. */
    waitFor: (script, timeoutMs = waitLimitMs) => until(() => app.exec(script), script, timeoutMs),
    /**
     * Clicks the first element that matches the CSS selector with the mouse,
     * as WebDriver does: the pointer moves onto it, presses and releases. The
     * element is found once the page has drawn what it shows: WebDriver takes
     * the element's place from the layout at that moment, and a layout read
     * before the next frame may not be the one the frame settles (a chapter's
     * paragraphs below the caret take a placeholder's height until the web
     * view has found them on screen), so that the press would land elsewhere.
     */
    async click(css) {
      await app.drawn();
      const found = await request(base, "POST", `/session/${id}/element`, { using: "css selector", value: css });
      const element = found["element-6066-11e4-a52e-4f735466cecf"];
      await request(base, "POST", `/session/${id}/element/${element}/click`, {});
    },
    /** A first start: the usage question is answered No once it shows. */
    async declineUsage() {
      await app.waitFor("return document.querySelector('.consent-screen') !== null");
      await app.exec("document.querySelector('.consent-actions .form-button-secondary').click(); return null");
    },
    /** The tour the first opened world brings is skipped once it shows; it does not come again. */
    async skipTour() {
      await app.waitFor("return document.querySelector('.onboarding-skip') !== null");
      await app.exec("document.querySelector('.onboarding-skip').click(); return null");
    },
    /** Waits until the page has drawn two more frames: what it shows is on screen. */
    drawn: () => app.execAsync("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](null)))"),
    /** Ends a run that a failed step may have left open: the program, if it still runs, then the driver. */
    async stop() {
      const pid = app.pid();
      if (pid && alive(pid)) {
        process.kill(pid, "SIGTERM");
        await waitGone(pid);
      }
      await app.stopDriver();
    },
    /** Ends WebKitWebDriver and waits for it; a program it started that is still running is ended too. */
    async stopDriver() {
      const pid = app.pid();
      driver.kill("SIGTERM");
      await exited;
      if (pid && alive(pid)) {
        process.kill(pid, "SIGTERM");
        if (!(await waitGone(pid))) process.kill(pid, "SIGKILL");
      }
    },
  };
  await request(base, "POST", `/session/${id}/timeouts`, { script: scriptLimitMs });
  return app;
}

/** The program started by one WebDriver process. */
export function childPid(driverPid) {
  try {
    const out = execFileSync("pgrep", ["-P", String(driverPid), "-f", "--", "--automation"])
      .toString()
      .trim();
    return out ? Number(out.split("\n")[0]) : null;
  } catch {
    return null;
  }
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Waits until the process has ended; false if it still runs after `timeoutMs`. */
export async function waitGone(pid, timeoutMs = waitLimitMs) {
  return until(() => !alive(pid), `process ${pid} to end`, timeoutMs).catch(() => false);
}

/** The X window of one program (by pid), through the window manager. */
export function windowInfo(pid) {
  const out = execFileSync("wmctrl", ["-l", "-G", "-p"]).toString();
  for (const line of out.split("\n")) {
    const [id, , p, x, y, w, h] = line.split(/\s+/);
    if (line.endsWith(" Kestrelon") && Number(p) === pid)
      return { id, pid: Number(p), x: Number(x), y: Number(y), width: Number(w), height: Number(h) };
  }
  return null;
}

/** The program's main window once the window manager has mapped it. */
export const waitWindow = (pid) => until(() => windowInfo(pid), `the window of process ${pid}`);

/** Number of main windows (titled "Kestrelon") a program has mapped. */
export function windowCount(pid) {
  const out = execFileSync("wmctrl", ["-l", "-p"]).toString();
  return out.split("\n").filter((l) => l.split(/\s+/)[2] === String(pid) && l.endsWith(" Kestrelon")).length;
}

export function screenSize() {
  const out = execFileSync("xdotool", ["getdisplaygeometry"]).toString().trim().split(/\s+/);
  return { width: Number(out[0]), height: Number(out[1]) };
}

export function screenshot(file) {
  try {
    execFileSync("import", ["-window", "root", file]);
    return existsSync(file);
  } catch {
    return false;
  }
}

/**
 * The share of dark pixels (text, icons) in a rectangle of a window, in the
 * page's own pixels (the page fills the window, one pixel to a pixel): what is
 * really drawn there, as opposed to what the page's tree holds.
 */
export function inkShare(windowId, { x, y, width, height }) {
  const crop = `${Math.round(width)}x${Math.round(height)}+${Math.round(x)}+${Math.round(y)}`;
  const shot = execFileSync("import", ["-window", windowId, "png:-"], { maxBuffer: 64 << 20 });
  const args = [
    "png:-",
    "-crop",
    crop,
    "+repage",
    "-colorspace",
    "gray",
    "-threshold",
    "50%",
    "-negate",
    "-format",
    "%[fx:mean]",
    "info:",
  ];
  return Number(execFileSync("convert", args, { input: shot }).toString().trim());
}

/** Asks the window manager to close the program's window, as the user would. */
export function closeWindow(pid) {
  const win = windowInfo(pid);
  if (!win) throw new Error(`no window of process ${pid}`);
  execFileSync("wmctrl", ["-i", "-c", win.id]);
}

/** Un-maximises the program's window. */
export function restoreWindow(pid) {
  const win = windowInfo(pid);
  execFileSync("wmctrl", ["-i", "-r", win.id, "-b", "remove,maximized_vert,maximized_horz"]);
}

/**
 * Real key presses into one window: it is given the focus in the same
 * command, since other windows share the display and a new one takes the
 * focus when it opens.
 */
export function keys(windowId, ...combos) {
  execFileSync("xdotool", ["windowfocus", "--sync", windowId, "key", "--clearmodifiers", "--delay", "60", ...combos]);
}

/** Real typing into one window, focused the same way. */
export function type(windowId, text) {
  execFileSync("xdotool", ["windowfocus", "--sync", windowId, "type", "--clearmodifiers", "--delay", "20", text]);
}

/**
 * Types `text` into the focused field of a window in place of `current`, the
 * text it holds: the field is emptied key by key (End, then a BackSpace for
 * each of its characters) instead of being selected and typed over. A
 * selection in a GTK field lasts only while that field owns the X primary
 * selection, and the web view takes it over when it publishes the page's own
 * selection, which it may do a moment after a dialog opened: Ctrl+A would then
 * select nothing, and the text typed would go after the old one.
 */
export function retype(windowId, current, text) {
  const count = String([...current].length);
  execFileSync("xdotool", [
    "windowfocus",
    "--sync",
    windowId,
    "key",
    "--clearmodifiers",
    "End",
    "key",
    "--clearmodifiers",
    "--repeat",
    count,
    "--delay",
    "20",
    "BackSpace",
  ]);
  type(windowId, text);
}

/** The program's visible windows other than its main window: its dialogs. */
export async function dialogWindow(pid, mainId) {
  return until(() => {
    let ids = [];
    try {
      ids = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)])
        .toString()
        .trim()
        .split("\n");
    } catch {
      /* none yet */
    }
    return ids.filter((id) => id && Number(id) !== Number(mainId)).at(-1);
  }, "a dialog window");
}
