// Builds the publish test page into a temporary folder and returns it.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

export async function buildPublishPage() {
  const outDir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrelon-publish-page-"));
  await build({
    configFile: false,
    root: fileURLToPath(new URL(".", import.meta.url)),
    base: "./",
    logLevel: "error",
    build: { outDir, emptyOutDir: true, target: "es2022", assetsInlineLimit: 0, chunkSizeWarningLimit: 4096 },
  });
  return outDir;
}
