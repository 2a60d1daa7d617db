// Serves a built page on the loopback address and drives it in Debian's
// Chromium through playwright-core.

import { after, afterEach, before } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

/**
 * How long a wait for a condition on a page may last. It only stops a hung
 * test: on a shared machine with every core busy, a page takes many times as
 * long as on an idle one.
 */
export const waitLimitMs = 60_000;

/**
 * Polls `check` until it answers something truthy, and answers that; throws
 * after `timeoutMs`. For conditions outside a page (a server's requests, a
 * value read through several calls); a condition inside one page is
 * `page.waitForFunction`.
 */
export async function until(check, what, timeoutMs = waitLimitMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/**
 * Resolves once the page has run what its last input set going: the key or
 * click was dispatched when Playwright's call came back, and two tasks later
 * its handlers, the renders they asked for and their effects have run. The
 * tasks are posted messages, which a fake clock leaves alone. A check that
 * an input changed nothing comes after this.
 */
export const handled = (page) =>
  page.evaluate(async () => {
    for (let i = 0; i < 2; i++) {
      const channel = new MessageChannel();
      await new Promise((r) => {
        channel.port1.onmessage = r;
        channel.port2.postMessage(null);
      });
      channel.port1.close();
    }
  });

/** The page the native host embeds. */
export const distDir = fileURLToPath(new URL("../../../dist/", import.meta.url));

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
};

/** Serves the folder `root`; with `removeOnClose`, the folder goes when the server closes. */
export function serve(root, { removeOnClose = false } = {}) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    let file = path.resolve(base, "." + decodeURIComponent(url.pathname));
    if (file !== base && !file.startsWith(base + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, "index.html");
    if (!fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      const close = async () => {
        await new Promise((r) => server.close(r));
        if (removeOnClose) fs.rmSync(base, { recursive: true, force: true });
      };
      resolve({ url: `http://127.0.0.1:${port}/`, root: base, close });
    });
  });
}

/** Vite's setting for pages whose workers are modules, as the product's are. */
export const moduleWorkers = { format: "es" };

/**
 * Builds the test page in the folder `dir` (a file URL) into a fresh
 * temporary folder and returns that folder. A page may add Vite `plugins`,
 * `worker` settings and further `build` settings.
 */
export async function buildTestPage(dir, name, { plugins, worker, build: settings } = {}) {
  const { build } = await import("vite");
  const outDir = fs.mkdtempSync(path.join(os.tmpdir(), `kestrelon-${name}-page-`));
  await build({
    configFile: false,
    root: fileURLToPath(dir),
    base: "./",
    ...(plugins && { plugins }),
    logLevel: "error",
    build: { outDir, emptyOutDir: true, target: "es2022", ...settings },
    ...(worker && { worker }),
  });
  return outDir;
}

export const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

/**
 * Starts headless Chromium with a fresh profile. Every page's waits for a
 * condition (`waitForFunction`, a locator's) last up to `waitLimitMs`, as
 * `until` does. `pageErrors` collects the uncaught errors of every page, so
 * a test can assert there were none.
 */
export async function launch({ viewport = { width: 1280, height: 800 } } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelon-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: chromiumArgs,
    viewport,
  });
  context.setDefaultTimeout(waitLimitMs);
  const pageErrors = [];
  context.on("page", (page) => page.on("pageerror", (e) => pageErrors.push(e)));
  for (const page of context.pages()) page.on("pageerror", (e) => pageErrors.push(e));
  return {
    context,
    pageErrors,
    newPage: () => context.newPage(),
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Puts into the page, once per document, the colour measures its contrast
 * checks share, as `window.__colours`: `rgba(css)`, a CSS colour as the page
 * paints it (red, green, blue and alpha, each 0 to 255); `luminance` of such
 * a colour; and `contrast`, the ratio of two of them (1 to 21).
 */
export const installColours = (page) =>
  page.evaluate(() => {
    if (window.__colours) return;
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 1;
    const g = canvas.getContext("2d", { willReadFrequently: true });
    const rgba = (css) => {
      g.clearRect(0, 0, 1, 1);
      g.fillStyle = css;
      g.fillRect(0, 0, 1, 1);
      return [...g.getImageData(0, 0, 1, 1).data];
    };
    const luminance = ([r, gr, b]) => {
      const lin = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * lin(r) + 0.7152 * lin(gr) + 0.0722 * lin(b);
    };
    const contrast = (one, other) => {
      const [a, b] = [luminance(one), luminance(other)].sort((x, y) => y - x);
      return (a + 0.05) / (b + 0.05);
    };
    window.__colours = { rgba, luminance, contrast };
  });

/**
 * How a control is drawn: its `appearance`, and the contrast ratio of its text
 * colour with what lies under the text (its own background, else the first
 * ancestor's that is not transparent), colours read as the page paints them.
 */
export async function readability(locator) {
  await installColours(locator.page());
  return locator.evaluate((el) => {
    const { rgba, contrast } = window.__colours;
    let under = el;
    let background = rgba(getComputedStyle(under).backgroundColor);
    while (background[3] === 0 && under.parentElement) {
      under = under.parentElement;
      background = rgba(getComputedStyle(under).backgroundColor);
    }
    const ratio = contrast(rgba(getComputedStyle(el).color), background);
    return { appearance: getComputedStyle(el).appearance, contrast: Math.round(ratio * 10) / 10 };
  });
}

/**
 * The set-up every browser-test file shares, registered in the file (or the
 * suite) that calls it: `open` serves the file's page once and answers what
 * `serve` answers; one Chromium runs all of its tests. After each test the
 * pages handed to `track` close, their console errors must be none, and,
 * unless `pageErrors` is false, so must the uncaught errors of every page.
 * A file's own `before` that needs the browser awaits `ready`: Node runs the
 * `before` hooks of a file's top level side by side.
 */
export function browserSuite(open, { viewport, pageErrors = true } = {}) {
  let started;
  let failed;
  const suite = {
    server: undefined,
    browser: undefined,
    /** Settles once the page is served and the browser runs; rejects when either fails. */
    ready: new Promise((resolve, reject) => {
      started = resolve;
      failed = reject;
    }),
    tracked: [],
    /** Closes the page after the test; its console errors (an array the page fills) must stay empty. */
    track(page, consoleErrors = []) {
      suite.tracked.push({ page, consoleErrors });
      return page;
    },
  };
  suite.ready.catch(() => {});
  before(async () => {
    try {
      suite.server = await open();
      suite.browser = await launch(viewport ? { viewport } : undefined);
      started();
    } catch (error) {
      failed(error);
      throw error;
    }
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
  });
  afterEach(async () => {
    const tracked = suite.tracked.splice(0);
    for (const { page } of tracked) await page.close();
    if (pageErrors) assert.deepEqual(suite.browser.pageErrors.splice(0), []);
    assert.deepEqual(
      tracked.flatMap((t) => t.consoleErrors),
      [],
    );
  });
  return suite;
}
