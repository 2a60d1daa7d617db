// The connection-map picture that EPUB books carry, painted in Chromium on a
// test page and read back pixel by pixel.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { browserSuite, serve } from "./harness.mjs";
import { buildInsightsPage } from "./insights-page/build.mjs";
import { buildWorld, entityId } from "./world.mjs";

let dir;
let page;
const suite = browserSuite(
  async () => {
    dir = await buildInsightsPage();
    return serve(dir);
  },
  { pageErrors: false },
);

before(async () => {
  await suite.ready;
  page = await suite.browser.newPage();
  await page.goto(suite.server.url);
  await page.waitForFunction(() => window.insights !== undefined);
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const background = [255, 253, 248];
const ink = [43, 38, 32];

/** Paints the world in the page and reads the pixels named. */
function paint(world, { seed, pixels = [], rows = [] } = {}) {
  return page.evaluate(
    async ({ world, seed, pixels, rows }) => {
      const picture = await window.insights.paint(world, seed);
      if (!picture) return null;
      const { pixel, ...rest } = picture;
      return {
        ...rest,
        pixels: pixels.map(([x, y]) => pixel(x, y)),
        // Per row asked for: how many pixels between x0 and x1 are dark ink.
        rows: rows.map(([y, x0, x1]) => {
          let dark = 0;
          for (let x = x0; x < x1; x++) if (pixel(x, y).every((c) => c < 120)) dark++;
          return dark;
        }),
      };
    },
    { world, seed, pixels, rows },
  );
}

const near = (actual, expected, tolerance = 3) => actual.every((c, i) => Math.abs(c - expected[i]) <= tolerance);

describe("the connection-map picture", () => {
  it("is null for a world without entries", async () => {
    assert.equal(await paint(buildWorld({ categories: [{ name: "P", color: "#ff0000" }] })), null);
  });

  it("paints a lone entry at the centre of a 2000 × 1280 PNG in its category colour, its name below", async () => {
    const world = buildWorld({ categories: [{ name: "P", color: "#ff0000" }], entities: [{ name: "Ana Lima" }] });
    const picture = await paint(world, {
      pixels: [
        [5, 5],
        [1995, 1275],
        [1000, 640],
        [1000 + 12, 640],
        [1000 + 16, 640],
      ],
      rows: [
        [670, 900, 1100],
        [700, 900, 1100],
      ],
    });
    assert.deepEqual(picture.signature, [137, 80, 78, 71, 13, 10, 26, 10]);
    assert.equal(picture.allBytes, true);
    assert.deepEqual([picture.width, picture.height], [2000, 1280]);
    const [corner, far, centre, inside, outside] = picture.pixels;
    assert.deepEqual(corner, background);
    assert.deepEqual(far, background);
    assert.deepEqual(centre, [255, 0, 0]);
    assert.deepEqual(inside, [255, 0, 0], "radius 7, 14 pixels");
    assert.deepEqual(outside, background);
    assert.ok(picture.rows[0] > 10, `the label's middle line has ink: ${picture.rows[0]}`);
    assert.equal(picture.rows[1], 0, "and nothing below it");
  });

  it("paints an entry of a missing category in ink and grows circles with mentions", async () => {
    const many = Array.from({ length: 30 }, () => "[[Bo]]");
    const world = buildWorld({
      categories: [{ name: "P", color: "#00ff00" }],
      entities: [{ name: "Bo", category: -1 }],
      chapters: [{ title: "C", paragraphs: many }],
    });
    const picture = await paint(world, {
      pixels: [
        [1000, 640],
        [1000 + 36, 640],
        [1000 + 40, 640],
      ],
    });
    assert.deepEqual(picture.pixels[0], ink);
    assert.deepEqual(picture.pixels[1], ink, "radius 19 at 25 mentions or more");
    assert.deepEqual(picture.pixels[2], background);
  });

  it("draws relations over co-mentions between the laid-out centres", async () => {
    const world = buildWorld({
      categories: [{ name: "P", color: "#0000ff" }],
      entities: [{ name: "A", relations: [["B", "x"]] }, { name: "B" }, { name: "C" }, { name: "D" }],
      chapters: [{ title: "C", paragraphs: ["[[C]] [[D]]"] }],
    });
    const seed = 11;
    const at = Object.fromEntries(
      (await page.evaluate(({ world, seed }) => window.insights.layout(world, seed), { world, seed })).map((n) => [
        n.id,
        n,
      ]),
    );
    const middle = (a, b) => [Math.round(a.x + b.x), Math.round(a.y + b.y)];
    const picture = await paint(world, {
      seed,
      pixels: [middle(at[entityId("A")], at[entityId("B")]), middle(at[entityId("C")], at[entityId("D")])],
    });
    const [relation, coMention] = picture.pixels;
    // rgba(40, 30, 20, 0.35) and rgba(40, 30, 20, 0.14) over the background, give or take the antialiasing.
    assert.ok(near(relation, [180, 175, 168], 12), `relation ${relation}`);
    assert.ok(near(coMention, [225, 222, 216], 12), `co-mention ${coMention}`);
  });

  it("differs from one export to the next, and is null when the canvas cannot be encoded", async () => {
    const world = buildWorld({
      categories: [{ name: "P", color: "#ff0000" }],
      entities: ["A", "B", "C"].map((name) => ({ name })),
    });
    const a = await paint(world);
    const b = await paint(world);
    assert.notEqual(a.hash, b.hash);
    const withoutEncoder = await page.evaluate(async (w) => {
      const original = HTMLCanvasElement.prototype.toBlob;
      HTMLCanvasElement.prototype.toBlob = function (callback) {
        callback(null);
      };
      try {
        return await window.insights.paint(w);
      } finally {
        HTMLCanvasElement.prototype.toBlob = original;
      }
    }, world);
    assert.equal(withoutEncoder, null);
    const withoutContext = await page.evaluate(async (w) => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = () => null;
      try {
        return await window.insights.paint(w);
      } finally {
        HTMLCanvasElement.prototype.getContext = original;
      }
    }, world);
    assert.equal(withoutContext, null);
  });
});

describe("the map's layouts in the worker", () => {
  // Five entries in two categories: relations, co-mentions, an entry alone,
  // and chapters with and without mentions.
  const world = () =>
    buildWorld({
      categories: [
        { name: "P", color: "#ff0000" },
        { name: "L", color: "#00ff00" },
      ],
      entities: [
        { name: "Ana", relations: [["Bo", "irmã"]] },
        {
          name: "Bo",
          relations: [
            ["Ana", "irmão"],
            ["Cy", "mora em"],
          ],
        },
        { name: "Cy", category: 1 },
        { name: "Dé", category: 1 },
        { name: "Eva" },
      ],
      chapters: [
        { title: "Partida", paragraphs: ["[[Ana]] saiu", "com [[Dé]]"] },
        { title: "Volta", paragraphs: ["[[Cy]] e [[Dé]] e [[Bo]]"] },
        { title: "Sem ninguém", paragraphs: ["nada"] },
      ],
    });

  it("place every node exactly where the same layout on the page's thread does", async () => {
    const w = world();
    for (const seed of [3, 17]) {
      const { out, ranIn } = await page.evaluate(
        ({ w, seed, focus }) => window.insights.compareLayouts(w, seed, focus),
        { w, seed, focus: entityId("Bo") },
      );
      assert.equal(ranIn, "worker");
      for (const [mode, { here, worker }] of Object.entries(out))
        assert.deepEqual(worker, here, `${mode}, seed ${seed}`);
      assert.equal(out.world.here.length, 5);
      assert.equal(out.chapters.here.chapters.length, 3);
    }
  });

  it("give up a run when a newer one starts", async () => {
    const w = world();
    assert.deepEqual(await page.evaluate((w) => window.insights.cancelled(w), w), { first: null, second: 10 });
  });
});
