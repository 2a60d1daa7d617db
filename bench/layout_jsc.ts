// Runs in JavaScriptCore's own shell (jsc), the engine that runs the page:
// one map simulation, the page's or d3-force's, from a file of its input.
// Prints a line of JSON: the simulation's wall time and a digest of its end
// positions. Driven by layout_jsc.mjs.

import { simulate, type Simulation } from "../web/src/insights/map/layout/forces";
import { d3Positions } from "../web/src/testing/d3Layout";

declare const readFile: (path: string) => string;
declare const preciseTime: () => number;
declare const print: (line: string) => void;

// d3-force's simulation sets a timer as it is made, stopped at once: the shell has no interval timers.
const timers = globalThis as unknown as { setInterval?: () => number; clearInterval?: () => void };
timers.setInterval ??= () => 0;
timers.clearInterval ??= () => {};

const [file, which] = (globalThis as unknown as { arguments: string[] }).arguments;
const input = JSON.parse(readFile(file));
const sim: Simulation = {
  ...input,
  xy: Float64Array.from(input.xy),
  r: Float64Array.from(input.r),
  ends: Int32Array.from(input.ends),
  kinds: Uint8Array.from(input.kinds),
};

/** FNV-1a over the positions' bytes: the same digest for the same positions to the last bit. */
function digest(xy: Float64Array): string {
  const words = new Uint32Array(xy.buffer, xy.byteOffset, xy.length * 2);
  let h = 0x811c9dc5;
  for (const w of words) h = Math.imul(h ^ w, 0x01000193) >>> 0;
  return h.toString(16);
}

const start = preciseTime();
const xy = which === "d3-force" ? d3Positions(sim) : which === "ours" ? simulate(sim) : new Float64Array(0);
const ms = (preciseTime() - start) * 1000;
print(JSON.stringify({ ms, digest: digest(xy) }));
