// What the page benchmarks share (the connection map's first): the benchmark worlds and the
// in-page measures, written as function bodies so that both Playwright
// (headless Chromium) and WebDriver (the real window) can run them.

import { execFileSync } from "node:child_process";
import { mkdirSync, symlinkSync } from "node:fs";
import { join } from "node:path";
import { importBundled } from "./bundled.mjs";

export const shapes = {
  1000: { chapters: 60, wordsPerChapter: 5000, entities: 1000, mentions: 5000, snapshots: 0 },
  5000: { chapters: 300, wordsPerChapter: 1000, entities: 5000, mentions: 25000, snapshots: 0 },
  // The largest world the program is made for: 3,000,000 words.
  10000: { chapters: 600, wordsPerChapter: 5000, entities: 10000, mentions: 50000, snapshots: 0 },
};

/**
 * The `web` folder of the commit `baseline` extracted under `work` (sharing
 * this tree's packages): the folder, or null (said why) when the commit
 * cannot be read.
 */
export function baselineWeb(root, work, baseline) {
  const tree = join(work, "baseline");
  mkdirSync(tree);
  try {
    const tar = execFileSync("git", ["-C", root, "archive", baseline, "web"], {
      maxBuffer: 1 << 30,
      stdio: ["ignore", "pipe", "pipe"],
    });
    execFileSync("tar", ["-x", "-C", tree], { input: tar });
  } catch (error) {
    console.log(`no baseline: commit ${baseline} cannot be read (${String(error.message).split("\n")[0]})`);
    return null;
  }
  symlinkSync(join(root, "web", "node_modules"), join(tree, "web", "node_modules"));
  return join(tree, "web");
}

/** The worlds of the given sizes (entries), two relations per entry, from the generator the other benchmarks use. */
export async function benchWorlds(work, sizes) {
  const { generateWorld, withRelations } = await importBundled("world_generate.ts", join(work, "generate"));
  return sizes.map((n) => ({
    entries: n,
    world: withRelations(generateWorld(shapes[n] ?? { ...shapes[1000], entities: n, mentions: 5 * n }), 2),
  }));
}

/**
 * A function body (its last argument is the callback) that runs `act`,
 * then answers at the first frame where `done` holds: the time until then,
 * the longest gap between two frames meanwhile and the page's performance
 * measures that began in that time.
 */
export const watchFrames = (act, done, limitMs = 600_000) => `
  const answer = arguments[arguments.length - 1];
  const done = () => { ${done} };
  const start = performance.now();
  let last = start;
  let longest = 0;
  const frame = (now) => {
    longest = Math.max(longest, now - last);
    last = now;
    const marks = () => performance.getEntriesByType("measure").filter((m) => m.startTime >= start).map((m) => [m.name, Math.round(m.startTime - start), Math.round(m.duration)]);
    if (done()) return answer({ ms: now - start, longest, marks: marks() });
    if (now - start > ${limitMs}) return answer({ ms: null, longest, marks: marks() });
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  ${act}`;

/** A function body answering the time from `act` to the end of the next frame (its work, style, layout and paint). */
export const nextFrameAfter = (act) => `
  const answer = arguments[arguments.length - 1];
  const start = performance.now();
  ${act}
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => answer(performance.now() - start);
    channel.port2.postMessage(null);
  });`;

/** Whether the map shows a finished layout with entries drawn (as SVG, or painted on the canvas). */
export const drawn = `const svg = document.querySelector(".map-canvas");
  const painted = Number(document.querySelector(".map-lines")?.dataset.nodes ?? 0);
  return !!svg && svg.getAttribute("aria-busy") !== "true" && (document.querySelectorAll(".map-nodes .map-node").length > 0 || painted > 0);`;

/** Clicks the first element of `selector` whose text is one of `texts` (the interface may be in either language). */
export const click = (selector, ...texts) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((b) => ${JSON.stringify(texts)}.includes(b.textContent.trim())).click();`;

/** The map's link in the sidebar and its mode tabs, in Portuguese and English. */
export const mapLink = [".sidebar-footer .sidebar-nav-link", "Mapa de conexões", "Connection map"];

/** A pan step: a pointer move on the drawing while a pan is held. */
export const panMove = (x, y) =>
  `document.querySelector(".map-canvas").dispatchEvent(new PointerEvent("pointermove", { bubbles: true, pointerId: 1, clientX: ${x}, clientY: ${y} }));`;

export const ms = (v) => (v === null || !Number.isFinite(v) ? "did not finish" : `${v.toFixed(0)} ms`);
export const verdict = (good) => (good ? "ok" : "OVER TARGET");

/** The mode switches every run makes, after opening the map in focus mode. */
export const switches = [
  ["world", ["Mundo", "World"]],
  ["chapters", ["Capítulos", "Chapters"]],
  ["focus", ["Foco", "Focus"]],
];

/**
 * One printed line: shown time and longest gap, judged by the targets: shown
 * within 3 s, no gap over 100 ms up to 1,000 entries and over 200 ms beyond.
 */
export function report(name, entries, label, r) {
  const gapLimit = entries <= 1000 ? 100 : 200;
  return `  ${name.padEnd(28)} ${label.padEnd(22)} shown after ${ms(r.ms).padStart(9)} (${verdict(r.ms !== null && r.ms <= 3000)}), longest frame gap ${ms(r.longest).padStart(9)} (${verdict(r.longest <= gapLimit)})`;
}

/**
 * Like `watchFrames`, and besides a trace of the page's thread meanwhile:
 * each frame's start, when its rendering (style, layout, painting of
 * layers) was over (a message posted in the frame runs after it), and
 * every stretch over 8 ms in which a message sent to itself could not run
 * (a task or the rendering kept the thread). The answer's `trace` lists
 * the gaps over `overMs` with what filled them.
 */
export const traceFrames = (act, done, overMs = 50, limitMs = 600_000) => `
  const answer = arguments[arguments.length - 1];
  const done = () => { ${done} };
  const start = performance.now();
  const events = [];
  let finished = false;
  const ping = new MessageChannel();
  let lastPing = start;
  ping.port1.onmessage = () => {
    const now = performance.now();
    if (now - lastPing > 8) events.push({ kind: "blocked", from: lastPing, to: now });
    lastPing = now;
    if (!finished) ping.port2.postMessage(null);
  };
  ping.port2.postMessage(null);
  const after = new MessageChannel();
  after.port1.onmessage = (e) => events.push({ kind: "rendered", frame: e.data, at: performance.now() });
  let last = start;
  let longest = 0;
  let n = 0;
  const frames = [{ n: -1, at: start }];
  const frame = (stamp) => {
    const now = performance.now();
    frames.push({ n, stamp, at: now });
    after.port2.postMessage(n++);
    longest = Math.max(longest, now - last);
    last = now;
    const end = (ms) => {
      finished = true;
      const rendered = new Map(events.filter((e) => e.kind === "rendered").map((e) => [e.frame, e.at]));
      const trace = [];
      for (let i = 1; i < frames.length; i++) {
        const a = frames[i - 1], b = frames[i];
        if (b.at - a.at <= ${overMs}) continue;
        const r = rendered.get(a.n);
        const blocks = events.filter((e) => e.kind === "blocked" && e.to > a.at && e.from < b.at).map((e) => [Math.round(e.from - a.at), Math.round(e.to - e.from)]);
        trace.push({ from: Math.round(a.at - start), gap: Math.round(b.at - a.at), rendering: r === undefined ? null : Math.round(r - a.at), blocks });
      }
      const marks = performance.getEntriesByType("measure").filter((m) => m.startTime >= start).map((m) => [m.name, Math.round(m.startTime - start), Math.round(m.duration)]);
      answer({ ms, longest, trace, marks, origin: performance.timeOrigin + start });
    };
    if (done()) return end(now - start);
    if (now - start > ${limitMs}) return end(null);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  ${act}`;

/** The page's performance measures of a run over 8 ms: name, start and length. */
export const measureLines = (r) =>
  (r.marks ?? [])
    .filter(([, , len]) => len > 8)
    .map(([name, at, len]) => `      measure ${name} at ${at} ms: ${len} ms`);

/** The lines of a trace: each long gap, its rendering time and the stretches the thread was kept. */
export function traceLines(r) {
  const out = r.origin ? [`      (trace starts at ${(r.origin / 1000).toFixed(3)} s of the epoch)`] : [];
  out.push(
    ...r.trace.map(
      (g) =>
        `      gap at ${g.from} ms: ${g.gap} ms, frame's rendering ${g.rendering ?? "?"} ms; thread kept ${g.blocks.map(([at, len]) => `${len}@+${at}`).join(", ") || "never"}`,
    ),
  );
  out.push(...measureLines(r));
  return out;
}

/**
 * Run in the page (`page.evaluate(watchKeyLatencies)`): from now on each key
 * pressed adds to `window.keyLatencies` its time to the end of the next frame
 * after its input: the key's work, then that frame's animation callbacks,
 * style, layout and paint, after which the posted message runs.
 */
export function watchKeyLatencies() {
  window.keyLatencies = [];
  let pressed = 0;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => window.keyLatencies.push(performance.now() - pressed);
  window.addEventListener("keydown", (e) => (pressed = e.timeStamp), true);
  document.addEventListener("input", () => requestAnimationFrame(() => channel.port2.postMessage(null)), true);
}
