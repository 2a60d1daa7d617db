// Builds the connection-map picture test page into a temporary folder and returns it.

import { buildTestPage } from "../harness.mjs";

export const buildInsightsPage = () => buildTestPage(new URL(".", import.meta.url), "insights");
