// Builds the editor test page into a temporary folder and returns it.

import react from "@vitejs/plugin-react";
import { buildTestPage } from "../harness.mjs";

export const buildEditorPage = () =>
  buildTestPage(new URL(".", import.meta.url), "editor", {
    plugins: [react()],
    build: { chunkSizeWarningLimit: 4096 },
  });
