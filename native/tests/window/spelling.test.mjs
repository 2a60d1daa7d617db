// Spell checking in the real window: the shell turns WebKit's checker on
// with the dictionary of the language the page names, and says which
// dictionaries it could load (Debian's hunspell ones).
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp, closeWindow, waitGone } from "./harness.mjs";

test("the text typed is checked with the dictionary of the interface's language", async () => {
  const dirs = makeHome();
  const app = await startApp(dirs);
  const pid = app.pid();
  await app.waitFor("return !!window.__KESTRELON__");
  const spell = (language) =>
    app.execAsync(
      `const done = arguments[0];
       window.__KESTRELON__.invoke('set_spell_language', { language: ${JSON.stringify(language)} }).then(done, (e) => done('error: ' + e));`,
    );
  assert.deepEqual(await spell("en"), ["en_US"]);
  assert.deepEqual(await spell("pt"), ["pt_BR"]);
  assert.match(await spell("fr"), /^error: invalid args `language` for command `set_spell_language`: no dictionary for fr/);

  closeWindow(pid);
  assert.ok(await waitGone(pid));
  await app.stopDriver();
});
