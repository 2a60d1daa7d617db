// The built page as the native host embeds it (dist/): it carries no fake
// host, and opened without the host's bridge it says so and starts nothing.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { browserSuite, distDir, serve } from "./harness.mjs";

function distFiles(dir = distDir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((d) => {
    const full = path.join(dir, d.name);
    return d.isDirectory() ? distFiles(full) : [full];
  });
}

describe("the built page", () => {
  const suite = browserSuite(() => serve(distDir), { pageErrors: false });

  it("holds no fake host", () => {
    const scripts = distFiles().filter((f) => /\.(js|html)$/.test(f));
    assert.ok(
      scripts.some((f) => f.endsWith(".js")),
      "the page is built",
    );
    // The fake's preset hook, its global and the missing-file text it makes up.
    const marks = ["__KESTRELON_FAKE__", "__kestrelonFake", "No such file or directory (os error 2)"];
    for (const file of scripts) {
      const text = fs.readFileSync(file, "utf8");
      for (const mark of marks) assert.ok(!text.includes(mark), `${path.relative(distDir, file)} holds ${mark}`);
    }
  });

  it("has a small entry module, and names every module it loads so that they are fetched beside it", () => {
    const html = fs.readFileSync(path.join(distDir, "index.html"), "utf8");
    const entry = /<script type="module"[^>]* src="\.\/([^"]+)"/.exec(html)?.[1];
    assert.ok(entry, "the page names its entry module");
    const fetchedAtOnce = [...html.matchAll(/<link rel="modulepreload"[^>]* href="\.\/([^"]+)"/g)].map((m) => m[1]);
    const code = fs.readFileSync(path.join(distDir, entry), "utf8");
    const loaded = [...new Set([...code.matchAll(/import\(`\.\/([^`]+)`\)/g)].map((m) => `assets/${m[1]}`))];
    assert.ok(loaded.length >= 2, `the entry loads the interface and the start-up's file sequence: ${loaded}`);
    for (const module of loaded)
      assert.ok(fetchedAtOnce.includes(module), `${module} is fetched only once the entry has run`);
    // The start-up's first calls wait for the entry to be read: the world
    // store and the snapshots' deflate (pako's messages) are not in it.
    assert.ok(!code.includes("need dictionary"), "the entry holds pako");
    assert.ok(!code.includes("restoreKestrel"), "the entry holds the world store");
  });

  it("links every style from the page itself, so that no module adds a stylesheet later", () => {
    const html = fs.readFileSync(path.join(distDir, "index.html"), "utf8");
    const linked = [...html.matchAll(/<link rel="stylesheet"[^>]* href="\.\/([^"]+)"/g)].map((m) => m[1]);
    const styles = distFiles()
      .filter((f) => f.endsWith(".css"))
      .map((f) => path.relative(distDir, f));
    assert.ok(styles.length > 0, "the page has styles");
    assert.deepEqual(
      styles.filter((f) => !linked.includes(f)),
      [],
      "styles loaded only with a module",
    );
  });

  it("shows that the host is missing instead of starting without it", async () => {
    const page = await suite.browser.newPage();
    const consoleErrors = [];
    page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
    await page.goto(suite.server.url);
    const box = page.getByRole("alert");
    await box.waitFor();
    assert.match(await box.textContent(), /A ponte com o programa nativo não está presente/);
    assert.equal(await page.locator(".app-shell, .welcome-screen, .consent-screen").count(), 0);
    assert.ok(
      consoleErrors.some((e) => e.includes("HostMissingError")),
      consoleErrors.join("\n"),
    );
    assert.deepEqual(await page.evaluate(() => Object.keys(localStorage)), []);
    await page.close();
    assert.deepEqual(suite.browser.pageErrors.splice(0), []);
  });
});
