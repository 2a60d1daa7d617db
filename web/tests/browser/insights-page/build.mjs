// Builds the connection-map picture test page into a temporary folder and returns it.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

export async function buildInsightsPage() {
  const outDir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelon-insights-page-"));
  await build({
    configFile: false,
    root: fileURLToPath(new URL(".", import.meta.url)),
    base: "./",
    logLevel: "error",
    build: { outDir, emptyOutDir: true, target: "es2022" },
  });
  return outDir;
}
