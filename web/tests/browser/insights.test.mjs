// The overview and the writing statistics on the built page with the fake
// host: a small world is opened at start-up and the pages are reached from
// the sidebar, as a user would.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { fake } from "./shell-page.mjs";
import { dayKey, defaultCategories, shellSession } from "./insights-world.mjs";
import { buildWorld, chapterId, words } from "./world.mjs";

const session = shellSession();
let page;

const at = (day) => `2024-05-${String(day).padStart(2, "0")}T10:00:00.000Z`;
const excerpt = (id, text, kind, shareCount, day, extra = {}) => ({
  id,
  text,
  kind,
  shareCount,
  firstSharedAt: at(1),
  lastSharedAt: at(day),
  ...extra,
});

/** Ana runs through three chapters, Bo through two others; Zé and Rio are never mentioned. */
function saga(extra = {}) {
  const world = buildWorld({
    categories: defaultCategories,
    entities: [
      { name: "Ana", relations: [["Bo", "irmã"]] },
      { name: "Bo", relations: [["Ana", "irmão"]] },
      { name: "Zé" },
      { name: "Rio", category: 1 },
    ],
    chapters: [
      { title: "Partida", paragraphs: [`[[Ana]] ${words(299)}`] },
      { title: "Estrada", paragraphs: ["[[Ana]] segue"] },
      { title: "Vila", paragraphs: ["[[Ana]] chega"] },
      { title: "Cidade", paragraphs: ["[[Bo]] espera"] },
      { title: "Porto", paragraphs: ["[[Bo]] parte"] },
      { title: "Vazio" },
    ],
  });
  return { ...world, ...extra };
}

async function open(world, options) {
  page = await session.open(world, options);
  await page.locator(".welcome-panel").waitFor();
}

const texts = (selector) => page.locator(selector).allTextContents();
const sidebarOverview = () => page.locator(".sidebar-nav-link", { hasText: /^\s*(Visão geral|Overview)$/ }).click();

describe("the overview", () => {
  it("shows the progress, the featured milestone, the to-do list, the facts and the passages shared most", async () => {
    const world = saga({
      writingStats: {
        dailyWords: { [dayKey(0)]: 12, [dayKey(-29)]: 3, [dayKey(-30)]: 50, [dayKey(-1)]: -4 },
        lastKnownTotal: 0,
      },
      sharedExcerpts: [
        excerpt("s1", "Era uma vez", "quote", 1, 9, { sourceTitle: "Saga · Partida" }),
        excerpt("s2", "Ana", "entity", 3, 2, { sourceTitle: "Personagem" }),
        excerpt("s3", "Um fato.", "milestone", 1, 8),
        excerpt("s4", "Velho", "quote", 2, 1),
      ],
    });
    await open(world);
    assert.equal(await page.locator(".welcome-panel h1").textContent(), "Saga");
    assert.equal(
      await page.locator(".welcome-panel-progress").textContent(),
      "308 palavras escritas · você escreveu em 2 dos últimos 30 dias",
    );
    assert.equal(
      await page.locator(".welcome-milestone p").textContent(),
      "Ana é o personagem mais presente do seu mundo, em 3 capítulos.",
    );
    assert.equal(await page.locator(".welcome-milestone-share").getAttribute("aria-label"), "Compartilhar como imagem");
    assert.equal(
      await page.locator(".welcome-suggestions .entity-sidebar-label").textContent(),
      "O que dá pra fazer hoje",
    );
    assert.deepEqual(await texts(".welcome-suggestion"), [
      "Ana aparece em 3 capítulos e ainda não tem descrição.",
      "Zé foi criada mas ainda não aparece em nenhum capítulo.",
      "Seu livro ainda não tem capa — monte uma em Publicar, com o título e o seu nome.",
      '"Vazio" está sem uma palavra sequer.',
    ]);
    assert.equal(await page.locator(".welcome-suggestion.actionable > button").count(), 4);
    assert.equal(await page.locator(".welcome-facts .entity-sidebar-label").textContent(), "Sobre o seu mundo");
    assert.deepEqual(await texts(".welcome-facts li"), [
      "Ana e Bo nunca apareceram no mesmo capítulo.",
      '"Partida" é mais que o dobro de qualquer outro capítulo seu.',
      "Seu mundo já tem 308 palavras em 5 capítulos, uma média de 62 por capítulo.",
      "Personagem é a categoria mais povoada do seu mundo, com 3 registros.",
    ]);
    assert.equal(await page.locator(".welcome-fact-share").count(), 4);
    assert.equal(
      await page.locator(".welcome-shared .entity-sidebar-label").textContent(),
      "Trechos que você compartilhou",
    );
    const shared = await page
      .locator(".welcome-shared li")
      .evaluateAll((items) =>
        items.map((li) => [
          li.querySelector(".welcome-shared-text").textContent,
          li.querySelector(".welcome-shared-count")?.textContent ?? null,
        ]),
      );
    assert.deepEqual(shared, [
      ["Personagem · Ana", "3×"],
      ["“Velho”", "2×"],
      ["“Era uma vez”", null],
    ]);
    assert.equal(await page.locator(".welcome-shared-text").first().getAttribute("title"), "Compartilhar de novo");
  });

  it("opens an entry, the cover and a chapter from the to-do list, by mouse and by keyboard", async () => {
    const world = saga({ cover: undefined });
    world.entities.splice(2, 2);
    await open(world);
    assert.deepEqual(await texts(".welcome-suggestion"), [
      "Ana aparece em 3 capítulos e ainda não tem descrição.",
      "Seu livro ainda não tem capa — monte uma em Publicar, com o título e o seu nome.",
      '"Vazio" está sem uma palavra sequer.',
    ]);
    await page.locator(".welcome-suggestion").nth(0).click();
    assert.equal(await page.locator(".entity-page .entity-name-input").inputValue(), "Ana");
    assert.equal(await page.locator(".welcome-panel").count(), 0);

    await sidebarOverview();
    await page.locator(".welcome-suggestion").nth(1).locator("button").focus();
    await page.keyboard.press("Enter");
    await page.locator(".top-bar-search.active", { hasText: "Publicar" }).waitFor();
    assert.equal(await page.locator(".welcome-panel").count(), 0);

    await sidebarOverview();
    await page.locator(".welcome-suggestion").nth(2).locator("button").focus();
    await page.keyboard.press(" ");
    assert.equal(await page.locator(".chapter-title-input").inputValue(), "Vazio");
    assert.equal(await page.locator(".chapter-row.active").textContent(), "Vazio");
    assert.ok(world.chapters.some((c) => c.id === chapterId("Vazio")));
  });

  it("shows a world without words in English: the name alone and one plain suggestion", async () => {
    const world = buildWorld({ name: "Blank", categories: defaultCategories });
    await open(world, { locale: "en" });
    assert.equal(await page.locator(".welcome-panel h1").textContent(), "Blank");
    assert.equal(await page.locator(".welcome-panel-progress").count(), 0);
    assert.equal(await page.locator(".welcome-milestone").count(), 0);
    assert.equal(await page.locator(".welcome-facts").count(), 0);
    assert.equal(await page.locator(".welcome-shared").count(), 0);
    assert.equal(
      await page.locator(".welcome-suggestions .entity-sidebar-label").textContent(),
      "What you could do today",
    );
    const item = page.locator(".welcome-suggestion");
    assert.deepEqual(await item.allTextContents(), ["Pick a passage you like and share it as an image."]);
    assert.deepEqual(await item.evaluate((li) => [li.className, li.getAttribute("role"), li.querySelector("button")]), [
      "welcome-suggestion",
      null,
      null,
    ]);
    await item.click();
    assert.equal(await page.locator(".welcome-panel").count(), 1, "a suggestion without a target opens nothing");
  });

  it("counts no day older than the window and words recorded without days", async () => {
    const world = saga({ writingStats: { dailyWords: { [dayKey(-30)]: 50, [dayKey(0)]: -8 }, lastKnownTotal: 0 } });
    await open(world, { locale: "en" });
    assert.equal(await page.locator(".welcome-panel-progress").textContent(), "308 words written");
    assert.equal(
      await page.locator(".welcome-milestone p").textContent(),
      "Ana is the personagem that runs through most of your world, across 3 chapters.",
    );
  });

  it("shares a milestone's card wording and a passage again, and lists the new shares", async () => {
    const world = saga({
      sharedExcerpts: [excerpt("s1", "Era uma vez", "quote", 2, 3, { sourceTitle: "Saga · Partida" })],
    });
    await open(world, { saveAnswers: ["/home/user/card-1.png", "/home/user/card-2.png"] });
    const dialog = page.getByRole("dialog");

    await page.locator(".welcome-milestone-share").click();
    await dialog.waitFor();
    await dialog.getByRole("button", { name: /Salvar imagem/ }).click();
    await dialog.waitFor({ state: "detached" });
    // The card carries the share wording, which is what the world records.
    await page.locator(".welcome-shared li", { hasText: "Ana atravessa 3 capítulos desta história." }).waitFor();

    await page.locator(".welcome-shared-text", { hasText: "“Era uma vez”" }).click();
    await dialog.waitFor();
    await dialog.getByRole("button", { name: /Salvar imagem/ }).click();
    await dialog.waitFor({ state: "detached" });
    await page.locator(".welcome-shared li", { hasText: "3×" }).waitFor();
    assert.deepEqual(await texts(".welcome-shared-text"), [
      "“Era uma vez”",
      "Ana atravessa 3 capítulos desta história.",
    ]);
    const written = await fake(page, () =>
      ["/home/user/card-1.png", "/home/user/card-2.png"].map((f) => window.__kestrelonFake.files.has(f)),
    );
    assert.deepEqual(written, [true, true]);

    // Cancelling the dialog records nothing.
    await page.locator(".welcome-fact-share").first().click();
    await dialog.getByRole("button", { name: "Cancelar" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.locator(".welcome-shared li").count(), 2);
  });
});

describe("the writing statistics", () => {
  const openStats = async () => {
    await page.locator(".sidebar-nav-link", { hasText: /^\s*(Estatísticas de escrita|Writing stats)$/ }).click();
    await page.locator(".stats-page").waitFor();
  };
  const cards = () =>
    page
      .locator(".stat-card")
      .evaluateAll((els) =>
        els.map((e) => [
          e.querySelector(".stat-card-value").textContent,
          e.querySelector(".stat-card-label").textContent,
        ]),
      );

  it("records the words written since the last recording on opening and shows the figures", async () => {
    const big = words(12345);
    const world = {
      ...buildWorld({
        categories: defaultCategories,
        entities: [{ name: "Ana" }],
        chapters: [
          { title: "Longo", paragraphs: [big] },
          { title: "", paragraphs: ["[[Ana]] voltou"] },
          { title: "Nada" },
        ],
      }),
      writingStats: { dailyWords: { [dayKey(-1)]: 10, [dayKey(-2)]: -3 }, lastKnownTotal: 12347 - 300 },
    };
    await open(world);
    assert.equal(await page.locator(".dirty-dot").count(), 0);
    await openStats();
    await page.locator(".dirty-dot").waitFor();
    assert.equal(await page.locator(".stats-header h1").textContent(), "Estatísticas de escrita");
    assert.deepEqual(await texts(".stats-period-tab"), ["Semana", "Mês", "Total"]);
    assert.deepEqual(await texts(".stats-period-tab.active"), ["Mês"]);
    const month = [0, -1, -2]
      .filter((d) => dayKey(d).slice(0, 7) === dayKey(0).slice(0, 7))
      .reduce((s, d) => s + [300, 10, -3][-d], 0);
    assert.deepEqual(await cards(), [
      [String(month), "palavras · mês"],
      ["300", "palavras hoje"],
      ["2 dias", "sequência atual"],
      ["2 / 3", "capítulos ativos"],
    ]);
    await page.locator(".stats-period-tab", { hasText: "Semana" }).click();
    assert.deepEqual((await cards())[0], ["307", "palavras · semana"]);
    await page.locator(".stats-period-tab", { hasText: "Total" }).click();
    assert.deepEqual((await cards())[0], ["12.347", "palavras · total"]);

    const percent = (text) => Math.round(parseFloat(text) * 1000) / 1000;
    const bars = await page
      .locator(".daily-bar")
      .evaluateAll((els) => els.map((e) => [e.className, e.style.height, e.title]));
    for (const bar of bars) bar[1] = percent(bar[1]);
    assert.equal(bars.length, 7);
    assert.deepEqual(bars.slice(-3), [
      ["daily-bar", 2, "-3 palavras"],
      ["daily-bar", 3.333, "10 palavras"],
      ["daily-bar today", 100, "300 palavras"],
    ]);
    assert.deepEqual(bars[0], ["daily-bar", 2, "0 palavras"]);
    const letters = ["D", "S", "T", "Q", "Q", "S", "S"];
    const today = new Date();
    const expected = [6, 5, 4, 3, 2, 1, 0].map(
      (back) => letters[new Date(today.getFullYear(), today.getMonth(), today.getDate() - back).getDay()],
    );
    assert.deepEqual(await texts(".daily-bar-labels span"), expected);
    assert.deepEqual(await texts(".daily-bar-labels span.today"), [expected[6]]);

    const rows = await page
      .locator(".chapter-bar-row")
      .evaluateAll((els) =>
        els.map((e) => [
          e.querySelector(".chapter-bar-title").textContent,
          e.querySelector(".chapter-bar-fill").style.width,
          e.querySelector(".chapter-bar-count").textContent,
        ]),
      );
    for (const row of rows) row[1] = percent(row[1]);
    assert.deepEqual(rows, [
      ["Longo", 100, "12.345"],
      ["(sem título)", 0.016, "2"],
      ["Nada", 0, "0"],
    ]);
    assert.equal(await page.locator(".stats-goal-column .placeholder-note").textContent(), "Sem meta definida.");
    assert.equal(await page.locator(".stats-goal-value").textContent(), "Sem meta definida");
  });

  it("creates the record without crediting words on a world never recorded", async () => {
    const world = buildWorld({
      categories: defaultCategories,
      chapters: [{ title: "Um", paragraphs: ["três palavras aqui"] }],
    });
    await open(world, { locale: "en" });
    await openStats();
    await page.locator(".dirty-dot").waitFor();
    assert.deepEqual(await cards(), [
      ["0", "words · month"],
      ["0", "words today"],
      ["0 days", "current streak"],
      ["1 / 1", "active chapters"],
    ]);
    assert.deepEqual(
      await page.locator(".daily-bar").evaluateAll((els) => els.map((e) => e.style.height)),
      Array(7).fill("2%"),
    );
    assert.deepEqual(
      await page.locator(".daily-bar").evaluateAll((els) => els.map((e) => e.title)),
      Array(7).fill("0 words"),
    );
    // English initials, Sunday first.
    const letters = ["S", "M", "T", "W", "T", "F", "S"];
    const today = new Date();
    const expected = [6, 5, 4, 3, 2, 1, 0].map(
      (back) => letters[new Date(today.getFullYear(), today.getMonth(), today.getDate() - back).getDay()],
    );
    assert.deepEqual(await texts(".daily-bar-labels span"), expected);
    await page.locator(".stats-period-tab", { hasText: "Total" }).click();
    assert.deepEqual((await cards())[0], ["3", "words · total"]);
  });

  it("sets, rounds, keeps and removes the monthly goal", async () => {
    const world = {
      ...buildWorld({
        categories: defaultCategories,
        chapters: [{ title: "Um", paragraphs: [words(12000)] }],
      }),
      writingStats: { dailyWords: { [dayKey(0)]: 12000 }, lastKnownTotal: 12000 },
    };
    await open(world, { locale: "en" });
    await openStats();
    const edit = page.getByRole("button", { name: "Edit goal" });
    const input = page.locator(".stats-goal-row input");
    const value = page.locator(".stats-goal-value");
    const goal = async (typed) => {
      await edit.click();
      assert.equal(await page.evaluate(() => document.activeElement?.tagName), "INPUT");
      await input.fill(typed);
      await input.press("Enter");
      await value.waitFor();
    };

    assert.equal(await page.locator(".form-label").textContent(), "Monthly goal (words)");
    assert.deepEqual((await cards())[1], ["12,000", "words today"], "English digit grouping on the cards");
    await goal("10000");
    assert.equal(await value.textContent(), "10,000");
    assert.equal(await page.locator(".goal-donut-pct").textContent(), "100%");
    assert.equal(await page.locator(".goal-donut-detail").textContent(), "12,000 / 10,000");
    assert.equal(
      await page.locator(".goal-donut").evaluate((e) => e.style.background),
      "conic-gradient(var(--color-accent) 0 100%, var(--color-ink-06) 100% 100%)",
    );

    await goal("12.6");
    assert.equal(await value.textContent(), "13");
    assert.equal(await page.locator(".goal-donut-detail").textContent(), "12,000 / 13");
    await edit.click();
    assert.equal(await input.inputValue(), "12.6", "the field keeps the text as typed");
    await input.press("Escape");
    await edit.click();
    assert.equal(await input.inputValue(), "13");
    // A click elsewhere leaves the field open and stores nothing.
    await input.fill("500");
    await page.locator(".stats-header h1").click();
    assert.equal(await input.count(), 1);
    await page.getByRole("button", { name: "Confirm goal" }).click();
    assert.equal(await value.textContent(), "500");

    for (const typed of ["", "0", "-5", "0.3"]) {
      await goal(typed);
      assert.equal(await value.textContent(), "No goal set", typed);
      assert.equal(await page.locator(".stats-goal-column .placeholder-note").textContent(), "No goal set.");
      assert.equal(await page.locator(".goal-donut").count(), 0);
    }
    await edit.click();
    assert.equal(await input.getAttribute("placeholder"), "No goal set");
    await input.press("Escape");
    assert.equal(await input.count(), 0);
  });

  it("shows a negative month against the goal without any accent", async () => {
    const world = {
      ...buildWorld({
        categories: defaultCategories,
        chapters: [{ title: "Um", paragraphs: ["x"] }],
      }),
      writingStats: { dailyWords: { [dayKey(0)]: -50 }, lastKnownTotal: 1, monthlyGoal: 1000 },
    };
    await open(world);
    await openStats();
    assert.equal(await page.locator(".goal-donut-pct").textContent(), "-5%");
    assert.equal(await page.locator(".goal-donut-detail").textContent(), "-50 / 1.000");
    assert.match(
      await page.locator(".goal-donut").getAttribute("style"),
      /conic-gradient\(var\(--color-accent\) 0 -5%, var\(--color-ink-06\) -5% 100%\)/,
    );
  });

  it("shows a world without chapters", async () => {
    const world = buildWorld({ categories: defaultCategories });
    await open(world);
    await openStats();
    assert.equal(await page.locator(".chapter-bar-list .placeholder-note").textContent(), "Nenhum capítulo ainda.");
    assert.deepEqual((await cards())[3], ["0 / 0", "capítulos ativos"]);
  });
});
