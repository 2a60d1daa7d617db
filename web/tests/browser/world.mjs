// The tests' one world builder (src/testing/world.ts), run here in Node
// through Vite's module runner, so the worlds a browser test opens are built
// as the unit tests build theirs.

import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const web = fileURLToPath(new URL("../../", import.meta.url));

// The runner sets NODE_ENV to "development" when it is unset, and a page
// built later in the same process would then be React's development build
// (whose effects run twice): the page under test must stay the product's.
const nodeEnv = process.env.NODE_ENV;
const { module } = await runnerImport(fileURLToPath(new URL("../../src/testing/world.ts", import.meta.url)), {
  configFile: false,
  root: web,
  logLevel: "error",
});
if (nodeEnv === undefined) delete process.env.NODE_ENV;
else process.env.NODE_ENV = nodeEnv;

export const { buildWorld, chapterId, docOf, entityId, paragraph, tagId, words } = module;
