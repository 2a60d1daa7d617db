// Builds the browser tests' page: the product's own page (its index.html,
// Vite configuration, sources and public files) with the in-memory fake host
// installed first. The build is kept under node_modules/.cache, one folder
// per state of its inputs, so the tests of one run share it and a changed
// source builds anew. NODE_ENV is one of them: Vite builds for production
// when it is unset (and then sets it so), React's development build when it
// is "development".

import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

const web = fileURLToPath(new URL("../../../", import.meta.url));
const cache = path.join(web, "node_modules", ".cache", "kestrelon-shell-page");
const productEntry = "/src/main.tsx";
const testEntry = "/tests/browser/shell-page/main.ts";

const inputs = ["index.html", "vite.config.ts", "package-lock.json", "src", "public", "tests/browser/shell-page"];

function listFiles(rel) {
  const full = path.join(web, rel);
  if (!fs.statSync(full).isDirectory()) return [rel];
  return fs
    .readdirSync(full)
    .sort()
    .flatMap((name) => listFiles(path.join(rel, name)));
}

function inputsHash() {
  const hash = crypto.createHash("sha256");
  hash.update(`NODE_ENV=${process.env.NODE_ENV || "production"}\0`);
  for (const rel of inputs.flatMap(listFiles)) {
    hash
      .update(rel)
      .update("\0")
      .update(fs.readFileSync(path.join(web, rel)))
      .update("\0");
  }
  return hash.digest("hex").slice(0, 16);
}

/** Puts the test entry in place of the product's in index.html; fails when it is not there to replace. */
const testEntryPlugin = {
  name: "kestrelon-test-entry",
  transformIndexHtml: {
    order: "pre",
    handler(html) {
      const script = `<script type="module" src="${productEntry}"></script>`;
      if (!html.includes(script)) throw new Error(`index.html has no ${script}`);
      return html.replace(script, `<script type="module" src="${testEntry}"></script>`);
    },
  },
};

/** Removes builds of earlier inputs that nothing has used for a day. */
function pruneOld(keep) {
  const dayAgo = Date.now() - 24 * 3600 * 1000;
  for (const name of fs.existsSync(cache) ? fs.readdirSync(cache) : []) {
    const dir = path.join(cache, name);
    if (name !== keep && fs.statSync(dir).mtimeMs < dayAgo) fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** The folder of the built test page, built first when its inputs changed. */
export async function shellPageDir() {
  const key = inputsHash();
  const dir = path.join(cache, key);
  if (fs.existsSync(path.join(dir, "index.html"))) {
    fs.utimesSync(dir, new Date(), new Date());
    return dir;
  }
  fs.mkdirSync(cache, { recursive: true });
  const tmp = fs.mkdtempSync(path.join(cache, `${key}.building-`));
  await build({
    configFile: path.join(web, "vite.config.ts"),
    root: web,
    logLevel: "error",
    plugins: [testEntryPlugin],
    build: { outDir: tmp, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
  });
  try {
    fs.renameSync(tmp, dir);
  } catch (error) {
    // Another test process built the same inputs first.
    fs.rmSync(tmp, { recursive: true, force: true });
    if (!fs.existsSync(path.join(dir, "index.html"))) throw error;
  }
  pruneOld(key);
  return dir;
}
