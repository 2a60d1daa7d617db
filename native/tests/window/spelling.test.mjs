// Spell checking in the real window: the shell turns WebKit's checker on
// with the dictionary of the language the page names, in the region of the
// author's locale where the system has it (Debian's hunspell dictionaries),
// and says which dictionaries it could load; the names of the open world
// the page hands it go into the checker's own word list, which enchant (the
// checker WebKit asks) reads.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp, closeWindow, until, waitGone, IDENTIFIER } from "./harness.mjs";

async function withApp(locale, run) {
  const dirs = makeHome();
  dirs.env = { LANGUAGE: "", LC_ALL: "", LC_MESSAGES: "", LANG: locale };
  const app = await startApp(dirs);
  const pid = app.pid();
  await app.waitFor("return !!window.__KESTRELON__");
  // Once its start-up is done, the page hands the checker its own language,
  // which writes that dictionary's word list: waited for, so that the call
  // cannot come between the test's own and change the dictionary under them.
  const spelling = join(dirs.cacheHome, IDENTIFIER, "spelling");
  await until(
    () => existsSync(spelling) && readdirSync(spelling).some((f) => f.endsWith(".dic")),
    "the page's own dictionary",
  );
  const invoke = (command, args) =>
    app.execAsync(
      `const done = arguments[0];
       window.__KESTRELON__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then(done, (e) => done('error: ' + e));`,
    );
  try {
    await run({ invoke, spelling });
  } finally {
    closeWindow(pid);
    assert.ok(await waitGone(pid));
    await app.stopDriver();
  }
}

/** The words of the text that enchant marks with the dictionary and the word lists of the folder. */
const marked = (folder, dictionary, text) =>
  execFileSync("enchant-2", ["-l", "-d", dictionary], {
    input: text,
    env: { ...process.env, ENCHANT_CONFIG_DIR: folder },
  })
    .toString()
    .split("\n")
    .filter(Boolean);

test("the text typed is checked with the dictionary of the interface's language", async () => {
  await withApp("C.UTF-8", async ({ invoke }) => {
    assert.deepEqual(await invoke("set_spell_language", { language: "en" }), ["en_US"]);
    assert.deepEqual(await invoke("set_spell_language", { language: "pt" }), ["pt_BR"]);
    assert.match(
      await invoke("set_spell_language", { language: "fr" }),
      /^error: invalid args `language` for command `set_spell_language`: no dictionary for fr/,
    );
  });
});

test("in the region of the author's locale where the system has its dictionary, else the language's default", async () => {
  await withApp("en_GB.UTF-8", async ({ invoke }) => {
    assert.deepEqual(await invoke("set_spell_language", { language: "en" }), ["en_GB"]);
    assert.deepEqual(await invoke("set_spell_language", { language: "pt" }), ["pt_BR"]);
  });
  await withApp("pt_PT.UTF-8", async ({ invoke }) => {
    assert.deepEqual(await invoke("set_spell_language", { language: "pt" }), ["pt_PT"]);
  });
  // No dictionary of Indian English here.
  await withApp("en_IN.UTF-8", async ({ invoke }) => {
    assert.deepEqual(await invoke("set_spell_language", { language: "en" }), ["en_US"]);
  });
});

test("the names the page gives are not marked, in the dictionary in use and in the one chosen next", async () => {
  await withApp("en_GB.UTF-8", async ({ invoke, spelling }) => {
    assert.deepEqual(await invoke("set_spell_language", { language: "en" }), ["en_GB"]);
    const text = "Kael sailed from Emberhold harbour in colour, not color";
    assert.deepEqual(marked(spelling, "en_GB", text), ["Kael", "Emberhold", "color"]);
    assert.equal(await invoke("set_spell_words", { words: ["Kael", "Emberhold"] }), null);
    assert.deepEqual(marked(spelling, "en_GB", text), ["color"]);
    assert.deepEqual(await invoke("set_spell_language", { language: "pt" }), ["pt_BR"]);
    assert.equal(readFileSync(join(spelling, "pt_BR.dic"), "utf8"), "Kael\nEmberhold\n");
    // Another world's names replace them.
    assert.equal(await invoke("set_spell_words", { words: ["Ilha"] }), null);
    assert.deepEqual(marked(spelling, "pt_BR", "Kael Ilha"), ["Kael"]);
    assert.match(await invoke("set_spell_words", { words: ["dois nomes"] }), /^error: invalid args `words`/);
  });
});
