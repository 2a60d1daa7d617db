#!/usr/bin/env node
// `build_pdf` and `export_epub` as whole calls across the real bridge: from
// the page's call with its arguments to the finished book's bytes in the
// page and written to disk, in the real window, by the body road the page
// now takes and by the script-message road it took before (arguments and
// answer as JSON, bytes as arrays of numbers). Beside them, their peers on
// the same text: `groff -ms -Tpdf` and `pandoc` to EPUB 3. Also the host's
// peak resident memory during the body-road calls, beside the book's size.
//
//   node bench/export_bridge_bench.mjs [path/to/kestrelon]   (Xvfb is started when there is no display)

import { execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { runUnderXvfbWithoutDisplay } from "./display.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
runUnderXvfbWithoutDisplay(import.meta.url);
const given = resolve(process.argv[2] ?? join(root, "build", "kestrelon"));
if (!existsSync(given)) {
  console.error(`no program at ${given}; build the native host first`);
  process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), "kestrelon-export-bench-"));
const bin = join(work, "kestrelon");
copyFileSync(given, bin);
process.env.KESTRELON_BIN = bin;
const { makeHome, startApp } = await import(pathToFileURL(join(root, "native", "tests", "window", "harness.mjs")).href);

// The arguments, as the page builds them: a 300,000-word novel.
const specFile = join(work, "pdf.json");
const msFile = join(work, "novel.ms");
const epubFile = join(work, "epub.json");
execFileSync("python3", [join(here, "pdf_gen_spec.py"), specFile, "--words", "300000", "--groff", msFile]);
execFileSync("python3", [join(here, "epub_make_args.py"), epubFile]);

// The page's native adapter, loaded into the real page.
const { closeApp, pageModules } = await import(
  pathToFileURL(join(root, "native", "tests", "window", "page_modules.mjs")).href
);
const adapter = await pageModules([["host", "native.ts"]]);

const median = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
const timedPeer = (cmd, args, out) => {
  const times = [];
  for (let i = 0; i < 3; i++) {
    const t0 = performance.now();
    const r = spawnSync(cmd, args, { stdio: ["ignore", out ? "pipe" : "ignore", "ignore"], maxBuffer: 1 << 30 });
    if (r.status !== 0) return null;
    times.push(performance.now() - t0);
  }
  return median(times);
};

const dirs = makeHome();
const app = await startApp(dirs);
const pid = app.pid();
const status = (key) =>
  Number(new RegExp(`${key}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
try {
  await app.exec(`${adapter} return true;`);
  const must = async (body) => {
    const r = await app.execAsync(
      `const done = arguments[arguments.length - 1];
       const A = window.__adapter, K = window.__KESTRELON__, host = (window.__host ??= A.createNativeHost(K));
       (async () => { ${body} })().then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: String(e && e.stack || e) }));`,
    );
    if (!r.ok) throw new Error(r.v);
    return r.v;
  };
  const folder = await must(`const d = await K.invoke("plugin:path|resolve_directory", { directory: "AppData" });
    await host.fs.mkdir(d, { recursive: true }); return d;`);
  copyFileSync(specFile, join(folder, "pdf.json"));
  copyFileSync(epubFile, join(folder, "epub.json"));
  // The arguments in the page; the book's byte arguments as the page makes them (Uint8Array).
  await must(`
    window.__pdf = JSON.parse(await host.fs.readTextFile(${JSON.stringify(join(folder, "pdf.json"))}));
    const e = JSON.parse(await host.fs.readTextFile(${JSON.stringify(join(folder, "epub.json"))}));
    if (e.coverPng) e.coverPng = Uint8Array.from(e.coverPng);
    for (const r of e.resources ?? []) r.bytes = Uint8Array.from(r.bytes);
    window.__epub = e;
    return true;`);

  const rows = [];
  for (const [command, argsName, out] of [
    ["build_pdf", "__pdf", "book.pdf"],
    ["export_epub", "__epub", "book.epub"],
  ]) {
    const path = JSON.stringify(join(folder, out));
    // The peak is counted from here ("5" resets the process's peak).
    writeFileSync(`/proc/${pid}/clear_refs`, "5");
    const before = status("VmRSS");
    const body = [],
      message = [];
    for (let i = 0; i < 5; i++) {
      body.push(
        await must(`const t0 = performance.now();
        const bytes = await host.invoke(${JSON.stringify(command)}, window.${argsName});
        await host.fs.writeFile(${path}, bytes);
        return performance.now() - t0;`),
      );
    }
    const peak = status("VmHWM");
    const size = statSync(join(folder, out)).size;
    for (let i = 0; i < 3; i++) {
      message.push(
        await must(`const t0 = performance.now();
        const a = window.${argsName};
        const plain = a.coverPng ? { ...a, coverPng: Array.from(a.coverPng), resources: a.resources.map((r) => ({ ...r, bytes: Array.from(r.bytes) })) } : a;
        const bytes = Uint8Array.from(await K.invoke(${JSON.stringify(command)}, plain));
        await K.invoke("plugin:fs|write_file", { path: ${path}, data: Array.from(bytes) });
        return performance.now() - t0;`),
      );
    }
    rows.push({ command, body: median(body), message: median(message), size, before, peak });
  }

  // The peers, on the same text.
  const groff = timedPeer("groff", ["-ms", "-Tpdf", "-Kutf8", "-dpaper=a5", "-P-pa5", msFile], true);
  const epubArgs = JSON.parse(readFileSync(epubFile, "utf8"));
  const html = join(work, "book.html");
  writeFileSync(
    html,
    `<html><head><title>${epubArgs.title}</title></head><body>${epubArgs.chapters.map((c) => `<h1>${c.title}</h1>${c.xhtml}`).join("\n")}</body></html>`,
  );
  const cover = join(work, "cover.png");
  writeFileSync(cover, Buffer.from(epubArgs.coverPng ?? []));
  const pandoc = timedPeer("pandoc", [
    "-f",
    "html",
    "-t",
    "epub3",
    html,
    "-o",
    join(work, "pandoc.epub"),
    ...(epubArgs.coverPng ? ["--epub-cover-image", cover] : []),
  ]);

  console.log(
    "whole calls across the real bridge, 300,000 words (medians; call with its arguments to the bytes written to disk):",
  );
  for (const r of rows) {
    const peer = r.command === "build_pdf" ? ["groff -ms -Tpdf", groff] : ["pandoc to EPUB 3", pandoc];
    console.log(
      `  ${r.command.padEnd(12)} body road ${r.body.toFixed(0)} ms, script messages (before) ${r.message.toFixed(0)} ms (${(r.message / r.body).toFixed(1)}x);` +
        ` ${peer[0]} ${peer[1] === null ? "not run" : `${peer[1].toFixed(0)} ms (${(peer[1] / r.body).toFixed(1)}x the body road)`};` +
        ` book ${(r.size / 2 ** 20).toFixed(1)} MiB, host peak ${r.peak.toFixed(0)} MB from ${r.before.toFixed(0)} MB`,
    );
  }
} finally {
  await closeApp(app, pid, work, dirs.root);
}
