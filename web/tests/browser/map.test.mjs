// The connection map on the built page with the fake host: a small world is
// opened at start-up and the map is reached from the sidebar. The layouts
// start from random positions, so the tests read what is drawn and where,
// never fixed coordinates. They run in a worker: after each change the tests
// wait until the drawing is no longer busy.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { defaultCategories, shellSession } from "./insights-world.mjs";
import { buildWorld } from "./world.mjs";

const session = shellSession();
let page;

/**
 * Ana and Bo are siblings (labelled on both sides), Bo lives in Cy (one
 * side only); Dé shares a chapter with Ana and one with Cy; Eva is alone.
 */
const saga = () =>
  buildWorld({
    categories: defaultCategories,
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
      { name: "Dé", category: 2 },
      { name: "Eva" },
    ],
    chapters: [
      { title: "Partida", paragraphs: ["[[Ana]] saiu", "com [[Dé]]"] },
      { title: "Volta", paragraphs: ["[[Cy]] e [[Dé]]"] },
      { title: "Sem ninguém", paragraphs: ["nada"] },
    ],
  });

async function openMap(world, locale = "pt") {
  page = await session.open(world, { locale });
  // The canvas layer's picture as one image: its tiles put together at their places.
  await page.evaluate(() => {
    window.mapPicture = (layer) => {
      const tiles = [...layer.querySelectorAll("canvas")].map((c) => ({
        c,
        x: parseFloat(c.style.left),
        y: parseFloat(c.style.top),
      }));
      const whole = document.createElement("canvas");
      whole.width = Math.max(1, ...tiles.map((t) => t.x + t.c.width));
      whole.height = Math.max(1, ...tiles.map((t) => t.y + t.c.height));
      const g = whole.getContext("2d", { willReadFrequently: true });
      for (const t of tiles) g.drawImage(t.c, t.x, t.y);
      return { width: whole.width, height: whole.height, data: g.getImageData(0, 0, whole.width, whole.height).data };
    };
  });
  await page
    .locator(".sidebar-footer .sidebar-nav-link", { hasText: /^\s*(Mapa de conexões|Connection map)$/ })
    .click();
  await page.locator(".map-page").waitFor();
  await settled();
}

/** Waits until the layout of what was last asked for is drawn. */
const settled = () => page.locator('.map-canvas[aria-busy="false"]').waitFor();

const canvas = () => page.locator(".map-canvas");
const nodeNames = () =>
  page.locator(".map-nodes g.map-node").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
const mode = async (name) => {
  await page.locator(".map-mode", { hasText: name }).click();
  await settled();
};
const chip = async (name) => {
  await page.locator(".map-chip", { hasText: name }).click();
  await settled();
};
const diagnostics = () =>
  page
    .locator(".map-diagnostic dl > div")
    .evaluateAll((rows) =>
      rows.map((r) => `${r.querySelector("dt").textContent}=${r.querySelector("dd").textContent}`),
    );
const scale = () => page.locator(".map-canvas > g").getAttribute("transform");

/** Where a node's group sits in map units. */
const nodeAt = (label) =>
  page.locator(`g.map-node[aria-label="${label}"]`).evaluate((g) => {
    const m = /translate\(([-\d.e]+) ([-\d.e]+)\)/.exec(g.getAttribute("transform"));
    return { x: Number(m[1]), y: Number(m[2]) };
  });

describe("the connection map", () => {
  it("opens in focus mode on the first entry, with its neighbours, labels and card", async () => {
    await openMap(saga());
    assert.equal(await page.locator(".map-title h1").textContent(), "Mapa de conexões");
    assert.equal(await page.locator(".map-counts").textContent(), "5 entidades · 2 relações tipadas · 2 menções");
    assert.deepEqual(await page.locator(".map-mode").allTextContents(), ["Foco", "Mundo", "Capítulos"]);
    assert.equal(await page.locator(".map-mode.active").getAttribute("aria-selected"), "true");
    assert.equal(await page.locator(".map-modes").getAttribute("aria-label"), "Mapa de conexões");
    assert.deepEqual(await nodeNames(), ["Ana, 1 menção", "Bo, 0 menções"]);
    assert.equal(await canvas().getAttribute("aria-label"), "Teia com 2 entidades");
    assert.equal(await canvas().getAttribute("role"), "group");
    assert.equal(await page.locator(".map-selected").count(), 1);
    assert.equal(await page.locator('g.map-node[aria-label="Ana, 1 menção"] .map-selected').getAttribute("r"), "47");
    assert.equal(await page.locator(".map-relations line").count(), 1);
    assert.equal(await page.locator(".map-mentions line").count(), 0);

    // Each side's label sits nearer the entry that declared it.
    const ana = await nodeAt("Ana, 1 menção");
    const bo = await nodeAt("Bo, 0 menções");
    const labels = await page
      .locator(".map-relation-label")
      .evaluateAll((els) => els.map((e) => [e.textContent, Number(e.getAttribute("x")), Number(e.getAttribute("y"))]));
    const near = (l, f) =>
      Math.abs(l[1] - (ana.x + (bo.x - ana.x) * f)) < 1e-6 && Math.abs(l[2] - (ana.y + (bo.y - ana.y) * f)) < 1e-6;
    assert.deepEqual(
      labels.map((l) => l[0]),
      ["irmã", "irmão"],
    );
    assert.ok(near(labels[0], 0.28) && near(labels[1], 0.72), JSON.stringify({ labels, ana, bo }));
    const names = await page
      .locator(".map-node-label")
      .evaluateAll((els) => els.map((e) => [e.textContent, e.style.fontSize, Number(e.getAttribute("y"))]));
    assert.deepEqual(names, [
      ["Ana", "12px", ana.y + 4],
      ["Bo", "9px", bo.y + 3],
    ]);

    assert.equal(await page.locator(".map-card-name").textContent(), "Ana");
    assert.equal(await page.locator(".map-card-meta").textContent(), "Personagem · 1 menção");
    assert.equal(await page.locator(".map-diagnostic").count(), 0);
    assert.equal(await page.locator(".map-empty").count(), 0);
    assert.deepEqual(await page.locator(".map-controls .map-control-label").allTextContents(), [
      "Profundidade",
      "Categorias · 3 de 3",
    ]);
    assert.equal(await page.locator(".map-chip.wide").textContent(), "Menções · 2");
    assert.deepEqual(
      await page
        .locator(".map-cat")
        .evaluateAll((els) =>
          els.map((e) => [
            e.textContent,
            e.title,
            e.getAttribute("aria-pressed"),
            e.style.getPropertyValue("--cat-color"),
          ]),
        ),
      [
        ["Personagem", "Personagem", "true", "rgb(200, 80, 60)"],
        ["Lugar", "Lugar", "true", "rgb(60, 150, 90)"],
        ["Objeto", "Objeto", "true", "rgb(180, 150, 40)"],
      ],
    );
  });

  it("goes deeper, adds the co-mention layer, moves the focus and opens the entry", async () => {
    await openMap(saga());
    await page.locator(".map-control .map-chip", { hasText: /^2$/ }).click();
    await settled();
    assert.deepEqual(await nodeNames(), ["Ana, 1 menção", "Bo, 0 menções", "Cy, 1 menção"]);
    assert.equal(await page.locator(".map-chip.active").textContent(), "2");
    // A relation labelled on one side only carries one label.
    assert.deepEqual(await page.locator(".map-relation-label").allTextContents(), ["irmã", "irmão", "mora em"]);
    await chip("Menções · 2");
    assert.equal(await page.locator(".map-chip.wide").getAttribute("aria-pressed"), "true");
    assert.deepEqual(await nodeNames(), ["Ana, 1 menção", "Bo, 0 menções", "Cy, 1 menção", "Dé, 2 menções"]);
    assert.equal(await page.locator(".map-mentions line").count(), 2);

    await page.locator('g.map-node[aria-label="Cy, 1 menção"]').click();
    await settled();
    assert.equal(await page.locator(".map-card-name").textContent(), "Cy");
    assert.equal(await page.locator(".map-card-meta").textContent(), "Lugar · 1 menção");
    assert.equal(await page.locator('g.map-node[aria-label="Cy, 1 menção"] .map-selected').count(), 1);
    await page.locator(".map-card button").click();
    assert.equal(await page.locator(".entity-page .entity-name-input").inputValue(), "Cy");
    assert.equal(await page.locator(".map-page").count(), 0);
  });

  it("shows the whole world with its diagnostics, which no filter changes", async () => {
    await openMap(saga());
    await mode("Mundo");
    assert.equal(await page.locator(".map-card").count(), 0);
    assert.equal(await page.locator(".map-node-label").count(), 0, "world mode draws no names");
    assert.equal(await page.locator(".map-diagnostic h2").textContent(), "Diagnóstico");
    assert.deepEqual(await diagnostics(), ["Pontas soltas=2", "Aglomerados=1", "Pontes=1"]);
    assert.equal(await page.locator(".map-loose").count(), 2);
    assert.deepEqual(await page.locator(".map-controls .map-control-label").allTextContents(), ["Categorias · 3 de 3"]);

    await chip("Menções · 2");
    assert.deepEqual(await diagnostics(), ["Pontas soltas=1", "Aglomerados=1", "Pontes=0"]);
    assert.equal(await page.locator(".map-loose").count(), 1);
    assert.equal(await page.locator(".map-mentions line").count(), 2);

    await page.locator(".map-cat", { hasText: "Personagem" }).click();
    await settled();
    assert.equal(await page.locator(".map-cat.off").getAttribute("aria-pressed"), "false");
    assert.deepEqual(await nodeNames(), ["Cy, 1 menção", "Dé, 2 menções"]);
    assert.equal(await canvas().getAttribute("aria-label"), "Teia com 2 entidades");
    assert.equal(await page.locator(".map-counts").textContent(), "5 entidades · 2 relações tipadas · 2 menções");
    assert.equal(await page.locator(".map-chip.wide").textContent(), "Menções · 2");
    assert.equal(await page.locator(".map-control-label").textContent(), "Categorias · 2 de 3");
    assert.deepEqual(await diagnostics(), ["Pontas soltas=1", "Aglomerados=1", "Pontes=0"]);

    // Selecting an entry in world mode moves to focus mode around it.
    await page.locator('g.map-node[aria-label="Dé, 2 menções"]').focus();
    await page.keyboard.press(" ");
    await settled();
    assert.equal(await page.locator(".map-mode.active").textContent(), "Foco");
    assert.equal(await page.locator(".map-card-name").textContent(), "Dé");
    assert.deepEqual(await nodeNames(), ["Cy, 1 menção", "Dé, 2 menções"], "the layer and the filter stay");
    // The keyboard stays on the entry chosen, in the new layout too.
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? null);
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Dé, 2 menções");
    await page.locator('g.map-node[aria-label="Cy, 1 menção"]').focus();
    await page.keyboard.press("Enter");
    await settled();
    assert.equal(await page.locator(".map-card-name").textContent(), "Cy");
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Cy, 1 menção");
    assert.equal(await focused(), "Cy, 1 menção");
  });

  it("ties entries to the chapters that mention them in chapters mode", async () => {
    await openMap(saga());
    await mode("Capítulos");
    const pills = () => page.locator("rect.map-chapter title").allTextContents();
    assert.deepEqual(await pills(), [
      "Partida — 2 entidades citadas",
      "Volta — 2 entidades citadas",
      "Sem ninguém — 0 entidades citadas",
    ]);
    assert.deepEqual(await page.locator(".map-chapter-label").allTextContents(), ["Partida", "Volta", "Sem ninguém"]);
    assert.deepEqual(await page.locator("circle.map-node title").allTextContents(), [
      "Ana, 1 menção",
      "Bo, 0 menções",
      "Cy, 1 menção",
      "Dé, 2 menções",
      "Eva, 0 menções",
    ]);
    assert.deepEqual(await page.locator(".map-node-label.outside").allTextContents(), ["Ana", "Bo", "Cy", "Dé", "Eva"]);
    assert.equal(await page.locator(".map-mentions line").count(), 4);
    assert.equal(await canvas().getAttribute("aria-label"), "Teia com 5 entidades");
    assert.equal(await page.locator(".map-chip.wide").count(), 0);
    assert.equal(await page.locator(".map-diagnostic").count(), 0);

    await page.locator(".map-cat", { hasText: "Objeto" }).click();
    await settled();
    assert.deepEqual(await pills(), [
      "Partida — 1 entidade citada",
      "Volta — 1 entidade citada",
      "Sem ninguém — 0 entidades citadas",
    ]);
    assert.equal(await page.locator("circle.map-node").count(), 4);
    assert.equal(await page.locator(".map-mentions line").count(), 2);

    // Bo, mentioned in no chapter, may be pushed off the visible part of the drawing: the click goes to the disc itself.
    await page.locator("circle.map-node", { has: page.locator("title", { hasText: "Bo," }) }).dispatchEvent("click");
    assert.equal(await page.locator(".map-mode.active").textContent(), "Capítulos");
    await mode("Foco");
    assert.equal(await page.locator(".map-card-name").textContent(), "Bo");
  });

  it("zooms by steps of 0.2 held between 0.4 and 2.5", async () => {
    await openMap(saga(), "en");
    const plus = page.getByRole("button", { name: "Zoom in" });
    const minus = page.getByRole("button", { name: "Zoom out" });
    assert.equal(await plus.textContent(), "+");
    assert.equal(await minus.textContent(), "\u2212");
    const seen = [];
    for (let i = 0; i < 9; i++) {
      await plus.click();
      seen.push(/scale\(([\d.]+)\)/.exec(await scale())[1]);
    }
    assert.deepEqual(seen, ["1.2", "1.4", "1.6", "1.8", "2", "2.2", "2.4", "2.5", "2.5"]);
    seen.length = 0;
    for (let i = 0; i < 12; i++) {
      await minus.click();
      seen.push(/scale\(([\d.]+)\)/.exec(await scale())[1]);
    }
    assert.deepEqual(seen, ["2.3", "2.1", "1.9", "1.7", "1.5", "1.3", "1.1", "0.9", "0.7", "0.5", "0.4", "0.4"]);
  });

  it("pans, drags a pill that stays, and drops dragged places on a press of the current tab", async () => {
    await openMap(saga());
    await mode("Capítulos");
    const pill = page.locator(".map-canvas rect.map-chapter").first();
    const before = { x: Number(await pill.getAttribute("x")), y: Number(await pill.getAttribute("y")) };
    const box = await pill.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 25, box.y + box.height / 2 + 10, { steps: 5 });
    await page.mouse.move(box.x + box.width / 2 + 50, box.y + box.height / 2 + 30, { steps: 5 });
    await page.mouse.up();
    // One screen pixel is one map unit at zoom 1, give or take the pointer's positions, which reach the page as
    // single-precision numbers (a fractional point near 500 px is kept to about 3e-5).
    assert.ok(Math.abs(Number(await pill.getAttribute("x")) - (before.x + 50)) < 1e-3);
    assert.ok(Math.abs(Number(await pill.getAttribute("y")) - (before.y + 30)) < 1e-3);

    await mode("Capítulos");
    assert.deepEqual(
      { x: Number(await pill.getAttribute("x")), y: Number(await pill.getAttribute("y")) },
      before,
      "no new layout, dragged place dropped",
    );

    const body = await page.locator(".map-body").boundingBox();
    await page.mouse.move(body.x + 8, body.y + 8);
    await page.mouse.down();
    await page.mouse.move(body.x + 48, body.y + 28, { steps: 4 });
    await page.mouse.up();
    assert.equal(await scale(), "translate(40 20) scale(1)");
  });

  it("keeps an entry dragged with the mouse where it was let go, and selects one pressed without moving away", async () => {
    await openMap(saga());
    await mode("Mundo");
    const eva = 'g.map-node[aria-label="Eva, 0 menções"]';
    const press = async (label, path) => {
      const box = await page.locator(label).boundingBox();
      const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (const [dx, dy] of path) await page.mouse.move(x + dx, y + dy, { steps: 3 });
      await page.mouse.up();
    };
    const before = await nodeAt("Eva, 0 menções");
    // Out by 30 and back to 3 px from the press: a drag, not a click.
    await press(eva, [
      [30, 0],
      [3, 0],
    ]);
    assert.equal(await page.locator(".map-mode.active").textContent(), "Mundo");
    assert.equal(await page.locator(".map-card").count(), 0);
    // The drag adds its moves one at a time, from pointer positions that reach the page as single-precision numbers.
    const after = await nodeAt("Eva, 0 menções");
    assert.ok(
      Math.abs(after.x - (before.x + 3)) < 1e-3 && Math.abs(after.y - before.y) < 1e-3,
      `no jump back: ${JSON.stringify({ before, after })}`,
    );

    // Within 4 px all along: a click, which selects the entry.
    await press(eva, [[3, 2]]);
    await settled();
    assert.equal(await page.locator(".map-mode.active").textContent(), "Foco");
    assert.equal(await page.locator(".map-card-name").textContent(), "Eva");
    assert.deepEqual(await nodeNames(), ["Eva, 0 menções"]);
  });

  it("draws many lines on a canvas that a pan only moves, and a dragged entry's lines as it moves", async () => {
    // 40 entries in one chapter: 780 co-mention pairs, past what the drawing keeps as SVG lines.
    const names = Array.from({ length: 40 }, (_, i) => `N${i}`);
    const world = buildWorld({
      categories: defaultCategories,
      entities: names.map((name) => ({ name })),
      chapters: [{ title: "Todos", paragraphs: [names.map((n) => `[[${n}]]`).join(" ")] }],
    });
    await openMap(world);
    await mode("Mundo");
    await chip("Menções · 780");
    const lines = page.locator(".map-lines");
    assert.equal(await lines.getAttribute("data-lines"), "780");
    assert.equal(await page.locator(".map-canvas .map-mentions line").count(), 0);
    const inked = () =>
      lines.evaluate((c) => {
        const { data } = window.mapPicture(c);
        let n = 0;
        for (let i = 3; i < data.length; i += 4) if (data[i] > 0) n++;
        return n;
      });
    const painted = await inked();
    assert.ok(painted > 1000, `the canvas has its lines: ${painted} pixels`);

    const transform = () => lines.evaluate((c) => c.style.transform);
    const before = await transform();
    const body = await page.locator(".map-body").boundingBox();
    await page.mouse.move(body.x + 8, body.y + 8);
    await page.mouse.down();
    await page.mouse.move(body.x + 48, body.y + 28, { steps: 4 });
    await page.mouse.up();
    assert.equal(await scale(), "translate(40 20) scale(1)");
    const translate = (t) => /translate\(([-\d.e]+)px, ([-\d.e]+)px\)/.exec(t).slice(1).map(Number);
    const [x0, y0] = translate(before);
    const [x1, y1] = translate(await transform());
    // The drawing's fitted scale turns the 40 × 20 map units into screen pixels alike on both axes.
    assert.ok(x1 > x0 && y1 > y0 && Math.abs((x1 - x0) / (y1 - y0) - 2) < 1e-6, `${before} → ${await transform()}`);
    assert.equal(await inked(), painted, "a pan paints nothing again");

    // While an entry is dragged its 39 lines are SVG lines that follow it.
    const node = page.locator('g.map-node[aria-label="N0, 1 menção"]');
    const box = await node.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 30, box.y + box.height / 2 + 10, { steps: 3 });
    await page.mouse.up();
    const at = await nodeAt("N0, 1 menção");
    const ends = await page
      .locator(".map-canvas .map-mentions line")
      .evaluateAll((ls) =>
        ls.map((l) => [
          Number(l.getAttribute("x1")),
          Number(l.getAttribute("y1")),
          Number(l.getAttribute("x2")),
          Number(l.getAttribute("y2")),
        ]),
      );
    assert.equal(ends.length, 39);
    assert.ok(ends.every(([ax, ay, bx, by]) => (ax === at.x && ay === at.y) || (bx === at.x && by === at.y)));
    assert.equal(await page.locator(".map-mode.active").textContent(), "Mundo", "a drag is no click");

    // Chapters mode has 40 links, drawn as SVG: the canvas layer shows nothing but keeps its tiles' canvases, and
    // back in world mode the new layout's lines are painted on them.
    const tilesBefore = await lines.evaluate((c) => {
      for (const tile of c.querySelectorAll("canvas")) tile.dataset.kept = "yes";
      return c.querySelectorAll("canvas").length;
    });
    assert.ok(tilesBefore > 0);
    await mode("Capítulos");
    assert.equal(await page.locator(".map-canvas .map-mentions line").count(), 40);
    assert.equal(
      await lines.evaluate((c) => [getComputedStyle(c).visibility, c.querySelectorAll("canvas").length].join()),
      "hidden,0",
    );
    await mode("Mundo");
    // A canvas is made only when none is left over.
    const [now, kept] = await lines.evaluate((c) => [
      c.querySelectorAll("canvas").length,
      c.querySelectorAll("canvas[data-kept]").length,
    ]);
    assert.equal(
      kept,
      Math.min(tilesBefore, now),
      `${tilesBefore} tiles kept, ${now} shown, ${kept} of them kept ones`,
    );
    assert.equal(await lines.getAttribute("data-lines"), "780");
    assert.ok((await inked()) > 1000, "the new lines are painted");
  });

  it("puts a layout of many entries on screen over a few frames, busy until all are drawn", async () => {
    // 700 entries: more than one frame's share, so the last ones come a frame later.
    const world = buildWorld({
      categories: defaultCategories,
      entities: Array.from({ length: 700 }, (_, i) => ({ name: `E${i}`, category: i % 3 })),
    });
    await openMap(world, "en");
    await mode("World");
    assert.equal(await page.locator(".map-nodes g.map-node").count(), 700);
    assert.equal(await canvas().getAttribute("aria-label"), "Web with 700 entries");
  });

  it("past 1,500 entries keeps the stand-ins of the entries in view only, a frame's share at a time", async () => {
    const names = Array.from({ length: 1600 }, (_, i) => `E${i}`);
    // Each tied to two others far from it in the list: a tangle of which hundreds lie in the fitted view.
    const world = buildWorld({
      categories: defaultCategories,
      entities: names.map((name, i) => ({
        name,
        relations: [
          [names[(i * 7 + 1) % names.length], "r"],
          [names[(i * 13 + 5) % names.length], "s"],
        ],
      })),
    });
    await openMap(world, "en");
    // The stand-ins counted at every frame from the switch until the map is no longer busy.
    const seen = await page.evaluate(
      () =>
        new Promise((done) => {
          const seen = [];
          let busy = false;
          const frame = () => {
            seen.push(document.querySelectorAll(".map-nodes g.map-node").length);
            const now = document.querySelector(".map-canvas").getAttribute("aria-busy") === "true";
            if (busy && !now) done(seen);
            else requestAnimationFrame(frame);
            busy ||= now;
          };
          [...document.querySelectorAll(".map-mode")].find((b) => b.textContent === "World").click();
          requestAnimationFrame(frame);
        }),
    );
    // Its entries are painted on the canvas: their stand-ins, bare circles, come 600 a frame at most.
    const steps = seen.slice(1).map((n, i) => n - seen[i]);
    assert.ok(Math.max(...steps) <= 600, `stand-ins added per frame: ${steps.filter((d) => d !== 0).join(" ")}`);
    await settled();
    // Every stand-in is in view; zoomed in, fewer are, and zoomed out again all of them come back.
    const inView = () =>
      page.evaluate(() => {
        const box = document.querySelector(".map-canvas").getBoundingClientRect();
        const all = [...document.querySelectorAll(".map-nodes g.map-node")].map((g) => g.getBoundingClientRect());
        return {
          all: all.length,
          out: all.filter((r) => r.right < box.left || r.left > box.right || r.bottom < box.top || r.top > box.bottom)
            .length,
        };
      });
    const fitted = await inView();
    assert.ok(fitted.all > 0 && fitted.out === 0, JSON.stringify(fitted));
    for (let i = 0; i < 6; i++) await chip("+");
    const zoomed = await inView();
    assert.ok(zoomed.all < fitted.all && zoomed.out === 0, JSON.stringify({ fitted, zoomed }));
    for (let i = 0; i < 6; i++) await chip("\u2212");
    assert.deepEqual(await inView(), fitted);
  });

  it("paints many entries on the canvas, where they are still pressed, dragged, clicked and reached by keyboard", async () => {
    // 700 entries in a ring of relations, all mentioned in one chapter (whose pill lies amid them, in view): past what
    // the drawing keeps as SVG entries.
    const names = Array.from({ length: 700 }, (_, i) => `E${i}`);
    const world = buildWorld({
      categories: defaultCategories,
      entities: names.map((name, i) => ({ name, relations: [[names[(i + 1) % names.length], "r"]] })),
      chapters: [{ title: "Parte", paragraphs: [names.map((n) => `[[${n}]]`).join(" ")] }],
    });
    await openMap(world);
    await mode("Mundo");
    const lines = page.locator(".map-lines");
    assert.equal(await lines.getAttribute("data-nodes"), "700");
    assert.equal(await page.locator(".map-nodes g.map-node").count(), 700);
    assert.equal(await page.locator(".map-nodes g.map-node circle:not(.map-hit)").count(), 0, "no disc is SVG");

    // The drawing's fitted view: where map point (0, 0) lands on the screen and the screen pixels per map unit.
    const drawing = await canvas().boundingBox();
    const fit = Math.min(drawing.width / 1000, drawing.height / 640);
    const origin = { x: drawing.x + (drawing.width - 1000 * fit) / 2, y: drawing.y + (drawing.height - 640 * fit) / 2 };

    // An entry in view on top at its centre, and still on top once dragged 30 × 12 map units (the layout is not
    // seeded, so the test looks for one): no later entry, painted over it, covers either point.
    const last = await page.evaluate(
      ({ fit, origin }) => {
        const standIns = [...document.querySelectorAll(".map-nodes g.map-node")].map((g) => {
          const [x, y] = /translate\(([-\d.e]+) ([-\d.e]+)\)/.exec(g.getAttribute("transform")).slice(1).map(Number);
          return {
            x,
            y,
            r: Number(g.querySelector("circle.map-hit").getAttribute("r")),
            label: g.getAttribute("aria-label"),
          };
        });
        // On the drawing, and under nothing laid over it (the diagnostics' panel).
        const inView = (x, y) =>
          document.elementFromPoint(origin.x + x * fit, origin.y + y * fit)?.closest(".map-canvas") != null;
        const coveredAfter = (i, x, y) =>
          standIns.some((d, j) => j > i && (d.x - x) ** 2 + (d.y - y) ** 2 <= d.r * d.r);
        const i = standIns.findLastIndex(
          ({ x, y }, i) =>
            inView(x, y) && inView(x + 30, y + 12) && !coveredAfter(i, x, y) && !coveredAfter(i, x + 30, y + 12),
        );
        return standIns[i]?.label ?? null;
      },
      { fit, origin },
    );
    assert.ok(last, "an entry is in view");

    // The canvas pixel under that entry's centre is its category's colour.
    const pixelAt = (point) =>
      lines.evaluate((c, { x, y }) => {
        const [x0, y0, resolution] = c.dataset.painted.split(" ").map(Number);
        const { width, height, data } = window.mapPicture(c);
        const [px, py] = [Math.round((x - x0) * resolution), Math.round((y - y0) * resolution)];
        if (px < 0 || py < 0 || px >= width || py >= height) return [0, 0, 0, 0];
        return [...data.slice(4 * (py * width + px), 4 * (py * width + px) + 4)];
      }, point);
    assert.deepEqual((await pixelAt(await nodeAt(last))).slice(0, 3), [200, 80, 60]);

    // A press on it that moves away drags it, as SVG while it moves.
    const centre = async (label) => {
      const at = await nodeAt(label);
      return [origin.x + at.x * fit, origin.y + at.y * fit];
    };
    const before = await nodeAt(last);
    let [x, y] = await centre(last);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 30, y + 12, { steps: 3 });
    await page.locator(`g.map-node[aria-label="${last}"] circle:not(.map-hit)`).waitFor();
    await page.mouse.up();
    assert.equal(await page.locator(".map-mode.active").textContent(), "Mundo", "a drag is no click");
    const after = await nodeAt(last);
    // Pointer positions reach the page as single-precision numbers: a fractional point near 500 px is kept to about 3e-5.
    assert.ok(
      Math.abs(after.x - before.x - 30) < 1e-3 && Math.abs(after.y - before.y - 12) < 1e-3,
      `${JSON.stringify(before)} → ${JSON.stringify(after)}`,
    );

    // A press and release in place is a click: the entry is selected and focus mode opens around it.
    [x, y] = await centre(last);
    await page.mouse.click(x, y);
    await settled();
    assert.equal(await page.locator(".map-mode.active").textContent(), "Foco");
    assert.equal(await page.locator(".map-card-name").textContent(), last.split(",")[0]);

    // By keyboard: the stand-in takes the focus, draws its outline, and Space selects it.
    await mode("Mundo");
    const stand = page.locator('g.map-node[aria-label="E5, 1 menção"]');
    await stand.focus();
    assert.equal(await stand.locator("circle.map-hit").evaluate((c) => getComputedStyle(c).stroke !== "none"), true);
    await page.keyboard.press(" ");
    await settled();
    assert.equal(await page.locator(".map-card-name").textContent(), "E5");

    // Chapters mode: discs and pills on the canvas, their tooltips under the pointer, a pill dragged and left there.
    await mode("Capítulos");
    assert.equal(await lines.getAttribute("data-nodes"), "701");
    assert.equal(await page.locator(".map-canvas rect.map-chapter").count(), 0);
    // A point inside a pill, in view with room to drag it: the middle of nine canvas pixels of the pills' fill (no
    // disc is painted there), taken back to the map.
    const inside = await lines.evaluate(
      (c, { fit, origin, left, top, right, bottom }) => {
        const [x0, y0, resolution] = c.dataset.painted.split(" ").map(Number);
        const fill = getComputedStyle(document.querySelector('.map-probes [data-probe="pill"]'))
          .fill.match(/\d+/g)
          .map(Number);
        const picture = window.mapPicture(c);
        const data = picture.data;
        const isFill = (px, py) => {
          const i = 4 * (py * picture.width + px);
          return data[i] === fill[0] && data[i + 1] === fill[1] && data[i + 2] === fill[2] && data[i + 3] === 255;
        };
        for (let py = 1; py < picture.height - 1; py++) {
          for (let px = 1; px < picture.width - 1; px++) {
            const x = x0 + (px + 0.5) / resolution;
            const y = y0 + (py + 0.5) / resolution;
            const [sx, sy] = [origin.x + x * fit, origin.y + y * fit];
            if (sx < left || sy < top || sx + 20 * fit > right || sy + 10 * fit > bottom) continue;
            if (
              !document.elementFromPoint(sx, sy)?.closest(".map-canvas") ||
              !document.elementFromPoint(sx + 20, sy + 10)?.closest(".map-canvas")
            )
              continue;
            if ([-1, 0, 1].every((i) => [-1, 0, 1].every((j) => isFill(px + i, py + j)))) return { x, y };
          }
        }
        return null;
      },
      {
        fit,
        origin,
        left: drawing.x,
        top: drawing.y,
        right: drawing.x + drawing.width,
        bottom: drawing.y + drawing.height,
      },
    );
    assert.ok(inside, "a pill is painted in view");
    const [sx, sy] = [origin.x + inside.x * fit, origin.y + inside.y * fit];
    await page.mouse.move(sx, sy);
    const text = await page.locator(".map-canvas > title").textContent();
    assert.equal(text, "Parte — 700 entidades citadas");

    // Dragged 20 × 10 map units, the pill is SVG from then on, where it was let go; the canvas leaves it out.
    await page.mouse.down();
    await page.mouse.move(sx + 20, sy + 10, { steps: 3 });
    const pill = page.locator(".map-canvas rect.map-chapter");
    await pill.waitFor();
    await page.mouse.up();
    assert.equal(await page.locator(".map-mode.active").textContent(), "Capítulos");
    assert.equal(await pill.locator("title").textContent(), text);
    const [px, py, pw, ph] = await pill.evaluate((r) =>
      ["x", "y", "width", "height"].map((a) => Number(r.getAttribute(a))),
    );
    const [tx, ty] = [inside.x + 20, inside.y + 10];
    assert.ok(
      px <= tx && tx <= px + pw && py <= ty && ty <= py + ph,
      `the pill (${px}, ${py}, ${pw} × ${ph}) holds the point dragged to (${tx}, ${ty})`,
    );
    assert.deepEqual(await pixelAt(inside), [0, 0, 0, 0], "the canvas no longer paints the pill");
  });

  it("invites the first threads while nothing is connected, in every mode", async () => {
    const world = buildWorld({
      categories: defaultCategories,
      entities: [{ name: "Ana" }, { name: "Bo", category: 1 }],
      chapters: [{ title: "Um", paragraphs: ["[[Ana]]"] }],
    });
    await openMap(world, "en");
    for (const m of ["Focus", "World", "Chapters"]) {
      await mode(m);
      assert.equal(await page.locator(".map-empty-title").textContent(), "Your web starts here", m);
      assert.equal(
        await page.locator(".map-empty p").textContent(),
        "Every entry starts on its own. Write a chapter mentioning two of them, or declare a relationship on an entry — the threads appear by themselves.",
      );
      assert.equal(await page.locator(".map-diagnostic").count(), 0, m);
    }
    assert.equal(await canvas().getAttribute("aria-label"), "Web with 2 entries");
    await mode("World");
    assert.equal(await page.locator(".map-loose").count(), 2);
    assert.equal(await page.locator(".map-counts").textContent(), "2 entries · 0 typed relationships · 0 mentions");
  });

  it("keeps the invitation clear of the focus entry's card, in narrower windows too", async () => {
    const world = buildWorld({
      categories: defaultCategories,
      entities: [{ name: "Ana" }, { name: "Bo", category: 1 }],
    });
    await openMap(world, "en");
    for (const width of [1280, 1000, 640]) {
      await page.setViewportSize({ width, height: 800 });
      const [empty, card] = await Promise.all([".map-empty", ".map-card"].map((s) => page.locator(s).boundingBox()));
      const apart =
        empty.x >= card.x + card.width ||
        card.x >= empty.x + empty.width ||
        empty.y >= card.y + card.height ||
        card.y >= empty.y + empty.height;
      assert.ok(apart, `${width} px: the invitation at ${JSON.stringify(empty)}, the card at ${JSON.stringify(card)}`);
    }
  });

  it("draws nothing for a world without entries and says so in its counts", async () => {
    const world = buildWorld({ categories: defaultCategories });
    await openMap(world, "en");
    assert.equal(await page.locator(".map-counts").textContent(), "0 entries · 0 typed relationships · 0 mentions");
    assert.equal(await page.locator("g.map-node").count(), 0);
    assert.equal(await page.locator(".map-card").count(), 0);
    assert.equal(await canvas().getAttribute("aria-label"), "Web with 0 entries");
    await mode("World");
    assert.equal(await page.locator(".map-diagnostic").count(), 0);
    assert.equal(await page.locator(".map-empty").count(), 1);
  });
});
