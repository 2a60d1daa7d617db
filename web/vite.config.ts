import { defineConfig, type HtmlTagDescriptor, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

/**
 * The page's entry module is small: it starts the start-up's calls and then
 * loads the interface's module. The page names that module (with the modules
 * it imports) and its styles, so that they are fetched at once, beside the
 * entry, instead of once the entry has run.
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
        const styles = [...(root.viteMetadata?.importedCss ?? [])];
        return [
          ...scripts.map((f): HtmlTagDescriptor => ({ tag: "link", attrs: { rel: "modulepreload", crossorigin: true, href: `./${f}` }, injectTo: "head" })),
          ...styles.map((f): HtmlTagDescriptor => ({ tag: "link", attrs: { rel: "stylesheet", crossorigin: true, href: `./${f}` }, injectTo: "head" })),
        ];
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
  },
  // The world encoder runs as a module worker.
  worker: { format: "es" },
  server: { port: 1420, strictPort: true },
});
