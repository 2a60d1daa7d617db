// Every view and state an author meets, measured by axe-core in headless
// Chromium on the built page with the fake host, in both themes and both
// languages: none may have a serious or critical violation.

import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { browserSuite, installColours } from "./harness.mjs";
import { fake, lazyScripts, openShell, prefs, prefsFile, serveShellPage, worldFile } from "./shell-page.mjs";
import { file, sagaWorld, snapshot } from "./writing-world.mjs";
import { docOf } from "./world.mjs";

const axePath = createRequire(import.meta.url).resolve("axe-core");
const suite = browserSuite(serveShellPage, { pageErrors: false });

/** Runs axe-core on the page as it is and answers its serious and critical violations, one line a node. */
async function violations(page) {
  // Colours are measured as they end, not halfway through a fade: including a
  // fade that starts only once a part drawn a frame later appears.
  await page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    for (;;) {
      await frame();
      const fading = document
        .getAnimations()
        .filter((a) => a.playState === "running" && a.effect?.getTiming().iterations !== Infinity);
      if (fading.length === 0) return;
      await Promise.all(fading.map((a) => a.finished.catch(() => {})));
    }
  });
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ path: axePath });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .flatMap((v) =>
        v.nodes.map((n) => `${v.id}: ${n.target.join(" ")} — ${n.failureSummary?.split("\n")[1]?.trim() ?? ""}`),
      );
  });
}

/** Opens the page with the preferences and files given; the world "Saga" with a version history unless `world` is null. */
async function open({ locale, theme, values = {}, world = true, viewport, prepare, change = (w) => w }) {
  const saga = sagaWorld((w) => {
    w = change(w);
    const ana = w.entities.find((e) => e.name === "Ana");
    const partida = w.chapters.find((c) => c.title === "Partida");
    ana.relations = [{ id: "r-Ana-0", targetEntityId: w.entities.find((e) => e.name === "Bia").id, label: "irmã" }];
    const when = new Date(Date.now() - 86_400_000).toISOString();
    return {
      ...w,
      versionSnapshots: [
        snapshot(when, { chapters: [{ id: partida.id, content: docOf(["Primeiro rascunho."]) }], entities: [] }),
      ],
    };
  });
  const files = {
    [prefsFile]: prefs({ locale, themePreference: theme, ...(world && { lastOpenedFile: file }), ...values }),
  };
  if (world) files[file] = worldFile(saga);
  const { page } = await openShell(suite.browser, suite.server, { inside: true, files }, prepare);
  if (viewport) await page.setViewportSize(viewport);
  return page;
}

/** The walk over every view: `check(label)` measures the page as it stands. */
async function walk(locale, theme) {
  const found = [];
  const check = async (page, label) => {
    for (const v of await violations(page)) found.push(`[${label}] ${v}`);
    // One top-level heading names each page.
    const headings = await page.locator("h1").allTextContents();
    if (headings.length !== 1) found.push(`[${label}] ${headings.length} top-level headings: ${headings.join(" | ")}`);
  };
  const base = { locale, theme };

  // Consent, then the tour over the world.
  let page = await open({ ...base, values: { analyticsConsent: undefined, onboardingSeen: false } });
  await page.locator(".consent-screen").waitFor();
  await check(page, "consent");
  await page.locator(".consent-actions button").first().click();
  await page.locator(".onboarding-card, [role=dialog]").first().waitFor();
  await check(page, "tour");
  await page.close();

  // The start screen.
  page = await open({ ...base, world: false });
  await page.locator(".welcome-form").waitFor();
  await check(page, "start screen");
  await page.close();

  page = await open(base);
  await page.locator(".welcome-panel").waitFor();
  await check(page, "overview");

  const sidebar = page.locator(".sidebar");
  await sidebar.locator(".chapter-row", { hasText: "Partida" }).click();
  await page.locator(".ProseMirror .entity-mention").first().waitFor();
  await check(page, "chapter editor");
  await page.locator(".ProseMirror").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" [[A");
  await page.locator(".mention-popup").waitFor();
  await check(page, "mention menu");
  await page.keyboard.press("Escape");
  await page.locator(".history-toggle-button:not([aria-pressed])").click();
  await page.locator(".version-panel").waitFor();
  await check(page, "version history");
  await page.locator(".history-toggle-button:not([aria-pressed])").click();

  await sidebar.locator(".sidebar-list li", { hasText: /^Ana$/ }).click();
  await page.locator(".entity-page").waitFor();
  await check(page, "entry page");

  await sidebar.locator(".category-group .icon-button").first().click();
  await page.locator(".modal-card").waitFor();
  await check(page, "category dialog");
  await page.keyboard.press("Escape");
  await page.locator(".modal-card").waitFor({ state: "detached" });

  await sidebar.locator(".sidebar-list li", { hasText: /^Magia/ }).click();
  await page.locator(".tag-page").waitFor();
  await check(page, "tag page");

  await page.locator(".top-bar .top-bar-search").nth(1).click();
  await page.locator(".search-panel").waitFor();
  await page.locator(".search-panel input").first().fill("Ana");
  await page.waitForFunction(() => document.querySelectorAll(".search-panel .search-result-row").length > 0);
  await check(page, "search");

  await page.locator(".sidebar-footer .sidebar-nav-link").nth(1).click();
  await page.locator(".stats-page").waitFor();
  await check(page, "writing statistics");

  await page.locator(".sidebar-footer .sidebar-nav-link").nth(0).click();
  await page.locator(".map-page").waitFor();
  for (let mode = 0; mode < 3; mode++) {
    await page.locator(".map-mode").nth(mode).click();
    await page.waitForFunction(() => document.querySelector(".map-canvas")?.getAttribute("aria-busy") === "false");
    await check(page, `map ${mode}`);
  }

  await page.locator(".sidebar-footer .sidebar-search-button").click();
  await page.locator(".settings-page").waitFor();
  await check(page, "settings");

  await page.locator(".project-menu-button").click();
  await page.locator(".project-menu-dropdown").waitFor();
  await check(page, "project menu");
  await page.locator(".project-menu-item").nth(-2).click();
  await page.locator(".help-page").waitFor();
  await check(page, "help");

  await page.locator(".top-bar .top-bar-search").first().click();
  await page.locator(".publish-page").waitFor();
  const sections = await page.locator(".publish-rail-item").count();
  for (let s = 0; s < sections; s++) {
    await page.locator(".publish-rail-item").nth(s).click();
    await page.waitForFunction(
      (n) => document.querySelectorAll(".publish-rail-item")[n]?.classList.contains("active"),
      s,
    );
    await check(page, `publish section ${s}`);
  }

  await page.locator(".sidebar-nav-link").first().click();
  await page.locator(".welcome-panel").waitFor();
  await sidebar.locator(".chapter-row", { hasText: "Partida" }).click();
  await page.locator(".ProseMirror").click();
  await page.keyboard.press("Control+a");
  await page.locator(".editor-toolbar-share").click();
  await page.locator(".share-card-canvas").waitFor();
  await check(page, "share card");
  await page.keyboard.press("Escape");

  await page.keyboard.type("x");
  await fake(page, () => void (window.__closing = window.__kestrelonFake.requestClose()));
  await page.locator(".unsaved-dialog").waitFor();
  await check(page, "close question");
  await page.close();

  // The sidebar as a drawer.
  page = await open({ ...base, viewport: { width: 800, height: 700 } });
  await page.locator(".sidebar-rail").waitFor();
  await check(page, "rail");
  await page.locator(".sidebar-rail button").first().click();
  await page.locator(".sidebar-drawer.open").waitFor();
  await check(page, "drawer");
  await page.close();

  // The error page: a page module that cannot load.
  const lazy = lazyScripts(suite.server);
  page = await open({
    ...base,
    prepare: async (p) => {
      for (const f of lazy) await p.route(`**/assets/${f}`, (route) => route.abort());
    },
  });
  await page.locator(".error-boundary").waitFor();
  await check(page, "error page");
  await page.close();
  return found;
}

describe("every view measured by axe-core", () => {
  for (const locale of ["pt", "en"]) {
    for (const theme of ["light", "dark"]) {
      it(`has no serious or critical violation (${locale}, ${theme})`, async () => {
        const found = await walk(locale, theme);
        assert.deepEqual(found, []);
      });
    }
  }
});

/** What has the keyboard focus: its tag, class and accessible text, and whether it lies inside `selector`. */
const focused = (page, selector) =>
  page.evaluate((s) => {
    const el = document.activeElement;
    return {
      inside: !!el?.closest(s),
      what: `${el?.tagName} ${el?.className} ${el?.getAttribute("aria-label") ?? el?.textContent?.slice(0, 30)}`,
    };
  }, selector);

/** Presses Tab (or Shift+Tab) more times than the dialog has controls: the focus never leaves it. */
async function tabsStayIn(page, selector, key) {
  const controls = await page
    .locator(selector)
    .evaluate((d) => d.querySelectorAll("button, input, select, textarea, [tabindex]").length);
  for (let i = 0; i <= controls + 1; i++) {
    await page.keyboard.press(key);
    const now = await focused(page, selector);
    assert.ok(now.inside, `${key} ${i + 1} left the dialog for ${now.what}`);
  }
}

/** Waits until `locator` has the focus (a dialog hands it back as it goes); fails with `what` when it never does. */
async function gotFocus(locator, what) {
  const handle = await locator.elementHandle();
  await locator
    .page()
    .waitForFunction((el) => document.activeElement === el, handle)
    .catch(() => assert.fail(what));
}

describe("the keyboard focus of dialogs", () => {
  it("moves into a dialog, stays there under Tab and Shift+Tab, and goes back to its opener on Escape and on close", async () => {
    const page = await open({ locale: "pt", theme: "light" });
    suite.track(page);
    await page.locator(".welcome-panel").waitFor();

    // The category dialog: its name field takes the focus.
    const opener = page.locator(".sidebar").getByRole("button", { name: "Nova categoria" });
    await opener.focus();
    await page.keyboard.press("Enter");
    const dialog = ".modal-card";
    await page.locator(dialog).waitFor();
    await page.waitForFunction(() => document.activeElement?.matches(".modal-card input[type=text]"));
    await tabsStayIn(page, dialog, "Tab");
    await tabsStayIn(page, dialog, "Shift+Tab");
    await page.keyboard.press("Escape");
    await page.locator(dialog).waitFor({ state: "detached" });
    await gotFocus(opener, "Escape gives the focus back");

    // Closed with its close button, the same.
    await page.keyboard.press("Enter");
    await page.locator(dialog).waitFor();
    await page.locator(dialog).getByRole("button", { name: "Fechar" }).click();
    await page.locator(dialog).waitFor({ state: "detached" });
    await gotFocus(opener, "closing gives the focus back");

    // The yes/no question, over a chapter's delete button: the focus is in it and comes back.
    await page.locator(".sidebar .chapter-row", { hasText: "Partida" }).click();
    const remove = page.locator(".sidebar .chapter-row.active").getByRole("button", { name: "Excluir capítulo" });
    await remove.focus();
    await page.keyboard.press("Enter");
    const question = ".confirm-dialog-overlay .modal-card";
    await page.locator(question).waitFor();
    await page.waitForFunction((s) => document.activeElement?.closest(s) !== null, question);
    await tabsStayIn(page, question, "Tab");
    await page.keyboard.press("Escape");
    await page.locator(question).waitFor({ state: "detached" });
    await gotFocus(remove, "the question gives the focus back");

    // The share card, from the entry page.
    await page.locator(".sidebar-list li", { hasText: /^Ana$/ }).click();
    const share = page.locator(".entity-header-actions button").first();
    await share.focus();
    await page.keyboard.press("Enter");
    await page.locator(".share-card-canvas").waitFor();
    await page.waitForFunction(() => document.activeElement?.closest(".modal-card") !== null);
    await tabsStayIn(page, dialog, "Shift+Tab");
    await page.keyboard.press("Escape");
    await page.locator(dialog).waitFor({ state: "detached" });
    await gotFocus(share, "the share card gives the focus back");

    // The close question: Save has the focus, and Tab stays among its buttons.
    await page.locator(".entity-name-input").press("End");
    await page.keyboard.type("x");
    await fake(page, () => void (window.__closing = window.__kestrelonFake.requestClose()));
    await page.locator(".unsaved-dialog").waitFor();
    await tabsStayIn(page, ".unsaved-dialog", "Tab");
  });

  it("takes the tour's focus into its card and keeps it there; the closed drawer is out of the Tab order", async () => {
    let page = await open({ locale: "en", theme: "dark", values: { onboardingSeen: false } });
    suite.track(page);
    await page.locator(".onboarding-card").waitFor();
    await page.waitForFunction(() => document.activeElement?.closest(".onboarding-card") !== null);
    await tabsStayIn(page, ".onboarding-card", "Tab");
    await page.locator(".onboarding-card .form-button-primary").click();
    await tabsStayIn(page, ".onboarding-card", "Shift+Tab");

    page = await open({ locale: "en", theme: "light", viewport: { width: 800, height: 700 } });
    suite.track(page);
    await page.locator(".sidebar-rail").waitFor();
    for (let i = 0; i < 15; i++) {
      await page.keyboard.press("Tab");
      const now = await focused(page, ".sidebar-drawer");
      assert.equal(now.inside, false, `Tab ${i + 1} reached ${now.what} in the closed drawer`);
    }
    await page.getByRole("button", { name: "Open menu" }).click();
    await page.locator(".sidebar-drawer.open").waitFor();
    assert.equal(await page.locator(".sidebar-drawer").getAttribute("inert"), null);
  });
});

/** Presses Tab until the focused element matches `selector` (and holds `text`); fails after `limit` presses. */
async function tabTo(page, selector, text, limit = 80) {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press("Tab");
    const there = await page.evaluate(
      ([s, t]) => {
        const el = document.activeElement;
        return !!el?.matches(s) && (t === undefined || el.textContent.includes(t));
      },
      [selector, text],
    );
    if (there) return;
  }
  assert.fail(`${limit} presses of Tab never reached ${selector} ${text ?? ""}`);
}

/** Waits until the focus is on the main panel's heading, and answers its text. */
async function headingFocused(page, what) {
  const heading = await page
    .waitForFunction(
      () =>
        document.activeElement?.matches("main h1") &&
        !document.querySelector(".sidebar-drawer.open") &&
        document.activeElement.textContent,
    )
    .catch(async () => assert.fail(`${what}: the focus is on ${(await focused(page, "main")).what}`));
  return heading.jsonValue();
}

describe("the drawer of a narrow window", () => {
  it("closes on a choice made in it, by keyboard or by mouse, and leaves the focus on the chosen page's heading; Escape gives it back to the menu button", async () => {
    const page = await open({ locale: "pt", theme: "light", viewport: { width: 360, height: 500 } });
    suite.track(page);
    await page.locator(".welcome-panel").waitFor();
    const menu = page.getByRole("button", { name: "Abrir menu" });
    const drawer = page.locator(".sidebar-drawer.open");

    // By keyboard: the menu button, a chapter in the drawer.
    await tabTo(page, ".rail-button[aria-label='Abrir menu']");
    await page.keyboard.press("Enter");
    await drawer.waitFor();
    assert.equal(await menu.getAttribute("aria-expanded"), "true");
    await tabTo(page, ".sidebar-drawer .chapter-row .item-button", "Partida");
    await page.keyboard.press("Enter");
    assert.equal(await headingFocused(page, "a chapter chosen by keyboard"), "Partida");
    assert.equal(await menu.getAttribute("aria-expanded"), "false");
    // From the heading, Tab goes on into the chapter.
    await page.keyboard.press("Tab");
    assert.equal((await focused(page, ".chapter-pane")).inside, true, "Tab from the heading goes into the chapter");

    // By mouse: an entry, then the map from the drawer's footer (a page that loads on demand).
    await menu.click();
    await drawer.locator(".sidebar-list li", { hasText: /^Ana$/ }).click();
    assert.equal(await headingFocused(page, "an entry chosen by mouse"), "Ana");
    await menu.click();
    await drawer.locator(".sidebar-footer .sidebar-nav-link").first().click();
    await page.locator(".map-page").waitFor();
    assert.match(await headingFocused(page, "the map"), /\S/);

    // A publish section chosen in the drawer.
    await page.locator(".top-bar .top-bar-search").first().click();
    await page.locator(".publish-page").waitFor();
    await menu.click();
    await tabTo(page, ".sidebar-drawer .publish-rail-item", "Capa");
    await page.keyboard.press("Enter");
    assert.equal(await headingFocused(page, "a publish section"), "Capa");
    await menu.click();
    await drawer.locator(".publish-rail-item", { hasText: "Formato" }).click();
    assert.equal(await headingFocused(page, "a publish section by mouse"), "Formato");

    // Put away with Escape, or with a click beside it: the focus it held goes back to the menu button.
    await menu.focus();
    await page.keyboard.press("Enter");
    await drawer.waitFor();
    await tabTo(page, ".sidebar-drawer button");
    await page.keyboard.press("Escape");
    await drawer.waitFor({ state: "detached" });
    await gotFocus(menu, "Escape gives the focus back to the menu button");
    await menu.click();
    await drawer.waitFor();
    await page.mouse.click(350, 250);
    await drawer.waitFor({ state: "detached" });

    // What leaves the drawer open: a section toggle.
    await page.getByRole("button", { name: "Visão geral" }).click();
    await page.locator(".welcome-panel").waitFor();
    await menu.click();
    await drawer.locator(".section-toggle").first().click();
    assert.equal(await drawer.count(), 1);
  });
});

/**
 * How the focused element shows its focus, measured on the page: its key (to
 * know it again), whether it lies inside `within`, and what is wrong, if
 * anything — no outline or box shadow (on it, on the box that draws it, or on
 * the pseudo-element that covers it), one under 3:1 against its ground, one
 * that a box which hides its overflow or the window cuts off, or something
 * else drawn over its centre (a sticky bar).
 */
async function focusShown(page, within) {
  await installColours(page);
  return page.evaluate((within) => {
    const el = document.activeElement;
    if (!el || el === document.body) return { key: "body", inside: false, fault: "the focus fell to the page's body" };
    const seen = (window.__focusSeen ??= new WeakSet());
    const again = seen.has(el);
    seen.add(el);
    const name = `${el.tagName.toLowerCase()}.${[...el.classList].join(".")} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().slice(0, 30)}"`;
    const inside = within === null || !!el.closest(within);
    if (!inside || again) return { key: name, inside, again };
    // Colours here carry their alpha from 0 to 1.
    const rgba = (css) => window.__colours.rgba(css).map((v, i) => (i === 3 ? v / 255 : v));
    const over = (top, under) => [0, 1, 2].map((k) => top[k] * top[3] + under[k] * (1 - top[3])).concat(1);
    const ratio = window.__colours.contrast;
    /** The colour under `from`: the backgrounds from it up, laid over one another. */
    const groundUnder = (from) => {
      const layers = [];
      for (let a = from; a; a = a.parentElement) {
        const c = rgba(getComputedStyle(a).backgroundColor);
        if (c[3] > 0) layers.push(c);
        if (c[3] === 1) break;
      }
      return layers.reduceRight(
        (under, top) => over(top, under),
        rgba(getComputedStyle(document.body).backgroundColor),
      );
    };
    // A control hidden under the box that draws it (a check box) shows its
    // focus on that box; an editing surface, on the frame around it.
    let shown = el;
    const own = el.getBoundingClientRect();
    if (own.width <= 1 || own.height <= 1) shown = el.nextElementSibling ?? el.parentElement;
    else if (el.isContentEditable) shown = el.closest(".chapter-editor-content") ?? el;
    const marks = [];
    for (const pseudo of [null, "::after", "::before"]) {
      const s = getComputedStyle(shown, pseudo);
      if (pseudo && s.content === "none") continue;
      const offset = parseFloat(s.outlineOffset) || 0;
      if (s.outlineStyle !== "none" && parseFloat(s.outlineWidth) >= 1)
        marks.push({
          colour: rgba(s.outlineColor),
          spread: Math.max(0, offset + parseFloat(s.outlineWidth)),
          inside: offset < 0,
        });
      // A ring drawn as a sharp shadow (no blur); a soft one is the card's depth, not a focus mark.
      for (const shadow of s.boxShadow === "none" ? [] : s.boxShadow.split(/,(?![^(]*\))/)) {
        const colour = /rgba?\([^)]*\)/.exec(shadow)?.[0];
        const inset = /inset/.test(shadow);
        const [x = 0, y = 0, blur = 0, grow = 0] =
          shadow
            .replace(/rgba?\([^)]*\)/g, "")
            .match(/-?[\d.]+px/g)
            ?.map(parseFloat) ?? [];
        if (colour && blur === 0 && (x || y || grow))
          marks.push({
            colour: rgba(colour),
            spread: inset ? 0 : Math.max(Math.abs(x), Math.abs(y)) + grow,
            inside: inset,
          });
      }
    }
    if (marks.length === 0) return { key: name, inside, fault: `${name} shows no focus outline or ring` };
    const faults = [];
    const best = Math.max(
      ...marks.map((m) =>
        ratio(
          over(m.colour, groundUnder(m.inside ? shown : shown.parentElement)),
          groundUnder(m.inside ? shown : shown.parentElement),
        ),
      ),
    );
    if (best < 3) faults.push(`its focus ring has ${best.toFixed(2)}:1 against its ground`);
    const spread = Math.max(...marks.map((m) => m.spread));
    const r = shown.getBoundingClientRect();
    const ring = { left: r.left - spread, top: r.top - spread, right: r.right + spread, bottom: r.bottom + spread };
    const vw = document.documentElement.clientWidth;
    const vh = document.documentElement.clientHeight;
    // A box larger than the window (the map, a long text) need only show where it is.
    const larger = r.width > vw || r.height > vh;
    if (!larger && (ring.left < -0.5 || ring.top < -0.5 || ring.right > vw + 0.5 || ring.bottom > vh + 0.5))
      faults.push(
        `its ring lies outside the window (${Math.round(ring.left)},${Math.round(ring.top)}..${Math.round(ring.right)},${Math.round(ring.bottom)} of ${vw}×${vh})`,
      );
    for (let a = shown.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      const st = getComputedStyle(a);
      if (st.overflowX === "visible" && st.overflowY === "visible") continue;
      const b = a.getBoundingClientRect();
      const box = {
        left: b.left + a.clientLeft,
        top: b.top + a.clientTop,
        right: b.left + a.clientLeft + a.clientWidth,
        bottom: b.top + a.clientTop + a.clientHeight,
      };
      const cutX =
        st.overflowX !== "visible" &&
        r.width < box.right - box.left &&
        (ring.left < box.left - 0.5 || ring.right > box.right + 0.5);
      const cutY =
        st.overflowY !== "visible" &&
        r.height < box.bottom - box.top &&
        (ring.top < box.top - 0.5 || ring.bottom > box.bottom + 0.5);
      if (cutX || cutY) {
        const at = (q) => `${Math.round(q.left)},${Math.round(q.top)}..${Math.round(q.right)},${Math.round(q.bottom)}`;
        faults.push(
          `its ring (${at(ring)}) is cut off by ${a.tagName.toLowerCase()}.${[...a.classList].join(".")} (${at(box)})`,
        );
        break;
      }
      if (st.position === "fixed") break;
    }
    const cx = (Math.max(r.left, 0) + Math.min(r.right, vw)) / 2;
    const cy = (Math.max(r.top, 0) + Math.min(r.bottom, vh)) / 2;
    const hit = document.elementFromPoint(cx, cy);
    if (
      !hit ||
      !(
        el.contains(hit) ||
        shown.contains(hit) ||
        (hit.contains(shown) && getComputedStyle(shown).pointerEvents === "none")
      )
    )
      faults.push(
        `${hit ? `${hit.tagName.toLowerCase()}.${[...hit.classList].join(".")}` : "nothing"} lies over its centre`,
      );
    // Its size as a target: 24 × 24 px at least, or a 24 px circle around it
    // that meets no other target, nor such a circle around a small one.
    /** What a pointer hits: a hidden check box's label; a button whose ::after covers its list item, the item. */
    const hitBox = (o) => {
      const box = o.getBoundingClientRect();
      if ((box.width <= 1 || box.height <= 1) && o.labels?.[0]) return o.labels[0].getBoundingClientRect();
      const after = getComputedStyle(o, "::after");
      if (after.content !== "none" && after.position === "absolute" && o.offsetParent)
        return o.offsetParent.getBoundingClientRect();
      return box;
    };
    const target = own.width <= 1 || own.height <= 1 ? (el.labels?.[0] ?? shown) : el;
    const t = hitBox(target);
    const small = (q) => q.width < 23.5 || q.height < 23.5;
    if (small(t)) {
      const cx = (t.left + t.right) / 2;
      const cy = (t.top + t.bottom) / 2;
      const targets = [
        ...document.querySelectorAll(
          "button, input, select, textarea, a[href], [role='button'], [role='option'], [tabindex]:not([tabindex='-1'])",
        ),
      ]
        .filter(
          (o) =>
            o !== el &&
            o !== target &&
            !o.contains(target) &&
            !target.contains(o) &&
            !o.closest("[inert], .visually-hidden, .publish-visually-hidden") &&
            o.getClientRects().length > 0,
        )
        .map((o) => ({ o, r: hitBox(o) }))
        .filter(({ o, r: q }) => q.width > 0 && q.height > 0 && !o.contains(el));
      const near = targets.find(({ r: q }) => {
        if (small(q)) return Math.hypot((q.left + q.right) / 2 - cx, (q.top + q.bottom) / 2 - cy) < 24;
        const dx = Math.max(q.left - cx, 0, cx - q.right);
        const dy = Math.max(q.top - cy, 0, cy - q.bottom);
        return Math.hypot(dx, dy) < 12;
      });
      if (near)
        faults.push(
          `a target of ${Math.round(t.width)}×${Math.round(t.height)} px with ${near.o.tagName.toLowerCase()}.${[...near.o.classList].join(".")} within 24 px`,
        );
    }
    return { key: name, inside, fault: faults.length ? `${name}: ${faults.join("; ")}` : undefined };
  }, within);
}

/**
 * Presses Tab from where the focus is until it leaves `within` (null: the
 * whole page) or comes back to where it was, and answers the faults of the
 * focus indicators met on the way.
 */
async function tabWalk(page, within, limit = 160) {
  // Measured as things end, not halfway through a card's or a drawer's entrance.
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getTiming().iterations !== Infinity)
        .map((a) => a.finished.catch(() => {})),
    ),
  );
  const faults = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press("Tab");
    const at = await focusShown(page, within);
    if (!at.inside || at.again) return i > 0 ? faults : [...faults, `Tab met no control in ${within ?? "the page"}`];
    if (at.fault) faults.push(at.fault);
  }
  return [...faults, `Tab never left ${within ?? "the page"} in ${limit} presses`];
}

describe("the keyboard focus is always seen", () => {
  for (const viewport of [
    { width: 360, height: 500 },
    { width: 1280, height: 800 },
  ]) {
    for (const theme of ["light", "dark"]) {
      it(`shows the focus of every control a Tab reaches, whole and uncovered, each a target of 24 px or spaced apart, at ${viewport.width} × ${viewport.height} (${theme})`, async () => {
        const page = await open({ locale: "pt", theme, viewport });
        suite.track(page);
        const narrow = viewport.width <= 900;
        const faults = new Set();
        const note = (label, found) => found.forEach((f) => faults.add(`[${label}] ${f}`));
        const sidebar = async () => {
          if (narrow) {
            await page.getByRole("button", { name: "Abrir menu" }).click();
            await page.locator(".sidebar-drawer.open").waitFor();
          }
          return page.locator(".sidebar");
        };
        /** Tab through the main panel, from its heading. */
        const main = async (label) => {
          await page.waitForFunction(
            () => !document.querySelector(".sidebar-drawer.open") && document.querySelector("main h1"),
          );
          await page.evaluate(() => {
            window.__focusSeen = new WeakSet();
            const h = document.querySelector("main h1");
            h.tabIndex = -1;
            h.focus();
          });
          note(label, await tabWalk(page, "main"));
        };
        await page.locator(".welcome-panel").waitFor();
        // The whole page once: the top bar, the sidebar or its rail, the overview.
        note("overview", await tabWalk(page, null));
        if (narrow) {
          await sidebar();
          await page.evaluate(() => (window.__focusSeen = new WeakSet()));
          // From the menu button: the rail's other buttons, then the drawer.
          note("drawer", await tabWalk(page, ".sidebar-drawer, .sidebar-rail"));
          await page.keyboard.press("Escape");
        }
        const views = [
          ["chapter", async () => (await sidebar()).locator(".chapter-row", { hasText: "Partida" }).click()],
          ["entry", async () => (await sidebar()).locator(".sidebar-list li", { hasText: /^Ana$/ }).click()],
          ["tag", async () => (await sidebar()).locator(".sidebar-list li", { hasText: /^Magia/ }).click()],
          [
            "search",
            async () => {
              await page.locator(".top-bar .top-bar-search").nth(1).click();
              await page.locator(".search-panel input").first().fill("Ana");
              await page.waitForFunction(
                () => document.querySelectorAll(".search-panel .search-result-row").length > 0,
              );
            },
          ],
          [
            "writing statistics",
            async () => (await sidebar()).locator(".sidebar-footer .sidebar-nav-link").nth(1).click(),
          ],
          [
            "map",
            async () => {
              await (await sidebar()).locator(".sidebar-footer .sidebar-nav-link").nth(0).click();
              await page.waitForFunction(
                () => document.querySelector(".map-canvas")?.getAttribute("aria-busy") === "false",
              );
            },
          ],
          ["settings", async () => (await sidebar()).locator(".sidebar-footer .sidebar-search-button").click()],
          [
            "help",
            async () => {
              await page.locator(".project-menu-button").click();
              await page.locator(".project-menu-item").nth(-2).click();
            },
          ],
        ];
        for (const [label, go] of views) {
          await go();
          await main(label);
        }
        await page.locator(".top-bar .top-bar-search").first().click();
        await page.locator(".publish-page").waitFor();
        if (!narrow) {
          await page.locator(".publish-rail-item").first().focus();
          await page.evaluate(() => (window.__focusSeen = new WeakSet()));
          note("publish rail", await tabWalk(page, ".publish-rail"));
        }
        const sections = await page.locator(".publish-rail-item").count();
        for (let s = 0; s < sections; s++) {
          await (await sidebar()).locator(".publish-rail-item").nth(s).click();
          await page.waitForFunction(
            (n) => document.querySelectorAll(".publish-rail-item")[n]?.classList.contains("active"),
            s,
          );
          await main(`publish section ${s + 1}`);
        }
        // A dialog: the category form.
        await page
          .locator(".sidebar-nav-link")
          .first()
          .or(page.getByRole("button", { name: "Visão geral" }))
          .first()
          .click();
        await (await sidebar()).getByRole("button", { name: "Nova categoria" }).click();
        await page.locator(".modal-card").waitFor();
        await page.evaluate(() => (window.__focusSeen = new WeakSet()));
        note("category dialog", await tabWalk(page, ".modal-card"));
        assert.deepEqual([...faults], []);
      });
    }
  }
});

/** What the polite live region says, once it says what `expected` matches. */
async function said(page, expected) {
  const region = page.locator("[role=status][aria-live=polite]");
  await page.waitForFunction(
    ([source, flags]) =>
      new RegExp(source, flags).test(document.querySelector("[role=status][aria-live=polite]")?.textContent ?? ""),
    [expected.source, expected.flags],
  );
  return (await region.textContent()).trim();
}

describe("what is said to assistive technology", () => {
  it("says the unsaved mark and the save, the search counts, an export's start, file and failure, and a refused file; the page's language follows the interface's", async () => {
    const page = await open({
      locale: "pt",
      theme: "light",
      change: (w) => ({ ...w, publish: { format: "markdown" } }),
    });
    suite.track(page);
    await page.locator(".welcome-panel").waitFor();
    assert.equal(await page.locator("[role=status][aria-live=polite]").count(), 1, "one live region");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "pt-BR");

    await page.locator(".sidebar .chapter-row", { hasText: "Partida" }).click();
    await page.locator(".ProseMirror").click();
    await page.keyboard.type("x");
    assert.equal(await said(page, /não salvas/), "Alterações não salvas");
    await page.keyboard.press("Control+s");
    assert.equal(await said(page, /^Alterações salvas$/), "Alterações salvas");

    await page.locator(".top-bar .top-bar-search").nth(1).click();
    await page.locator(".search-input").fill("Ana");
    assert.match(
      await said(page, /^Títulos/),
      /^Títulos: \d+ resultados? · Conteúdo: \d+ trechos? · Tags: \d+ resultados?$/,
    );

    // An export: started, then the file it wrote, in the footer too.
    await page.locator(".top-bar .top-bar-search").first().click();
    await page.locator(".publish-export-button").waitFor();
    await fake(page, () => window.__kestrelonFake.saveAnswers.push("/home/user/Livros/Saga.md"));
    await page.locator(".publish-export-button").click();
    assert.equal(await said(page, /gravado/), "Livro gravado em Saga.md.");
    assert.equal(await page.locator(".publish-footer-note").textContent(), "Livro gravado em Saga.md.");

    // A failed export: the error box, the footer's note gone, and the failure said.
    await fake(page, () => {
      window.__kestrelonFake.saveAnswers.push("/home/user/Livros/Saga.md");
      window.__kestrelonFake.failures.set("fs.writeFile", "disco cheio");
    });
    await page.locator(".publish-export-button").click();
    assert.equal(await said(page, /exportar/), "Não foi possível exportar: disco cheio");
    await page.locator(".publish-footer-note").waitFor({ state: "detached" });

    // A refused world file.
    await fake(page, () => {
      window.__kestrelonFake.files.set("/home/user/ruim.kestrel", "isto não é um mundo");
      window.__kestrelonFake.openAnswers.push("/home/user/ruim.kestrel");
    });
    await page.keyboard.press("Control+o");
    assert.match(await said(page, /abrir o arquivo/), /^Não foi possível abrir o arquivo: /);

    await page.locator(".sidebar-footer .sidebar-search-button").click();
    await page.locator(".settings-page").waitFor();
    await page.locator(".settings-segment", { hasText: /^English$/ }).click();
    await page.waitForFunction(() => document.documentElement.lang === "en-US");
  });
});

describe("the [[ menu and the mentions by keyboard", () => {
  it("is a list box the text names: its options, the highlighted one, and its count said; Ctrl+Enter opens the mention at the caret", async () => {
    const page = await open({ locale: "pt", theme: "light" });
    suite.track(page);
    await page.locator(".sidebar .chapter-row", { hasText: "Partida" }).click();
    const surface = page.locator(".ProseMirror");
    await surface.locator(".entity-mention").first().waitFor();
    await surface.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" [[A");
    const list = page.locator(".mention-popup [role=listbox]");
    await list.waitFor();
    await page.waitForFunction(() => document.querySelector(".ProseMirror").hasAttribute("aria-activedescendant"));
    const state = () =>
      page.evaluate(() => {
        const editor = document.querySelector(".ProseMirror");
        const active = editor.getAttribute("aria-activedescendant");
        return {
          controls:
            editor.getAttribute("aria-controls") === document.querySelector(".mention-popup [role=listbox]")?.id,
          active: active && document.getElementById(active)?.textContent,
          selected: [...document.querySelectorAll(".mention-popup [role=option][aria-selected=true]")].map(
            (o) => o.id === active,
          ),
          focus: document.activeElement === editor,
        };
      });
    const options = await list.locator("[role=option]").allTextContents();
    assert.ok(options.length >= 2, options.join(" | "));
    assert.deepEqual(await state(), { controls: true, active: options[0], selected: [true], focus: true });
    assert.match(await said(page, /vincular/), /^vincular "A" · \d+ resultado\(s\)$/);
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(
      (o) =>
        document.getElementById(document.querySelector(".ProseMirror").getAttribute("aria-activedescendant"))
          ?.textContent === o,
      options[1],
    );
    assert.deepEqual(await state(), { controls: true, active: options[1], selected: [true], focus: true });
    await page.keyboard.press("Escape");
    await page.locator(".mention-popup").waitFor({ state: "detached" });
    await page.waitForFunction(() => !document.querySelector(".ProseMirror").hasAttribute("aria-controls"));
    assert.equal(await surface.getAttribute("aria-activedescendant"), null);

    // The text begins with a mention of Ana: the caret before it, Ctrl+Enter opens her page. The caret is set
    // through the editor (where Ctrl+Home puts it is the browser's: under load Chromium once left it elsewhere).
    await page.evaluate(() => document.querySelector(".ProseMirror").editor.chain().focus().setTextSelection(1).run());
    await page.waitForFunction(() => {
      const editor = document.querySelector(".ProseMirror");
      return (
        document.activeElement === editor &&
        editor.editor.view.state.selection.$from.nodeAfter?.type.name === "entityMention"
      );
    });
    await page.keyboard.press("Control+Enter");
    await page.locator(".entity-page").waitFor();
    assert.equal(await page.locator(".entity-name-input").inputValue(), "Ana");
  });
});

/** Whether anything of the page scrolls sideways: the page itself, or any box wider than it shows (but the map and the cover stage, pictures that keep their size). */
const sideways = (page) =>
  page.evaluate(() => {
    const wide = [document.scrollingElement, ...document.querySelectorAll("body *")].filter((el) => {
      const s = getComputedStyle(el);
      const scrolls = el === document.scrollingElement || /(auto|scroll)/.test(s.overflowX);
      return (
        scrolls &&
        el.scrollWidth > el.clientWidth + 1 &&
        el.clientWidth > 0 &&
        !el.closest(".map-body, .publish-cover-stage, .ProseMirror pre")
      );
    });
    return wide.map((el) => `${el.tagName}.${el.className} ${el.scrollWidth}>${el.clientWidth}`);
  });

/**
 * What an author would find cut off or overlapped, measured on the page's
 * real layout: a control or a text that lies outside the window, or outside
 * a box that clips it without scrolling; a text that does not fit the box
 * that hides its overflow, unless the box names the whole text in its title;
 * two controls or texts drawn over each other. While a dialog is open only
 * the dialog counts: the rest lies under its veil. The map's drawing and the
 * cover picture are pictures, not text.
 */
const cutOrOverlapped = (page) =>
  page.evaluate(() => {
    const faults = [];
    const modal = document.querySelector(".modal-card, .onboarding-card");
    const scope = modal ?? document.body;
    const name = (el) =>
      `${el.tagName.toLowerCase()}.${[...el.classList].join(".")} "${(el.textContent ?? "").trim().slice(0, 24)}"`;
    const shown = (el) => {
      if (
        el.closest(
          "[inert], [aria-hidden='true'], .visually-hidden, .publish-visually-hidden, .map-body, .cover-preview, .share-card-preview, .ProseMirror pre",
        )
      )
        return false;
      const s = getComputedStyle(el);
      const r = el.getBoundingClientRect();
      return s.visibility !== "hidden" && r.width > 0 && r.height > 0;
    };
    const control = (el) =>
      el.matches("button, input, select, textarea, a[href], [role='button'], [role='option'], [role='tab']");
    const holdsText = (el) =>
      [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== "");
    const items = [...scope.querySelectorAll("*")].filter(
      (el) => (control(el) || (holdsText(el) && !el.closest("button, [role='button'], a[href], select"))) && shown(el),
    );
    const vw = document.documentElement.clientWidth;
    /** The element's box, widened to its own text where the text runs out of it. */
    const extent = (el) => {
      const r = el.getBoundingClientRect();
      let { left, top, right, bottom } = r;
      for (const n of el.childNodes) {
        if (n.nodeType !== Node.TEXT_NODE || n.textContent.trim() === "") continue;
        const range = document.createRange();
        range.selectNodeContents(n);
        const t = range.getBoundingClientRect();
        if (t.width === 0) continue;
        left = Math.min(left, t.left);
        top = Math.min(top, t.top);
        right = Math.max(right, t.right);
        bottom = Math.max(bottom, t.bottom);
      }
      return { left, top, right, bottom };
    };
    for (const el of items) {
      const r = extent(el);
      if (r.left < -1 || r.right > vw + 1) {
        faults.push(`${name(el)} lies outside the window (${Math.round(r.left)}..${Math.round(r.right)} of ${vw})`);
        continue;
      }
      for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
        const s = getComputedStyle(a);
        const box = a.getBoundingClientRect();
        const hidesX = /hidden|clip/.test(s.overflowX);
        const hidesY = /hidden|clip/.test(s.overflowY);
        if (
          (hidesX && (r.left < box.left - 1 || r.right > box.right + 1)) ||
          (hidesY && (r.top < box.top - 1 || r.bottom > box.bottom + 1))
        ) {
          faults.push(`${name(el)} is cut off by ${name(a)}`);
          break;
        }
      }
    }
    for (const el of items) {
      const s = getComputedStyle(el);
      if (!holdsText(el) || !/hidden|clip/.test(s.overflowX + s.overflowY)) continue;
      const text = el.textContent.trim();
      if (el.closest("[title]")?.getAttribute("title")?.includes(text)) continue;
      if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1)
        faults.push(
          `${name(el)} shows only part of its text (${el.scrollWidth}×${el.scrollHeight} in ${el.clientWidth}×${el.clientHeight})`,
        );
    }
    // What shows of each: its line boxes, within the window and within every
    // box around it that clips or scrolls (text scrolled away under a panel
    // is not drawn over it).
    const vh = document.documentElement.clientHeight;
    const showing = (el) => {
      let clip = { left: 0, top: 0, right: vw, bottom: vh };
      for (let a = el; a.parentElement && getComputedStyle(a).position !== "fixed";) {
        a = a.parentElement;
        const s = getComputedStyle(a);
        const r = a.getBoundingClientRect();
        if (s.overflowX !== "visible")
          clip = { ...clip, left: Math.max(clip.left, r.left), right: Math.min(clip.right, r.right) };
        if (s.overflowY !== "visible")
          clip = { ...clip, top: Math.max(clip.top, r.top), bottom: Math.min(clip.bottom, r.bottom) };
      }
      return [...el.getClientRects()]
        .map((r) => ({
          left: Math.max(r.left, clip.left),
          top: Math.max(r.top, clip.top),
          right: Math.min(r.right, clip.right),
          bottom: Math.min(r.bottom, clip.bottom),
        }))
        .filter((r) => r.right - r.left > 0 && r.bottom - r.top > 0);
    };
    const parts = items.map((el) => [el, showing(el)]);
    for (let i = 0; i < parts.length; i++) {
      for (let j = i + 1; j < parts.length; j++) {
        const [a, ps] = parts[i];
        const [b, qs] = parts[j];
        if (a.contains(b) || b.contains(a)) continue;
        for (const p of ps) {
          const q = qs.find(
            (q) =>
              Math.min(p.right, q.right) - Math.max(p.left, q.left) > 2 &&
              Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top) > 2,
          );
          if (q) {
            faults.push(
              `${name(a)} and ${name(b)} overlap (${Math.round(Math.min(p.right, q.right) - Math.max(p.left, q.left))}×${Math.round(Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top))})`,
            );
            break;
          }
        }
      }
    }
    return faults;
  });

/** The box of the first element `selector` finds, and the window's size. */
const box = (page, selector) =>
  page.evaluate((s) => {
    const r = document.querySelector(s)?.getBoundingClientRect();
    return (
      r && {
        left: r.left,
        top: r.top,
        right: r.right,
        bottom: r.bottom,
        width: r.width,
        height: r.height,
        vw: innerWidth,
        vh: innerHeight,
      }
    );
  }, selector);

/** The text-spacing overrides an author's own style sheet may set (WCAG 1.4.12). */
const textSpacing = `
  * { line-height: 1.5 !important; letter-spacing: 0.12em !important; word-spacing: 0.16em !important; }
  p { margin-bottom: 2em !important; }
`;

describe("small windows, large text and wide spacing", () => {
  for (const setting of [
    { name: "a 360 × 500 window", viewport: { width: 360, height: 500 } },
    { name: "the 1280 × 800 window at 200 %", viewport: { width: 640, height: 400 } },
    { name: "a 320 px wide window", viewport: { width: 320, height: 640 } },
    {
      name: "text twice its size (the root's font size doubled)",
      viewport: { width: 1280, height: 800 },
      css: "html { font-size: 200% !important; }",
    },
    { name: "wide text spacing", viewport: { width: 1280, height: 800 }, css: textSpacing },
    { name: "wide text spacing in a 360 × 500 window", viewport: { width: 360, height: 500 }, css: textSpacing },
  ]) {
    it(`with ${setting.name} nothing is cut off, overlapped or scrolls sideways; the chapter title is usable, the version panel leaves the chapter, and every dialog's buttons can be reached`, async () => {
      const { viewport } = setting;
      const page = await open({
        locale: "pt",
        theme: "light",
        viewport,
        prepare: async (p) => {
          if (setting.css)
            await p.addInitScript(
              (css) =>
                addEventListener("DOMContentLoaded", () =>
                  document.head.append(Object.assign(document.createElement("style"), { textContent: css })),
                ),
              setting.css,
            );
        },
      });
      suite.track(page);
      const faults = [];
      const measure = async (label) => {
        for (const f of await sideways(page)) faults.push(`[${label}] scrolls sideways: ${f}`);
        for (const f of await cutOrOverlapped(page)) faults.push(`[${label}] ${f}`);
      };
      const narrow = viewport.width <= 900;
      /** The sidebar, opened as a drawer in a narrow window. */
      const sidebar = async () => {
        if (narrow) {
          await page.getByRole("button", { name: "Abrir menu" }).click();
          await page.locator(".sidebar-drawer.open").waitFor();
        }
        return page.locator(".sidebar");
      };
      await page.locator(".welcome-panel").waitFor();
      if (setting.css)
        assert.notEqual(
          await page.evaluate(
            () => getComputedStyle(document.body).letterSpacing + getComputedStyle(document.documentElement).fontSize,
          ),
          "normal16px",
          "the setting's style sheet is in force",
        );
      await measure("overview");

      await (await sidebar()).locator(".chapter-row", { hasText: "Partida" }).click();
      await page.locator(".chapter-title-input").waitFor();
      await page.locator(".sidebar-drawer.open").waitFor({ state: "detached" });
      const title = await box(page, ".chapter-title-input");
      assert.ok(title.width >= 120 && title.right <= title.vw, `the chapter title is ${JSON.stringify(title)}`);
      await measure("chapter");

      await page.locator(".history-toggle-button:not([aria-pressed])").click();
      await page.locator(".version-panel").waitFor();
      const panel = await box(page, ".version-panel");
      // The chapter shows in its own panel, which scrolls: that panel is what the version panel must leave.
      const chapterPanel = await box(page, ".main-panel");
      const overlap =
        Math.max(0, Math.min(panel.right, chapterPanel.right) - Math.max(panel.left, chapterPanel.left)) *
        Math.max(0, Math.min(panel.bottom, chapterPanel.bottom) - Math.max(panel.top, chapterPanel.top));
      assert.equal(
        overlap,
        0,
        `the version panel ${JSON.stringify(panel)} covers the chapter ${JSON.stringify(chapterPanel)}`,
      );
      // Beside the rail (72 px) in the narrowest window.
      assert.ok(
        chapterPanel.height >= 150 && chapterPanel.width >= Math.min(250, viewport.width - 72),
        `the chapter keeps ${JSON.stringify(chapterPanel)}`,
      );
      await measure("version panel");
      await page.locator(".history-toggle-button:not([aria-pressed])").click();
      await page.locator(".version-panel").waitFor({ state: "detached" });

      // The dialogs: each within the window, its last button reachable by scrolling inside it.
      const dialogs = [
        [
          "share card",
          async () => {
            await page.locator(".ProseMirror").click();
            await page.keyboard.press("Control+a");
            await page.locator(".editor-toolbar-share").click();
            await page.locator(".share-card-canvas").waitFor();
          },
        ],
        ["category", async () => (await sidebar()).getByRole("button", { name: "Nova categoria" }).click()],
      ];
      for (const [name, openIt] of dialogs) {
        await openIt();
        const card = page.locator(".modal-card");
        await card.waitFor();
        const c = await box(page, ".modal-card");
        assert.ok(
          c.left >= 0 && c.top >= 0 && c.right <= c.vw + 0.5 && c.bottom <= c.vh + 0.5,
          `${name}: the card ${JSON.stringify(c)} leaves the window`,
        );
        const last = card.getByRole("button").last();
        await last.scrollIntoViewIfNeeded();
        const b = await last.boundingBox();
        assert.ok(
          b.y >= 0 && b.y + b.height <= viewport.height + 0.5,
          `${name}: its last button lies at ${JSON.stringify(b)}`,
        );
        await measure(name);
        await page.keyboard.press("Escape");
        await card.waitFor({ state: "detached" });
      }
      // The other pages.
      const pages = [
        [
          "entry",
          async () => (await sidebar()).locator(".sidebar-list li", { hasText: /^Ana$/ }).click(),
          ".entity-page",
        ],
        [
          "search",
          async () => {
            await page.locator(".top-bar .top-bar-search").nth(1).click();
            await page.locator(".search-panel input").first().fill("Ana");
            await page.waitForFunction(() => document.querySelectorAll(".search-panel .search-result-row").length > 0);
          },
          ".search-panel",
        ],
        ["tag", async () => (await sidebar()).locator(".sidebar-list li", { hasText: /^Magia/ }).click(), ".tag-page"],
        [
          "writing statistics",
          async () => (await sidebar()).locator(".sidebar-footer .sidebar-nav-link").nth(1).click(),
          ".stats-page",
        ],
        [
          "map",
          async () => {
            await (await sidebar()).locator(".sidebar-footer .sidebar-nav-link").nth(0).click();
            await page.waitForFunction(
              () => document.querySelector(".map-canvas")?.getAttribute("aria-busy") === "false",
            );
          },
          ".map-page",
        ],
        [
          "settings",
          async () => (await sidebar()).locator(".sidebar-footer .sidebar-search-button").click(),
          ".settings-page",
        ],
        [
          "help",
          async () => {
            await page.locator(".project-menu-button").click();
            await page.locator(".project-menu-item").nth(-2).click();
          },
          ".help-page",
        ],
        ["publish", async () => page.locator(".top-bar .top-bar-search").first().click(), ".publish-page"],
      ];
      for (const [name, go, shows] of pages) {
        await go();
        await page.locator(shows).waitFor();
        await page.waitForFunction(() => !document.querySelector(".sidebar-drawer.open"));
        await measure(name);
      }
      // Each section of the publish page.
      const sections = await page.locator(".publish-rail-item").count();
      for (let s = 1; s < sections; s++) {
        await (await sidebar()).locator(".publish-rail-item").nth(s).click();
        await page.waitForFunction(
          (n) => document.querySelectorAll(".publish-rail-item")[n]?.classList.contains("active"),
          s,
        );
        await page.waitForFunction(() => !document.querySelector(".sidebar-drawer.open"));
        await measure(`publish section ${s}`);
      }
      assert.deepEqual(faults, []);
    });
  }

  it("moves nothing for an author who asks for less motion", async () => {
    const page = await open({ locale: "pt", theme: "light", viewport: { width: 800, height: 600 } });
    suite.track(page);
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.locator(".sidebar-rail").waitFor();
    await page.getByRole("button", { name: "Abrir menu" }).click();
    await page.locator(".sidebar-drawer.open").waitFor();
    const moving = await page.evaluate(() =>
      document
        .getAnimations()
        .map((a) => `${a.animationName ?? a.transitionProperty} on ${a.effect?.target?.className}`),
    );
    assert.deepEqual(moving, []);
  });
});
