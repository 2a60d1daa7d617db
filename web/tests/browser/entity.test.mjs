// The entry page and the tags on the built page with the fake host: fields
// written at each keystroke, relationships on both entries, backlinks and
// the timeline opening chapters with the entry's mentions lit, the tag
// chooser and the tag page, and deletion after the question.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { readability } from "./harness.mjs";
import { openEntity, sagaSuite, saved } from "./writing-world.mjs";

const suite = sagaSuite();
let page;

async function start(options, change) {
  let world;
  ({ world, page } = await suite.start(options, change));
  return world;
}

const byName = (world, name) => world.entities.find((e) => e.name === name);
const sidebar = (label) =>
  page.locator(".entity-sidebar > div", { has: page.locator(".entity-sidebar-label", { hasText: label }) });
const relationRows = () => page.locator(".entity-sidebar .relation-row:not(.relation-row-new)");
const composer = () => page.locator(".relation-row-new");

async function confirm(answer) {
  const dialog = page.getByRole("dialog");
  await dialog.waitFor();
  const text = [
    await dialog.locator(".unsaved-dialog-title").innerText(),
    await dialog.locator(".unsaved-dialog-body").innerText(),
  ];
  await dialog.getByRole("button", { name: answer }).click();
  await dialog.waitFor({ state: "detached" });
  return text;
}

describe("the entry page", () => {
  it("writes the name, category, summary and custom fields as they are typed", async () => {
    const world = await start();
    const ana = byName(world, "Ana");
    await openEntity(page, "Ana");
    const select = page.locator(".category-select");
    assert.deepEqual(
      await select.evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).color]),
      ["rgb(200, 80, 40)", "rgb(255, 255, 255)"],
    );
    assert.deepEqual(await select.locator("option").allInnerTexts(), ["Personagem", "Lugar", "Objeto"]);
    await select.selectOption({ label: "Lugar" });
    assert.equal(await select.evaluate((el) => getComputedStyle(el).backgroundColor), "rgb(40, 140, 60)");
    await page.locator(".entity-summary-input").fill("  Nova  ");

    const fields = sidebar("Campos personalizados");
    await fields.locator(".sidebar-section-header .icon-button").click();
    const rows = fields.locator(".custom-field-row");
    assert.equal(await rows.nth(1).locator(".custom-field-label").inputValue(), "Campo");
    await rows.nth(1).locator(".custom-field-value").fill("azul");
    const privacy = rows.nth(1).getByRole("button", { name: "Sai no glossário exportado" });
    assert.equal(await privacy.getAttribute("aria-pressed"), "false");
    await privacy.click();
    const hidden = rows.nth(1).getByRole("button", { name: "Anotação privada: fica fora do glossário exportado" });
    assert.deepEqual(
      [await hidden.getAttribute("aria-pressed"), await hidden.getAttribute("title")],
      ["true", "Anotação privada: fica fora do glossário exportado"],
    );
    await rows.nth(0).getByRole("button", { name: "Remover campo Idade" }).click();
    // The name last: an empty name is stored empty.
    await page.locator(".entity-name-input").fill("");

    const after = byName(await saved(page), "");
    assert.equal(after.id, ana.id);
    assert.deepEqual(
      { categoryId: after.categoryId, summary: after.summary, customFields: after.customFields },
      {
        categoryId: world.categories[1].id,
        summary: "  Nova  ",
        customFields: [{ label: "Campo", value: "azul", private: true }],
      },
    );
  });

  it("adds a relationship to both entries; each side is then edited and removed on its own", async () => {
    const world = await start();
    await openEntity(page, "Ana");
    const plus = composer().locator(".icon-button");
    assert.equal(await plus.isDisabled(), true);
    const target = page.locator(".relation-target-input");
    await target.fill("A");
    const suggestions = composer().locator(".tag-suggestion-item");
    // The shown entry is never offered.
    assert.deepEqual(await suggestions.allInnerTexts(), ["Bia", "Lisboa"]);
    await suggestions.filter({ hasText: "Bia" }).dispatchEvent("mousedown");
    await suggestions.first().waitFor({ state: "detached" });
    assert.deepEqual([await target.inputValue(), await plus.isDisabled()], ["Bia", false]);
    // A label of spaces adds nothing.
    await page.locator(".relation-row-new .relation-label-input").fill("   ");
    await plus.click();
    assert.equal(await relationRows().count(), 0);
    await page.locator(".relation-row-new .relation-label-input").fill(" irmã de ");
    await page.locator(".relation-row-new .relation-label-input").press("Enter");
    await relationRows().first().waitFor();
    assert.deepEqual(
      [
        await relationRows().locator(".relation-label-input").inputValue(),
        await relationRows().locator(".relation-target-name").innerText(),
      ],
      ["irmã de", "Bia"],
    );
    assert.deepEqual(
      [
        await target.inputValue(),
        await page.locator(".relation-row-new .relation-label-input").inputValue(),
        await plus.isDisabled(),
      ],
      ["", "", true],
    );
    // Editing the target field forgets a chosen target.
    await target.fill("Lis");
    await suggestions.first().dispatchEvent("mousedown");
    await target.fill("Lisb");
    assert.equal(await plus.isDisabled(), true);

    await relationRows().locator(".relation-target-name").click();
    await page.waitForFunction(() => document.querySelector(".entity-name-input")?.value === "Bia");
    assert.equal(await relationRows().locator(".relation-target-name").innerText(), "Ana");
    await relationRows().locator(".relation-label-input").fill("irmã mais nova de");
    let w = await saved(page);
    const [ra] = byName(w, "Ana").relations;
    const [rb] = byName(w, "Bia").relations;
    assert.deepEqual(
      [ra.label, ra.targetEntityId, rb.label, rb.targetEntityId],
      ["irmã de", byName(world, "Bia").id, "irmã mais nova de", byName(world, "Ana").id],
    );
    assert.notEqual(ra.id, rb.id);
    await relationRows().getByRole("button", { name: "Remover relação com Ana" }).click();
    w = await saved(page);
    assert.deepEqual([byName(w, "Ana").relations.length, byName(w, "Bia").relations.length], [1, 0]);
  });

  it("lists where the entry is mentioned and opens the chapter with its mentions lit", async () => {
    const world = await start();
    await openEntity(page, "Ana");
    const items = page.locator(".backlink-item");
    const shown = await items.evaluateAll((els) =>
      els.map((el) => [
        el.querySelector(".backlink-source").textContent,
        el.querySelector(".backlink-excerpt").textContent,
        getComputedStyle(el).borderLeftColor,
      ]),
    );
    assert.deepEqual(shown, [
      ["Partida", '"Ana partiu de Lisboa com Ana."', "rgb(200, 80, 40)"],
      ["Chegada", '"UmAna chega"', "rgb(200, 80, 40)"],
      ["Bia", '"Irmã de Ana."', "rgb(200, 80, 40)"],
    ]);
    await items.filter({ hasText: "Partida" }).click();
    const found = page.locator(".chapter-editor .entity-mention-found");
    await found.nth(1).waitFor();
    assert.deepEqual(await found.allInnerTexts(), ["Ana", "a moça"]);
    assert.equal(await page.locator(".chapter-title-input").inputValue(), "Partida");
    // The light goes off (after 2,600 ms).
    await found.first().waitFor({ state: "detached" });

    await openEntity(page, "Ana");
    await items.filter({ hasText: "Bia" }).focus();
    await page.keyboard.press(" ");
    await page.waitForFunction(() => document.querySelector(".entity-name-input")?.value === "Bia");
    assert.equal(byName(world, "Bia").id.length > 0, true);
  });

  it("the relationship picker answers Down, Up and Enter: Enter picks the lit entry, and Enter again adds the relationship", async () => {
    await start();
    await openEntity(page, "Ana");
    const target = page.locator(".relation-target-input");
    const lit = () => composer().locator(".tag-suggestion-item.highlighted").allInnerTexts();
    await page.locator(".relation-row-new .relation-label-input").fill("nasceu em");
    await target.click();
    await page.keyboard.type("A");
    assert.deepEqual(await lit(), ["Bia"]);
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await lit(), ["Lisboa"]);
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await lit(), ["Lisboa"], "the last stays lit");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    assert.deepEqual(await lit(), ["Bia"], "the first stays lit");
    assert.equal(
      await target.getAttribute("aria-activedescendant"),
      await composer().locator(".tag-suggestion-item.highlighted").getAttribute("id"),
    );
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await composer().locator(".tag-suggestion-item").first().waitFor({ state: "detached" });
    assert.equal(await target.inputValue(), "Lisboa");
    assert.equal(
      await page.evaluate(() => document.activeElement?.className),
      "relation-target-input",
      "the focus stays in the picker",
    );
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await lit(), ["Lisboa"], "Down opens the list again");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await relationRows().first().waitFor();
    assert.equal(await relationRows().locator(".relation-target-name").innerText(), "Lisboa");
    assert.equal(await target.inputValue(), "");
  });

  it("draws the category chooser itself, white on the category's colour in both themes, and its list in the page's colours", async () => {
    await start();
    await openEntity(page, "Ana");
    const select = page.locator(".category-select");
    for (const theme of ["light", "dark"]) {
      await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
      const seen = await readability(select);
      assert.equal(seen.appearance, "none", theme);
      assert.ok(seen.contrast >= 4.5, `${theme}: contrast ${seen.contrast}`);
      const option = await readability(select.locator("option").first());
      assert.ok(option.contrast >= 4.5, `${theme} list: contrast ${option.contrast}`);
    }
  });

  it("shows every chapter on the timeline by order; mentioned ones open their chapter", async () => {
    await start();
    await openEntity(page, "Ana");
    const chips = page.locator(".timeline-chip");
    const state = await chips.evaluateAll((els) =>
      els.map((el) => [el.textContent, el.title, el.className, el.getAttribute("role"), el.tabIndex]),
    );
    assert.deepEqual(state, [
      ["(sem título)", "(sem título)", "timeline-chip unmentioned", null, -1],
      ["Chegada", "Chegada", "timeline-chip", "button", 0],
      ["Partida", "Partida", "timeline-chip", "button", 0],
    ]);
    await chips.first().click();
    assert.equal(await page.locator(".entity-page").count(), 1);
    await chips.filter({ hasText: "Chegada" }).focus();
    await page.keyboard.press("Enter");
    await page.locator(".chapter-editor .entity-mention-found").waitFor();
    assert.equal(await page.locator(".chapter-title-input").inputValue(), "Chegada");
  });

  it("edits the description in its own editor, with seven toolbar buttons", async () => {
    const world = await start();
    await openEntity(page, "Bia");
    const editor = page.locator(".entity-page .ProseMirror");
    await editor.waitFor();
    assert.deepEqual(await page.locator(".entity-page .editor-toolbar-button").allInnerTexts(), [
      "B",
      "I",
      "H1",
      "H2",
      "• Lista",
      "1. Lista",
      "Citação",
    ]);
    assert.equal(await editor.innerText(), "Irmã de Ana.");
    await page.evaluate(() => document.querySelector(".entity-page .ProseMirror").editor.commands.focus("end"));
    // The editor takes the focus at the next frame: type only once it has it.
    await page.waitForFunction(() => document.activeElement?.matches(".entity-page .ProseMirror"));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    await page.keyboard.type(" Mora longe.");
    const w = await saved(page);
    const bia = byName(w, "Bia");
    assert.deepEqual(bia.content.content[0].content.at(-1), { type: "text", text: ". Mora longe." });
    // Another entry gets an editor of its own, with its stored description or an empty one.
    await openEntity(page, "Lisboa");
    assert.equal(await page.locator(".entity-page .ProseMirror").textContent(), "");
    assert.equal(byName(world, "Lisboa").content, undefined);
  });

  it("deletes the entry only after the question; relations to it show the removed-entry text", async () => {
    await start();
    await openEntity(page, "Ana");
    await page.locator(".relation-target-input").fill("lis");
    await composer().locator(".tag-suggestion-item").first().dispatchEvent("mousedown");
    await page.locator(".relation-row-new .relation-label-input").fill("nasceu em");
    await composer().locator(".icon-button").click();
    await openEntity(page, "Lisboa");
    await page.locator(".form-button-danger", { hasText: "Excluir entidade" }).click();
    assert.deepEqual(await confirm("Cancelar"), ["Excluir entidade", 'Excluir a entidade "Lisboa"?']);
    assert.equal(await page.locator(".entity-name-input").inputValue(), "Lisboa");
    await page.locator(".form-button-danger", { hasText: "Excluir entidade" }).click();
    await confirm("Confirmar");
    await page.locator(".entity-page").waitFor({ state: "detached" });
    assert.equal(await page.locator(".sidebar-list li", { hasText: /^Lisboa$/ }).count(), 0);

    await openEntity(page, "Ana");
    const removed = relationRows().locator(".relation-target-name");
    assert.deepEqual([await removed.innerText(), await removed.getAttribute("role")], ["(entidade removida)", null]);
    await removed.click();
    assert.equal(await page.locator(".entity-name-input").inputValue(), "Ana");
    await relationRows().getByRole("button", { name: "Remover relação com (entidade removida)" }).click();
    assert.equal((await saved(page)).entities.find((e) => e.name === "Ana").relations.length, 0);
  });

  it("speaks English, and says so when there is nothing to show", async () => {
    await start({ locale: "en" }, (w) => ({ ...w, entities: [{ ...w.entities[2], relations: [] }], chapters: [] }));
    await openEntity(page, "Lisboa");
    assert.deepEqual(await page.locator(".entity-sidebar-label").allInnerTexts(), [
      "MENTIONED IN",
      "SUMMARY",
      "CUSTOM FIELDS",
      "RELATIONSHIPS",
      "TIMELINE",
    ]);
    assert.deepEqual(await page.locator(".entity-page .placeholder-note").allInnerTexts(), [
      "No mentions yet.",
      "Nothing else to link to yet.",
      "No chapters yet.",
    ]);
    assert.equal(await composer().count(), 0);
    assert.equal(await page.locator(".entity-summary-input").getAttribute("placeholder"), "Write a summary…");
    assert.deepEqual(await page.locator(".entity-header-actions button").allInnerTexts(), ["Share", "History"]);
    assert.equal(
      await page.locator(".entity-header-actions button").first().getAttribute("title"),
      "Share as an image",
    );
    await page.locator(".entity-sidebar .sidebar-section-header .icon-button").click();
    assert.equal(await page.locator(".custom-field-label").inputValue(), "Field");
    assert.equal(await page.getByRole("button", { name: "Remove field Field" }).count(), 1);
    assert.equal(await page.locator(".form-button-danger").innerText(), "Delete entry");
  });

  it("keeps its header clear of the side column in narrower windows: the column moves below", async () => {
    await start({}, (w) => ({
      ...w,
      entities: w.entities.map((e) => (e.name === "Ana" ? { ...e, name: "Ana de Lisboa" } : e)),
    }));
    await openEntity(page, "Ana de Lisboa");
    for (const width of [1280, 1000, 640]) {
      await page.setViewportSize({ width, height: 800 });
      const seen = await page.evaluate(() => {
        const box = (el) => el.getBoundingClientRect();
        const side = box(document.querySelector(".entity-sidebar"));
        const main = box(document.querySelector(".main-panel-content"));
        const controls = [
          ".entity-name-input",
          ".category-select",
          ".entity-header-actions button",
          ".entity-tags-row input",
        ].flatMap((s) => [...document.querySelectorAll(s)]);
        const name = document.querySelector(".entity-name-input");
        return {
          nameShown: name.clientWidth >= name.scrollWidth && name.clientWidth > 0,
          hidden: controls
            .filter((el) => {
              const r = box(el);
              const underSide =
                r.left < side.right && r.right > side.left && r.top < side.bottom && r.bottom > side.top;
              return underSide || r.right > main.right || r.width === 0;
            })
            .map((el) => el.className || el.textContent),
        };
      });
      assert.deepEqual(seen, { nameShown: true, hidden: [] }, `${width} px`);
    }
  });
});

describe("tags", () => {
  it("suggests, adds and removes tags on an entry", async () => {
    const world = await start();
    await openEntity(page, "Ana");
    const field = page.locator(".tag-input-row input");
    const suggestions = page.locator(".tag-input-row .tag-suggestion-item");
    const chips = page.locator(".entity-tags-row .tag-chip");
    assert.deepEqual(await chips.allInnerTexts(), ["Magia ×"]);
    // The entry's own tags are never suggested.
    await field.fill("magia");
    assert.equal(await suggestions.count(), 0);
    await field.fill("AG");
    assert.deepEqual(await suggestions.allInnerTexts(), ["viagem"]);
    // Enter adds the typed text, trimmed, reusing a tag of that name in any case.
    await field.fill("  Viagem  ");
    await field.press("Enter");
    assert.deepEqual([await chips.allInnerTexts(), await field.inputValue()], [["Magia ×", "viagem ×"], ""]);
    await field.fill("Guerra");
    await page.getByRole("button", { name: "Adicionar tag", exact: true }).click();
    await field.fill("   ");
    await field.press("Enter");
    assert.deepEqual(await chips.allInnerTexts(), ["Magia ×", "viagem ×", "Guerra ×"]);
    // A pick by pointer keeps the focus in the field.
    await openEntity(page, "Bia");
    await field.fill("gu");
    await suggestions.first().waitFor();
    await suggestions.first().dispatchEvent("mousedown");
    assert.deepEqual(await chips.allInnerTexts(), ["Guerra ×"]);
    await openEntity(page, "Ana");
    const magia = page.getByRole("button", { name: "Remover tag Magia" });
    await magia.focus();
    await page.keyboard.press(" ");
    assert.deepEqual(await chips.allInnerTexts(), ["viagem ×", "Guerra ×"]);
    const w = await saved(page);
    assert.deepEqual(
      w.tags.map((t) => t.name),
      ["Magia", "viagem", "Guerra"],
    );
    assert.deepEqual(byName(w, "Ana").tags, [world.tags[1].id, w.tags[2].id]);
  });

  it("renames a tag on its page, lists what carries it and deletes it after the question", async () => {
    const world = await start();
    await page.locator(".sidebar-tags .tag-chip", { hasText: "viagem" }).click();
    const name = page.locator(".tag-page .entity-name-input");
    assert.equal(await name.inputValue(), "viagem");
    assert.equal(await page.locator(".tag-page .placeholder-note").innerText(), "1 item marcado com esta tag.");
    assert.deepEqual(await page.locator(".tag-page .form-label").allInnerTexts(), ["CAPÍTULOS"]);
    await name.fill("Viagens");
    await page.locator(".sidebar-tags .tag-chip", { hasText: "Viagens" }).waitFor();
    await page.locator(".tag-page .sidebar-list li button").focus();
    await page.keyboard.press("Enter");
    assert.equal(await page.locator(".chapter-title-input").inputValue(), "Chegada");

    await page.locator(".sidebar-tags .tag-chip", { hasText: "Magia" }).click();
    assert.deepEqual(await page.locator(".tag-page .form-label").allInnerTexts(), ["ENTIDADES"]);
    const entry = page.locator(".tag-page .sidebar-list li");
    assert.deepEqual(
      [await entry.textContent(), await entry.locator(".category-dot").evaluate((el) => el.style.background)],
      [" Ana", "rgb(200, 80, 40)"],
    );
    await page.locator(".tag-page .form-button-danger").click();
    assert.deepEqual(await confirm("Cancelar"), [
      "Excluir tag",
      'Excluir a tag "Magia"? Ela será removida de todos os capítulos e entidades.',
    ]);
    await page.locator(".tag-page .form-button-danger").click();
    await confirm("Confirmar");
    await page.locator(".tag-page").waitFor({ state: "detached" });
    const w = await saved(page);
    assert.deepEqual([w.tags.map((t) => t.name), byName(w, "Ana").tags], [["Viagens"], []]);
    assert.equal(world.tags.length, 2);
  });

  it("counts no items on the page of a tag nothing carries any more, in English too", async () => {
    await start({ locale: "en" });
    await openEntity(page, "Ana");
    await page.getByRole("button", { name: "Remove tag Magia" }).click();
    await page.locator(".sidebar-tags .tag-chip", { hasText: "Magia" }).click();
    assert.equal(await page.locator(".tag-page .placeholder-note").innerText(), "0 items tagged with this.");
    assert.equal(await page.locator(".tag-page .sidebar-list").count(), 0);
    assert.equal(await page.locator(".tag-page .form-button-danger").innerText(), "Delete tag");
  });
});
