// Start-up of the real window under Xvfb: time from exec to the first
// answered bridge call, and the resident memory of the host and web processes
// once the page has loaded.
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/window_startup.mjs [runs]
import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";

// The harness reads the program's path when it loads.
process.env.KESTRELON_BIN ??= new URL("../build/kestrelon", import.meta.url).pathname;
const { makeHome, startApp, closeWindow, waitGone } = await import("../native/tests/window/harness.mjs");
const runs = Number(process.argv[2] ?? 5);
const ticks = Number(execFileSync("getconf", ["CLK_TCK"]).toString());
const btime = Number(/^btime (\d+)/m.exec(readFileSync("/proc/stat", "utf8"))[1]);

function startEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (btime + Number(fields[19]) / ticks) * 1000;
}
function rssKb(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
}
function children(pid) {
  try {
    return execFileSync("pgrep", ["-P", String(pid)]).toString().trim().split("\n").map(Number);
  } catch {
    return [];
  }
}
function comm(pid) {
  return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
}

const firsts = [];
for (let i = 0; i < runs; i++) {
  const app = await startApp(makeHome());
  const pid = app.pid();
  try {
    const answerEpoch = await app.waitFor(`
      const m = performance.getEntriesByName('kestrelon:first-host-answer')[0];
      return m ? performance.timeOrigin + m.startTime : 0;`);
    firsts.push(answerEpoch - startEpochMs(pid));
    if (i === runs - 1) {
      await sleep(1000);
      const mem = { host: rssKb(pid) };
      for (const c of children(pid)) mem[comm(c)] = rssKb(c);
      console.log("resident memory after load (MB):");
      for (const [name, kb] of Object.entries(mem)) console.log(`  ${name.padEnd(20)} ${(kb / 1024).toFixed(1)}`);
    }
    closeWindow(pid);
    await waitGone(pid);
  } finally {
    // Ends WebKitWebDriver, and the program should a failed step have left it running.
    await app.stopDriver();
  }
}
firsts.sort((a, b) => a - b);
console.log(`exec to first answered bridge call over ${runs} runs (ms, ±10 ms): ` +
  `median ${firsts[Math.floor(runs / 2)].toFixed(0)}, min ${firsts[0].toFixed(0)}, max ${firsts[runs - 1].toFixed(0)}`);
