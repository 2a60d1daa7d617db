// Processor time of a program as a whole: user + system time of a process
// and all its descendants (for a WebKitGTK program, its web and network
// processes), read from /proc.

import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

const tick = 1000 / Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());

/** The process and every descendant of it now running. */
export function processTree(pid) {
  let kids = [];
  try {
    kids = execFileSync("pgrep", ["-P", String(pid)])
      .toString()
      .trim()
      .split("\n")
      .map(Number);
  } catch {}
  return [pid, ...kids.flatMap(processTree)];
}

/** User + system milliseconds spent so far by these processes (those gone count nothing). */
export function cpuMs(pids) {
  return pids.reduce((sum, p) => {
    try {
      const f = readFileSync(`/proc/${p}/stat`, "utf8").split(") ")[1].split(" ");
      return sum + (Number(f[11]) + Number(f[12])) * tick;
    } catch {
      return sum;
    }
  }, 0);
}
