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
  },
});
