// Builds the search-worker test page into a temporary folder and returns it.

import { buildTestPage, moduleWorkers } from "../harness.mjs";

export const buildSearchPage = () => buildTestPage(new URL(".", import.meta.url), "search", { worker: moduleWorkers });
