import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

// The time limits stop a hung case; they measure nothing. A DOM case that
// takes a tenth of a second on an idle machine takes ten on a shared one with
// every core busy, so the limits are far above any case's own time (speed is
// measured in bench/, never here).
export default defineConfig({
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // Each test file's worker must answer within a minute that Vitest fixes;
    // half the cores start fewer at once on a machine that is already busy.
    // The longest file (the book exports) sets the run's length either way.
    maxWorkers: Math.max(1, Math.ceil(availableParallelism() / 2)),
  },
});
