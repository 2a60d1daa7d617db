// Builds the publish test page into a temporary folder and returns it.

import { buildTestPage } from "../harness.mjs";

export const buildPublishPage = () =>
  buildTestPage(new URL(".", import.meta.url), "publish", {
    build: { assetsInlineLimit: 0, chunkSizeWarningLimit: 4096 },
  });
