// The version panel's word difference worked out in the diff worker, in
// Chromium, against the same code on the page's thread.

import { after, beforeEach, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { browserSuite, serve } from "./harness.mjs";
import { buildDiffPage } from "./diff-page/build.mjs";

let dir;
let page;
const suite = browserSuite(async () => {
  dir = await buildDiffPage();
  return serve(dir);
});

beforeEach(async () => {
  await suite.ready;
  page = suite.track(await suite.browser.newPage());
  await page.goto(suite.server.url);
  await page.waitForFunction(() => window.diffs !== undefined);
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// Long runs of unchanged words on both sides (cut to their context),
// accents typed two ways, an emoji with a modifier, two paragraphs.
const before_ =
  "Era uma vez um reino muito antigo onde viviam pastores, ferreiros, tecelões e um velho rei que não dormia.\nNo inverno a neve cobria 👋🏽 as montanhas e os lobos desciam até as aldeias do vale, uma após a outra, sem medo.";
const after_ =
  "Era uma vez um reino muito antigo onde viviam pastores, ferreiros, tecelões e uma rainha que nunca dormia.\nNo inverno a neve cobria 👋🏽 as montanhas e os lobos desciam ate\u0301 as aldeias do vale, uma após a outra, sem medo algum.";

describe("the version difference in the worker", () => {
  it("gives exactly the segments the page's thread gives", async () => {
    const pairs = [
      [before_, after_],
      [after_, before_],
      ["o gato preto", "o gato preto"],
      ["", "tudo novo"],
    ];
    const { out, ranIn } = await page.evaluate((pairs) => window.diffs.compare(pairs), pairs);
    assert.equal(ranIn, "worker");
    for (const [i, { here, worker }] of out.entries()) assert.deepEqual(worker, here, `pair ${i}`);
    assert.ok(out[0].here.some((s) => s.added) && out[0].here.some((s) => s.removed));
    assert.ok(out[0].here[0].text.startsWith("…"));
    assert.deepEqual(out[2].here, []);
  });

  it("gives up a diff when a newer one starts, ending its worker", async () => {
    const r = await page.evaluate(
      ([a, b]) => window.diffs.superseded(a, b),
      [
        [before_, after_],
        ["o gato preto", "o gato branco"],
      ],
    );
    assert.equal(r.first, null);
    assert.deepEqual(r.second, r.expected);
    assert.deepEqual(
      r.second.map((s) => s.text),
      ["o gato ", "preto", "branco"],
    );
    assert.equal(r.workers, 2);
    assert.equal(r.firstEnded, true);
    assert.equal(r.secondEnded, false);
  });
});
