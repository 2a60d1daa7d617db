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
    assert.ok(scripts.some((f) => f.endsWith(".js")), "the page is built");
    // The fake's preset hook, its global and the missing-file text it makes up.
    const marks = ["__KESTRELON_FAKE__", "__kestrelonFake", "No such file or directory (os error 2)"];
    for (const file of scripts) {
      const text = fs.readFileSync(file, "utf8");
      for (const mark of marks) assert.ok(!text.includes(mark), `${path.relative(distDir, file)} holds ${mark}`);
    }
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
    assert.ok(consoleErrors.some((e) => e.includes("HostMissingError")), consoleErrors.join("\n"));
    assert.deepEqual(await page.evaluate(() => Object.keys(localStorage)), []);
    await page.close();
    assert.deepEqual(suite.browser.pageErrors.splice(0), []);
  });
});
