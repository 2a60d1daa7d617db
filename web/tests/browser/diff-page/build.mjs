// Builds the version-difference test page into a temporary folder and returns it.

import { buildTestPage, moduleWorkers } from "../harness.mjs";

export const buildDiffPage = () => buildTestPage(new URL(".", import.meta.url), "diff", { worker: moduleWorkers });
