// The real-window benchmarks need a display: without one, the script runs
// itself again under Xvfb and ends with that run's exit status.

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

/** Returns at once when there is a display; otherwise never returns. */
export function runUnderXvfbWithoutDisplay(scriptUrl) {
  if (process.env.DISPLAY) return;
  const args = [
    "-a",
    "-s",
    "-screen 0 1280x800x24",
    process.execPath,
    fileURLToPath(scriptUrl),
    ...process.argv.slice(2),
  ];
  const r = spawnSync("xvfb-run", args, { stdio: "inherit" });
  process.exit(r.status ?? 1);
}
