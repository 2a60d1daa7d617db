#!/usr/bin/env node
// Exporting a book from the publish page of the real window, to the bytes on
// disk, beside its peer on the same text: a PDF beside `groff -ms -Tpdf`, an
// EPUB beside `pandoc -t epub3` (given the same chapters, cover, fonts and
// stylesheet, taken from the EPUB the program wrote). A world of 300,000
// words is opened in the program, the publish page shown, and its Export
// button pressed; the file dialog is answered with real keys, and the time
// runs from the key that closes the dialog until the page says the book is
// written (every step the page takes: the book built, sent to the host,
// typeset or packed, its bytes back in the page and written to disk).
// Program and peer run in turns, pair by pair; each pair's ratio is printed
// with the median and the spread, processor time (user + system of the
// whole process tree) beside wall time, and the load average.
//
//   node bench/publish_window_bench.mjs [path/to/kestrelon]
//   BENCH_PAIRS (default 5), BENCH_FORMATS (default pdf,epub)
// Xvfb is started when there is no display.

import { execFileSync, spawnSync } from "node:child_process";
import {
  closeSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { importBundled } from "./bundled.mjs";
import { runUnderXvfbWithoutDisplay } from "./display.mjs";
import { passFirstScreens, programCopy } from "./window_program.mjs";
import { shapes } from "./map_common.mjs";
import { cpuMs, processTree } from "./process_time.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
runUnderXvfbWithoutDisplay(import.meta.url);

const pairs = Number(process.env.BENCH_PAIRS ?? 5);
const formats = (process.env.BENCH_FORMATS ?? "pdf,epub").split(",");
const work = mkdtempSync(join(tmpdir(), "kestrelon-publish-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
const { makeHome, startApp, closeWindow, waitGone, waitWindow, dialogWindow, keys, type, withExtension } =
  await programCopy(root, work);

// The world, and the PdfSpec the page builds from it, by the page's own code in Node.
const books = await importBundled("publish_books.ts", join(work, "generate"));
const world = books.withRelations(books.generateWorld(shapes[1000]), 2);

// Processor time of this process's waited-for children (the peers), in ms.
const tick = 1000 / Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());
const childrenCpu = () => {
  const f = readFileSync("/proc/self/stat", "utf8").split(") ")[1].split(" ");
  return (Number(f[13]) + Number(f[14])) * tick;
};
function peer(cmd, args, out) {
  const fd = openSync(out, "w");
  const before = childrenCpu();
  const t0 = performance.now();
  const r = spawnSync(cmd, args, { stdio: ["ignore", fd, "pipe"], maxBuffer: 1 << 26 });
  const wall = performance.now() - t0;
  closeSync(fd);
  if (r.status !== 0) throw new Error(`${cmd} failed: ${String(r.stderr).slice(-400)}`);
  return { wall, cpu: childrenCpu() - before };
}
// groff's PDF device (gropdf) comes with Debian's groff, not with the groff-base that may be there alone.
const have = (cmd) => spawnSync("sh", ["-c", `command -v ${cmd === "groff" ? "gropdf" : cmd}`]).status === 0;

// The peers' inputs.
function groffPeer() {
  const spec = join(work, "pdf.json");
  const ms = join(work, "book.ms");
  writeFileSync(spec, JSON.stringify(books.pdfArguments({ ...world, publish: { format: "pdf" } })));
  execFileSync("python3", [
    "-c",
    "import json,sys; sys.path.insert(0, sys.argv[1]); from pdf_gen_spec import write_groff; write_groff(json.load(open(sys.argv[2]))['spec'], sys.argv[3])",
    here,
    spec,
    ms,
  ]);
  return () => peer("groff", ["-ms", "-Tpdf", "-Kutf8", ms], join(work, "groff.pdf"));
}
// Pandoc's inputs from the program's own EPUB: its content documents' bodies
// in reading order, its cover picture, fonts and stylesheets.
function pandocPeer(epub) {
  const dir = join(work, "epub-parts");
  rmSync(dir, { recursive: true, force: true });
  execFileSync("unzip", ["-q", "-o", epub, "-d", dir]);
  const container = readFileSync(join(dir, "META-INF", "container.xml"), "utf8");
  const opfPath = join(dir, /full-path="([^"]+)"/.exec(container)[1]);
  const opf = readFileSync(opfPath, "utf8");
  const items = new Map([...opf.matchAll(/<item\b[^>]*>/g)].map(([tag]) => [/id="([^"]+)"/.exec(tag)[1], tag]));
  const href = (tag) => join(dirname(opfPath), decodeURIComponent(/href="([^"]+)"/.exec(tag)[1]));
  const spine = [...opf.matchAll(/<itemref\b[^>]*idref="([^"]+)"/g)].map(([, id]) => href(items.get(id)));
  const bodies = spine.map((file) => /<body[^>]*>([\s\S]*)<\/body>/.exec(readFileSync(file, "utf8"))?.[1] ?? "");
  const html = join(work, "book.html");
  writeFileSync(html, `<html><head><title>${world.name}</title></head><body>\n${bodies.join("\n")}\n</body></html>\n`);
  const tags = [...items.values()];
  const cover = tags.find((t) => /properties="[^"]*cover-image/.test(t));
  const fonts = tags
    .filter((t) => /media-type="(font\/|application\/font|application\/vnd\.ms-opentype)/.test(t))
    .map(href);
  const css = tags.filter((t) => /media-type="text\/css"/.test(t)).map(href);
  const args = [
    "-f",
    "html",
    "-t",
    "epub3",
    html,
    "-o",
    join(work, "pandoc.epub"),
    "--toc",
    "--metadata",
    `title=${world.name}`,
    ...(cover ? [`--epub-cover-image=${href(cover)}`] : []),
    ...css.map((c) => `--css=${c}`),
    ...fonts.map((f) => `--epub-embed-font=${f}`),
  ];
  console.log(
    `  pandoc's inputs: ${spine.length} documents, ${(statSync(html).size / 2 ** 20).toFixed(1)} MiB of HTML, cover ${cover ? "yes" : "no"}, ${fonts.length} fonts, ${css.length} stylesheets`,
  );
  return () => peer("pandoc", args, "/dev/null");
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const spread = (list, f = (v) => v.toFixed(1)) => `${f(Math.min(...list))}–${f(Math.max(...list))}`;

// The page's end of an export: the Export button busy, then free again. A
// busy button stays focusable, so it says so with aria-disabled.
const watchExport = `window.__exportEnd = new Promise((resolve) => {
  let busy = false;
  const look = () => {
    const b = document.querySelector(".publish-export-button");
    if (b && b.getAttribute("aria-disabled") === "true") busy = true;
    else if (busy) { observer.disconnect(); resolve(Date.now()); }
  };
  const observer = new MutationObserver(look);
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
}); return null;`;

// The page's marks of an export's steps (epoch milliseconds), taken and cleared.
const stepMarks = `const names = ["chosen", "built", "answered", "written"].map((n) => "kestrelon:export-" + n);
  const at = {};
  for (const n of names) { const m = performance.getEntriesByName(n, "mark").at(-1); if (m) at[n.slice(17)] = performance.timeOrigin + m.startTime; performance.clearMarks(n); }
  return Object.keys(at).length === names.length ? at : null;`;
const stepsOf = (at, t0, end) =>
  [
    ["dialog closed", t0, at.chosen],
    ["book built", at.chosen, at.built],
    ["host's answer", at.built, at.answered],
    ["written", at.answered, at.written],
    ["page told", at.written, end],
  ]
    .map(([n, a, b]) => `${n} ${(b - a).toFixed(0)} ms`)
    .join(", ");

async function bench(format) {
  const command = format === "pdf" ? "build_pdf" : "export_epub";
  const peerName = format === "pdf" ? "groff -ms -Tpdf" : "pandoc -t epub3";
  const peerCmd = format === "pdf" ? "groff" : "pandoc";
  const publish = format === "pdf" ? { format: "pdf" } : { format: "epub", epub: { embedFonts: true } };
  const dirs = makeHome();
  const file = join(dirs.home, "Mundo.kestrel");
  writeFileSync(
    file,
    JSON.stringify({ schemaVersion: 1, appVersion: "1.9.0", kestrel: { ...world, publish } }, null, 2),
  );
  const app = await startApp(dirs, { args: [file] });
  const pid = app.pid();
  const rows = [];
  let runPeer = format === "pdf" && have(peerCmd) ? groffPeer() : null;
  if (!have(peerCmd))
    console.log(`  ${peerCmd} is not installed (scripts/setup.sh --bench installs it): the program alone`);
  try {
    await passFirstScreens(app);
    await app.waitFor(`return !!document.querySelector(".sidebar-footer .sidebar-nav-link")`, 120_000);
    const win = await waitWindow(pid);
    await app.exec(`document.querySelector(".top-bar .top-bar-search").click(); return null`);
    await app.waitFor(`return !!document.querySelector(".publish-export-button:not([aria-disabled='true'])")`, 120_000);
    for (let i = 0; i < pairs; i++) {
      const out = join(dirs.home, `livro-${i + 1}.${format}`);
      await app.exec(watchExport);
      await app.exec(`document.querySelector(".publish-export-button").click(); return null`);
      const dialog = await dialogWindow(pid, win.id);
      keys(dialog, "ctrl+a");
      type(dialog, out);
      const ended = app.execAsync(`window.__exportEnd.then(arguments[arguments.length - 1])`);
      const pids = processTree(pid);
      const cpu0 = cpuMs(pids);
      const t0 = Date.now();
      keys(dialog, "Return");
      const end = await ended;
      const p = { wall: end - t0, cpu: cpuMs(pids) - cpu0, size: existsSync(out) ? statSync(out).size : 0 };
      const marks = await app.exec(stepMarks);
      // The page's own steps: from the dialog's answer to the page saying the book is written.
      p.page = marks ? end - marks.chosen : null;
      const head = readFileSync(out).subarray(0, 4).toString("latin1");
      if (!head.startsWith(format === "pdf" ? "%PDF" : "PK"))
        throw new Error(`the file written is no ${format}: ${head}`);
      if (!runPeer && format === "epub" && have(peerCmd)) runPeer = pandocPeer(out);
      const q = runPeer ? runPeer() : null;
      const load = loadavg()[0];
      rows.push({ p, q, load });
      console.log(
        `  pair ${i + 1}: program ${p.wall.toFixed(0)} ms (processor ${p.cpu.toFixed(0)} ms), ${(p.size / 2 ** 20).toFixed(2)} MiB; ` +
          (p.page === null ? "" : `from the dialog's answer ${p.page.toFixed(0)} ms; `) +
          (q
            ? `${peerName} ${q.wall.toFixed(0)} ms (processor ${q.cpu.toFixed(0)} ms): ${(q.wall / p.wall).toFixed(1)}x` +
              (p.page === null ? "; " : ` (${(q.wall / p.page).toFixed(1)}x the page's steps); `)
            : "") +
          `load ${load.toFixed(1)}`,
      );
      if (marks) console.log(`    steps: ${stepsOf(marks, t0, end)}`);
    }
  } finally {
    closeWindow(pid);
    await waitGone(pid, 10_000).catch(() => undefined);
    await app.stopDriver();
  }
  const ratios = rows.filter((r) => r.q).map((r) => r.q.wall / r.p.wall);
  const pageRatios = rows.filter((r) => r.q && r.p.page !== null).map((r) => r.q.wall / r.p.page);
  const cpuRatios = rows.filter((r) => r.q).map((r) => r.q.cpu / r.p.cpu);
  console.log(
    `${command} from the publish page to the file on disk, ${pairs} pairs: program median ${median(rows.map((r) => r.p.wall)).toFixed(0)} ms ` +
      `(processor ${median(rows.map((r) => r.p.cpu)).toFixed(0)} ms)` +
      (ratios.length
        ? `, ${peerName} ${median(rows.map((r) => r.q.wall)).toFixed(0)} ms (processor ${median(rows.map((r) => r.q.cpu)).toFixed(0)} ms): ` +
          `peer/program median ${median(ratios).toFixed(1)}x (${spread(ratios)}x; goal ${format === "pdf" ? 10 : 20}x), processor ${median(cpuRatios).toFixed(1)}x` +
          (pageRatios.length
            ? `; from the dialog's answer median ${median(rows.map((r) => r.p.page)).toFixed(0)} ms, ${median(pageRatios).toFixed(1)}x (${spread(pageRatios)}x)`
            : "")
        : "") +
      `, load average ${spread(rows.map((r) => r.load))}`,
  );
}

console.log(
  `publish page in the real window, ${withExtension ? "with" : "without"} its web extension, 300,000 words, 1,000 entries:`,
);
for (const format of formats) {
  console.log(`${format}:`);
  await bench(format);
}
