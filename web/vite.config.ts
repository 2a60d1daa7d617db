import { defineConfig, type HtmlTagDescriptor, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

/**
 * The page's entry module is small: it starts the start-up's calls and then
 * loads the interface's module. The page names that module (with the modules
 * it imports), so that they are fetched at once, beside the entry, instead of
 * once the entry has run. (The page's one stylesheet it links already.)
 */
function fetchInterfaceAtOnce(): Plugin {
  return {
    name: "kestrelon-fetch-interface-at-once",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, { bundle }) {
        const chunks = Object.values(bundle ?? {}).flatMap((c) => (c.type === "chunk" ? [c] : []));
        const root = chunks.find((c) => c.facadeModuleId?.endsWith("/src/shell/root.tsx"));
        if (!root) throw new Error("the interface's module is missing from the build");
        const entry = chunks.find((c) => c.isEntry)?.fileName;
        const scripts = [root.fileName, ...root.imports.filter((f) => f !== entry)];
        return scripts.map((f): HtmlTagDescriptor => ({
          tag: "link",
          attrs: { rel: "modulepreload", crossorigin: true, href: `./${f}` },
          injectTo: "head",
        }));
      },
    },
  };
}

// The built page goes to ../dist, which the native build embeds.
export default defineConfig({
  plugins: [react(), fetchInterfaceAtOnce()],
  base: "./",
  build: {
    outDir: fileURLToPath(new URL("../dist", import.meta.url)),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // Every style is in the one stylesheet the page links: a stylesheet added
    // when a page's module first loads makes the engine work out the style of
    // the whole document again, about 0.2 s with a world of thousands of
    // entries in the sidebar.
    cssCodeSplit: false,
  },
  // The world encoder runs as a module worker.
  worker: { format: "es" },
  server: { port: 1420, strictPort: true },
});
