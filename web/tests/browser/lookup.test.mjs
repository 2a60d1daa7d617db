// The search page, the version history panel and the share-card dialog on
// the built page with the fake host.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { counters, openEntity, sagaSuite, saved, snapshot } from "./writing-world.mjs";
import { docOf } from "./world.mjs";
import { handled } from "./harness.mjs";

const suite = sagaSuite();
let page;

async function start(options, change) {
  let world;
  ({ world, page } = await suite.start(options, change));
  return world;
}

const fake = (fn, arg) => page.evaluate(fn, arg);
// The search runs in a worker: the results on show are busy until the
// answer to the field's query has come.
const answered = () => page.locator('.search-results[aria-busy="false"]').waitFor();
const byName = (world, name) => world.entities.find((e) => e.name === name);

describe("search", () => {
  const blocks = () =>
    page
      .locator(".search-block")
      .evaluateAll((els) =>
        els.map((el) => [
          el.querySelector(".form-label").textContent,
          el.querySelector(".search-block-count").textContent,
          el.querySelector(".placeholder-note")?.textContent ?? null,
        ]),
      );

  it("opens with the field focused and finds titles, passages and tags with their matches lit", async () => {
    await start();
    await page.keyboard.press("Control+k");
    const field = page.locator(".search-input");
    await field.waitFor();
    assert.equal(await field.evaluate((el) => el === document.activeElement), true);
    assert.equal(
      await page.locator(".search-panel .placeholder-note").innerText(),
      "Digite algo para buscar no kestrel.",
    );
    await page.keyboard.type("   ");
    assert.equal(await page.locator(".search-results").count(), 0);
    await page.keyboard.type("ana  ");
    await answered();
    assert.deepEqual(await blocks(), [
      ["Títulos", "1 resultado", null],
      ["Conteúdo", "3 trechos", null],
      ["Tags", "0 resultados", 'nenhuma tag corresponde a "ana"'],
    ]);
    const title = page.locator(".search-result-row");
    assert.equal(await title.locator(".search-result-title").innerText(), "Ana · Personagem");
    assert.equal(await title.locator("mark").innerText(), "Ana");
    assert.equal(await title.locator(".category-dot").evaluate((el) => el.style.background), "rgb(200, 80, 40)");
    const passages = await page
      .locator(".search-content-row")
      .evaluateAll((els) =>
        els.map((el) => [
          el.querySelector(".backlink-source").textContent,
          el.querySelector(".search-snippet").textContent,
          [...el.querySelectorAll("mark")].map((m) => m.textContent),
        ]),
      );
    // Mentions read as their labels, else their entry's name. The passages
    // that hold the word come first, the shorter first; a near one ("jan"
    // one letter off) after them.
    assert.deepEqual(passages, [
      ["Chegada", '"Um   Ana  chega"', ["Ana"]],
      ["Partida", '"Ana  partiu de  Lisboa  com  a moça .  O dragão dormia."', ["Ana"]],
      ["Ana", '"A viajante do norte"', ["an"]],
    ]);

    await field.fill("mag");
    await answered();
    // Approximate matches come after the exact one; tag chips take no focus.
    const chips = await page
      .locator(".search-block .sidebar-tags .tag-chip")
      .evaluateAll((els) => els.map((el) => [el.textContent, el.querySelector("mark")?.textContent, el.tabIndex]));
    assert.deepEqual(chips[0], ["Magia", "Mag", -1]);
    assert.ok(chips.every(([, , tab]) => tab === -1));
    // A word is found wherever it stands in a text, not only near its start.
    await field.fill("dragão");
    await answered();
    assert.deepEqual(await blocks(), [
      ["Títulos", "0 resultados", 'nenhum título corresponde a "dragão"'],
      ["Conteúdo", "1 trecho", null],
      ["Tags", "0 resultados", 'nenhuma tag corresponde a "dragão"'],
    ]);
    assert.deepEqual(await page.locator(".search-snippet mark").allTextContents(), ["dragão"]);
  });

  it("compares text in one form, whatever its case and however its accents were typed", async () => {
    const decomposed = "Cafe\u0301 Lume";
    await start(undefined, (w) => {
      const deep = "Era noite. ".repeat(40) + "Ela guardou o frasco no cafe\u0301 do porto.";
      return {
        ...w,
        entities: [...w.entities, { ...w.entities[2], id: "e-cafe", name: decomposed, summary: "" }],
        chapters: [...w.chapters, { ...w.chapters[1], id: "c-deep", title: "Porto", order: 3, content: docOf([deep]) }],
        tags: [...w.tags, { id: "t-cafe", name: "cafe\u0301" }],
      };
    });
    await page.keyboard.press("Control+k");
    await page.locator(".search-input").fill("CAFÉ");
    await answered();
    assert.deepEqual(await page.locator(".search-result-title mark").allTextContents(), ["Café"]);
    // The passage is cut around the word, deep in the chapter.
    const passage = page.locator(".search-content-row", { hasText: "Porto" }).locator(".search-snippet");
    assert.match(await passage.textContent(), /^"….* no café do porto\."$/);
    assert.deepEqual(await passage.locator("mark").allTextContents(), ["café"]);
    assert.deepEqual(await page.locator(".search-block .tag-chip mark").allTextContents(), ["café"]);

    // The `[[` menu and the tag chooser of a chapter compare the same way.
    await page.locator(".chapter-row-title", { hasText: "Porto" }).click();
    const editor = page.locator(".chapter-editor .ProseMirror");
    await editor.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" [[CAFÉ");
    await page
      .locator(".mention-popup .mention-item.highlighted .mention-item-name", { hasText: decomposed })
      .waitFor();
    await page.keyboard.press("Escape");
    await page.locator(".tag-input-row input").fill("CAFÉ");
    assert.deepEqual(await page.locator(".tag-suggestion-item").allTextContents(), ["cafe\u0301"]);
  });

  it("narrows titles and passages by category, never the chapters nor the tags", async () => {
    await start(undefined, (w) => ({ ...w, tags: [...w.tags, { id: "t-lis", name: "lisboeta" }] }));
    await page.keyboard.press("Control+k");
    await page.locator(".search-input").fill("lis");
    await answered();
    const titles = () => page.locator(".search-result-row .search-result-title").allInnerTexts();
    assert.deepEqual(await titles(), ["Lisboa · Lugar"]);
    await page.locator(".filter-pill", { hasText: "Personagem" }).click();
    const pill = page.locator(".filter-pill", { hasText: "Personagem" });
    // A chosen category wears its colour and a drawn check mark.
    assert.deepEqual(
      [
        await pill.innerText(),
        await pill.locator("svg").count(),
        await pill.evaluate((el) => [el.style.background, el.style.color, el.className]),
      ],
      ["Personagem", 1, ["rgb(200, 80, 40)", "rgb(255, 255, 255)", "filter-pill"]],
    );
    assert.equal(await page.locator(".filter-pill.active").count(), 0);
    assert.deepEqual(await titles(), []);
    assert.equal(await page.locator(".search-block .tag-chip").count(), 1);
    await page.locator(".filter-pill", { hasText: "Lugar" }).click();
    assert.deepEqual(await titles(), ["Lisboa · Lugar"]);
    await page.locator(".filter-pill", { hasText: "todas" }).click();
    assert.deepEqual(
      [await page.locator(".filter-pill.active").innerText(), await titles()],
      ["todas", ["Lisboa · Lugar"]],
    );
    // A chapter passes any selection.
    await page.locator(".filter-pill", { hasText: "Objeto" }).click();
    await page.locator(".search-input").fill("partida");
    await answered();
    assert.deepEqual(await titles(), ["Partida · Capítulo"]);
    assert.equal(await page.locator(".search-result-row .category-dot").evaluate((el) => el.style.background), "");
  });

  it("shows the final query's results however fast it is typed", async () => {
    // Chapters long enough for each search to take a while in the worker.
    const line = "a caravana seguia para o norte; as caravanas partiam; uma carvana velha. ";
    await start(undefined, (w) => ({
      ...w,
      chapters: [
        ...w.chapters,
        ...Array.from({ length: 40 }, (_, i) => ({
          ...w.chapters[1],
          id: `c-long-${i}`,
          title: `Longo ${i}`,
          order: 10 + i,
          content: docOf([line.repeat(40 + i)]),
        })),
      ],
    }));
    await page.keyboard.press("Control+k");
    const rows = () =>
      page
        .locator(".search-results")
        .evaluate((el) =>
          [
            ...el.querySelectorAll(
              ".search-block-count, .search-result-row, .search-content-row, .tag-chip, .placeholder-note",
            ),
          ].map((r) => r.textContent),
        );
    await page.locator(".search-input").pressSequentially("caravana");
    await answered();
    const typed = await rows();
    assert.ok(typed.includes("40 trechos"), typed.join(" | "));
    // The same query asked at once, with nothing before it.
    await page.keyboard.press("Control+Shift+h");
    await page.keyboard.press("Control+k");
    await page.locator(".search-input").fill("caravana");
    await answered();
    assert.deepEqual(await rows(), typed);
    // Typed fast to a query that finds nothing: its notes, no older results.
    await page.locator(".search-input").press("Control+a");
    await page.locator(".search-input").pressSequentially("qxwjk");
    await answered();
    assert.deepEqual(await page.locator(".search-block-count").allTextContents(), [
      "0 resultados",
      "0 trechos",
      "0 resultados",
    ]);
    assert.equal(
      await page.locator(".search-panel .placeholder-note").first().textContent(),
      'nenhum título corresponde a "qxwjk"',
    );
  });

  it("opens a result's chapter without a highlight, and starts afresh when opened again", async () => {
    const world = await start({ locale: "en" });
    await page.keyboard.press("Control+k");
    const field = page.locator(".search-input");
    assert.equal(await field.getAttribute("placeholder"), "Search this world…");
    await field.fill("um ana");
    await answered();
    await field.press("Enter");
    assert.equal(await page.locator(".search-panel").count(), 1);
    assert.deepEqual(await page.locator(".search-block-count").allInnerTexts(), [
      "0 results",
      "1 passage",
      "0 results",
    ]);
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "all");
    await page.locator(".search-content-row").focus();
    await page.keyboard.press("Enter");
    await page.locator(".chapter-editor .ProseMirror").waitFor();
    assert.equal(await page.locator(".chapter-title-input").inputValue(), "Chegada");
    // A highlight is made at the first frame that finds the mention in the editor.
    await page.locator(".chapter-editor .entity-mention").first().waitFor();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await handled(page);
    assert.equal(await page.locator(".entity-mention-found").count(), 0);
    await page.keyboard.press("Control+k");
    assert.equal(await page.locator(".search-input").inputValue(), "");
    await page.locator(".search-input").fill("ana");
    await answered();
    await page.locator(".search-result-row").click();
    await page.waitForFunction(() => document.querySelector(".entity-name-input")?.value === "Ana");
    assert.equal(await page.locator(".search-panel").count(), 0);
    assert.equal(byName(world, "Ana").name, "Ana");
  });
});

describe("version history", () => {
  const local = (daysAgo, h, m) => {
    const d = new Date();
    d.setDate(d.getDate() - daysAgo);
    d.setHours(h, m, 0, 0);
    return d.toISOString();
  };

  /** Ana's description now and in two snapshots; Partida's text in both. */
  const withHistory = (w) => {
    const ana = { ...w.entities[0], content: docOf(["Viajante do norte, agora rainha."]) };
    const partida = w.chapters[0];
    const snaps = [
      snapshot(local(3, 10, 0), {
        chapters: [{ id: partida.id, content: docOf(["Primeiro rascunho."]) }],
        entities: [{ id: ana.id, content: docOf(["Viajante."]) }],
      }),
      snapshot(local(1, 23, 59), {
        chapters: [{ id: partida.id, content: docOf(["Segundo rascunho do capítulo."]) }],
        entities: [{ id: ana.id, content: docOf(["Viajante do norte."]) }],
      }),
    ];
    return { ...w, entities: [ana, ...w.entities.slice(1)], versionSnapshots: snaps };
  };

  it("lists the versions of a description, shows what changed and restores one", async () => {
    const world = await start(undefined, withHistory);
    await openEntity(page, "Ana");
    await page.locator(".history-toggle-button", { hasText: "Histórico" }).click();
    const panel = page.locator(".version-panel");
    await panel.locator(".version-timeline").waitFor();
    assert.equal(await panel.locator(".version-panel-title").textContent(), "Versões — Ana");
    assert.equal(await panel.locator(".version-panel-close").getAttribute("aria-label"), "Fechar histórico");
    const rows = await panel
      .locator(".version-entry")
      .evaluateAll((els) =>
        els.map((el) => [
          el.querySelector(".version-entry-label").textContent,
          el.querySelector(".version-entry-meta").textContent,
          !!el.querySelector(".version-entry-line"),
        ]),
      );
    assert.deepEqual(rows, [
      ["Agora · versão atual", "5 palavras", true],
      ["Ontem, 23:59", "+2 palavras", true],
      ["3 dias atrás", "rascunho inicial", false],
    ]);
    assert.equal(await panel.locator(".version-restore-button").count(), 0);
    await panel.locator(".version-entry").nth(1).focus();
    await page.keyboard.press("Enter");
    // The difference is worked out in the diff worker: the loading note stands in its place until then.
    const box = panel.locator(".version-diff-box");
    await box.waitFor();
    assert.deepEqual(await box.locator("span").evaluateAll((els) => els.map((el) => [el.className, el.textContent])), [
      ["", "Viajante do norte"],
      ["version-diff-added", ", agora rainha"],
      ["", "."],
    ]);
    assert.equal(await page.locator(".history-toggle-button.active", { hasText: "Histórico" }).count(), 1);
    await panel.locator(".version-restore-button").click();
    await panel.waitFor({ state: "detached" });
    assert.equal(await page.locator(".history-toggle-button.active").count(), 0);
    const editor = page.locator(".entity-page .ProseMirror");
    assert.equal(await editor.innerText(), "Viajante do norte.");
    await page.evaluate(() => document.querySelector(".entity-page .ProseMirror").editor.commands.focus("end"));
    // The editor takes the focus at the next frame: type only once it has it.
    await page.waitForFunction(() => document.activeElement?.matches(".entity-page .ProseMirror"));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    await page.keyboard.type(" Sempre.");
    const w = await saved(page);
    assert.deepEqual(byName(w, "Ana").content, docOf(["Viajante do norte. Sempre."]));
    await page.waitForFunction(
      () =>
        JSON.parse(window.__kestrelonFake.files.get("/home/user/.local/share/dev.qorv.kestrelon/preferences.json"))
          .analyticsCounters?.versionRestores === 1,
    );
    assert.equal(world.versionSnapshots.length, 2);
  });

  it("leaves out a version whose text is not a document, and restores the good one beside it", async () => {
    await start(undefined, (w) => {
      const ana = { ...w.entities[0], content: docOf(["Viajante do norte, agora rainha."]) };
      const snaps = [
        snapshot(local(3, 10, 0), { entities: [{ id: ana.id, content: docOf(["Viajante."]) }] }),
        snapshot(local(2, 10, 0), { entities: [{ id: ana.id, content: "Viajante do sul." }] }),
        snapshot(local(1, 10, 0), { entities: [{ id: ana.id, content: { type: "doc", content: [null] } }] }),
      ];
      return { ...w, entities: [ana, ...w.entities.slice(1)], versionSnapshots: snaps };
    });
    await openEntity(page, "Ana");
    await page.locator(".history-toggle-button", { hasText: "Histórico" }).click();
    const panel = page.locator(".version-panel");
    await panel.locator(".version-timeline").waitFor();
    assert.deepEqual(await panel.locator(".version-entry-label").allTextContents(), [
      "Agora · versão atual",
      "3 dias atrás",
    ]);
    await panel.locator(".version-entry").nth(1).click();
    await panel.locator(".version-restore-button").click();
    assert.equal(await page.locator(".entity-page .ProseMirror").innerText(), "Viajante.");
    assert.deepEqual(byName(await saved(page), "Ana").content, docOf(["Viajante."]));
  });

  it("lists only the current text of a chapter without history, and restores a chapter's text into the editor on screen", async () => {
    await start({ locale: "en" }, withHistory);
    const panel = page.locator(".version-panel");
    await page.locator(".chapter-row-title", { hasText: "Chegada" }).click();
    await page.locator(".chapter-pane-header .history-toggle-button").last().click();
    await panel.locator(".version-timeline").waitFor();
    assert.deepEqual(await panel.locator(".version-entry-meta").allInnerTexts(), ["3 words"]);
    await panel.locator(".version-entry").click();
    assert.equal(await panel.locator(".version-diff-box").count(), 0);
    await panel.locator(".version-panel-close").click();
    await panel.waitFor({ state: "detached" });

    await page.locator(".chapter-row-title", { hasText: "Partida" }).click();
    await page.locator(".chapter-editor .ProseMirror").waitFor();
    await page.locator(".chapter-pane-header .history-toggle-button").last().click();
    await panel.locator(".version-entry").nth(2).click();
    assert.equal(await panel.locator(".version-entry-label").first().textContent(), "Now · current version");
    assert.match(await panel.locator(".version-entry-label").nth(1).textContent(), /^Yesterday, 11:59\sPM$/);
    assert.equal(await panel.locator(".version-restore-button").innerText(), "Restore this version");
    await panel.locator(".version-restore-button").click();
    assert.equal(await page.locator(".chapter-editor .ProseMirror").innerText(), "Primeiro rascunho.");
    assert.deepEqual((await saved(page)).chapters[0].content, docOf(["Primeiro rascunho."]));
  });
});

describe("share cards", () => {
  const pngSize = (bytes) => {
    const b = Buffer.from(bytes);
    assert.deepEqual([...b.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
    return [b.readUInt32BE(16), b.readUInt32BE(20)];
  };
  const dialog = () => page.getByRole("dialog", { name: /Compartilhar|Share/ });
  const canvasSize = () => page.locator(".share-card-canvas").evaluate((c) => [c.width, c.height]);
  const waitCanvas = (h) => page.waitForFunction((h) => document.querySelector(".share-card-canvas")?.height === h, h);

  it("previews an entry card in each format and theme, saves the PNG and records the share", async () => {
    const world = await start();
    await openEntity(page, "Ana");
    await page.getByTitle("Compartilhar como imagem").click();
    await dialog().waitFor();
    await waitCanvas(480);
    assert.deepEqual(await canvasSize(), [270, 480]);
    assert.deepEqual(await dialog().locator(".filter-pill.active").allInnerTexts(), ["Story (9:16)", "Pergaminho"]);
    assert.deepEqual(await dialog().locator(".form-section-label").allInnerTexts(), ["FORMATO", "TEMA"]);
    await dialog().locator(".filter-pill", { hasText: "Retrato (4:5)" }).click();
    await waitCanvas(338);
    await dialog().locator(".filter-pill", { hasText: "Post (1:1)" }).click();
    await waitCanvas(270);
    await dialog().locator(".filter-pill", { hasText: "Noite" }).click();
    await page.waitForFunction(() => {
      const c = document.querySelector(".share-card-canvas");
      const [r, g, b] = c.getContext("2d").getImageData(2, 2, 1, 1).data;
      return r < 60 && g < 50 && b < 40;
    });
    await fake(() => window.__kestrelonFake.saveAnswers.push("/home/user/cartoes/ana.png"));
    await dialog().getByRole("button", { name: "Salvar imagem" }).click();
    await dialog().waitFor({ state: "detached" });
    const bytes = await fake(() => [...window.__kestrelonFake.files.get("/home/user/cartoes/ana.png")]);
    assert.deepEqual(pngSize(bytes), [1080, 1080]);
    const call = await fake(() => window.__kestrelonFake.dialogCalls.at(-1));
    assert.deepEqual(call, {
      kind: "save",
      options: {
        title: "Salvar imagem",
        acceptLabel: "Salvar",
        cancelLabel: "Cancelar",
        defaultPath: "Saga-card.png",
        filters: [{ name: "Imagem PNG", extensions: ["png"] }],
      },
    });
    const w = await saved(page);
    assert.deepEqual(
      w.sharedExcerpts.map(({ text, kind, sourceId, sourceTitle, shareCount }) => ({
        text,
        kind,
        sourceId,
        sourceTitle,
        shareCount,
      })),
      [{ text: "Ana", kind: "entity", sourceId: byName(world, "Ana").id, sourceTitle: "Personagem", shareCount: 1 }],
    );
    await page.waitForFunction(
      () =>
        JSON.parse(window.__kestrelonFake.files.get("/home/user/.local/share/dev.qorv.kestrelon/preferences.json"))
          .analyticsCounters?.cardsShared === 1,
    );
    assert.equal((await counters(page)).cardsShared, 1);
  });

  it("stays open without a word when the save is cancelled, and shows a refused write until the next try", async () => {
    await start();
    await openEntity(page, "Bia");
    await page.getByTitle("Compartilhar como imagem").click();
    const save = dialog().locator(".form-button-primary");
    await fake(() => window.__kestrelonFake.saveAnswers.push(null));
    await save.click();
    await page.waitForFunction(() => window.__kestrelonFake.dialogCalls.length === 1);
    await page.waitForFunction(() => !document.querySelector(".share-card-controls .form-button-primary").disabled);
    assert.deepEqual(
      [(await save.innerText()).trim(), await dialog().locator(".placeholder-note").count()],
      ["Salvar imagem", 0],
    );
    await fake(() => {
      window.__kestrelonFake.saveAnswers.push("/home/user/bia.png");
      window.__kestrelonFake.failures.set("fs.writeFile", "acesso negado (os error 5)");
    });
    await save.click();
    const note = dialog().locator(".placeholder-note");
    await note.waitFor();
    assert.equal(await note.innerText(), "acesso negado (os error 5)");
    await fake(() => window.__kestrelonFake.saveAnswers.push(null));
    await save.click();
    await note.waitFor({ state: "detached" });
    const w = await saved(page);
    assert.equal(w.sharedExcerpts, undefined);
    assert.equal((await counters(page)).cardsShared ?? 0, 0);
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
  });

  it("shares a passage of a chapter as a quote, counting a second share of it", async () => {
    await start({ locale: "en" }, (w) => ({ ...w, name: " Saga: a/b " }));
    await page.locator(".chapter-row-title", { hasText: "Partida" }).click();
    await page.locator(".chapter-editor .ProseMirror").waitFor();
    const share = async () => {
      await page.evaluate(() => {
        const editor = document.querySelector(".chapter-editor .ProseMirror").editor;
        editor.commands.focus();
        editor.commands.setTextSelection({ from: 1, to: editor.state.doc.child(0).nodeSize - 1 });
      });
      await page.locator(".editor-toolbar-share").click();
      await dialog().waitFor();
      assert.deepEqual(await dialog().locator(".filter-pill").allInnerTexts(), [
        "Story (9:16)",
        "Portrait (4:5)",
        "Post (1:1)",
        "Parchment",
        "Night",
        "Ink",
        "Category colour",
      ]);
      await fake(() => window.__kestrelonFake.saveAnswers.push("/home/user/quote.png"));
      await dialog().getByRole("button", { name: "Save image" }).click();
      await dialog().waitFor({ state: "detached" });
    };
    await share();
    await share();
    const calls = await fake(() => window.__kestrelonFake.dialogCalls.map((c) => c.options));
    assert.deepEqual(
      calls.map((o) => [o.defaultPath, o.filters[0].name]),
      [
        ["Saga_ a_b -card.png", "PNG image"],
        ["Saga_ a_b -card.png", "PNG image"],
      ],
    );
    assert.deepEqual(
      pngSize(await fake(() => [...window.__kestrelonFake.files.get("/home/user/quote.png")])),
      [1080, 1920],
    );
    const w = await saved(page);
    assert.deepEqual(
      w.sharedExcerpts.map(({ text, kind, sourceTitle, shareCount }) => ({ text, kind, sourceTitle, shareCount })),
      [{ text: "Ana partiu de Lisboa com Ana.", kind: "quote", sourceTitle: " Saga: a/b  · Partida", shareCount: 2 }],
    );
  });
});
