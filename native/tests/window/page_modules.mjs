// Page modules for real-window tests and benchmarks: the page's own code
// (its native adapter, say), bundled into one script that sets
// window.__adapter, for a WebDriver session to run in the program's page.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { closeWindow, waitGone } from "./harness.mjs";

export const root = process.env.KESTRELON_SOURCE ?? join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");

/** The exports of these modules of web/src (paths such as ["host", "native.ts"]) as one script. */
export async function pageModules(modules) {
  const web = join(root, "web");
  const out = mkdtempSync(join(tmpdir(), "kestrelon-page-modules-"));
  const entry = join(out, "entry.ts");
  writeFileSync(entry, modules.map((p) => `export * from ${JSON.stringify(join(web, "src", ...p))};\n`).join(""));
  const { build } = await import(pathToFileURL(createRequire(join(web, "package.json")).resolve("vite")).href);
  try {
    await build({
      configFile: false,
      root: web,
      logLevel: "warn",
      define: { "process.env.NODE_ENV": '"production"' },
      build: {
        lib: { entry, formats: ["iife"], name: "__adapter", fileName: () => "modules.js" },
        outDir: out,
        emptyOutDir: false,
        minify: false,
      },
    });
    return `${readFileSync(join(out, "modules.js"), "utf8")}; window.__adapter = __adapter;`;
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

/** Closes the program's window, ends the driver and removes the folders. */
export async function closeApp(app, pid, ...folders) {
  try {
    closeWindow(pid);
  } catch {}
  if (pid) await waitGone(pid, 10000);
  await app.stopDriver();
  // The web process may still be writing its caches as it ends.
  for (const folder of folders) {
    try {
      rmSync(folder, { recursive: true, force: true, maxRetries: 10 });
    } catch {}
  }
}
