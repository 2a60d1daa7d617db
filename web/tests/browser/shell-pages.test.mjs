// The consent screen, the settings and help pages, the first-run tour and
// the update notice in headless Chromium on the built page with the fake
// host. The product's web site (the version manifest) and the usage backend
// are a loopback server here: the page's requests to their addresses are
// carried to it.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { browserSuite, handled, launch, until } from "./harness.mjs";
import {
  fake,
  fetchedUrls,
  oneChapterWorld,
  openShell,
  prefs,
  prefsFile,
  serveShellPage,
  settled,
  siteOrigin,
  worldFile,
} from "./shell-page.mjs";

const usageOrigin = "https://usage.kestrelon.invalid";

const suite = browserSuite(serveShellPage, { pageErrors: false });
/** The loopback web site and backend: what it answers and what it was asked. */
const site = { url: "", manifest: { status: 200, body: "{}" }, requests: [] };
let siteServer;

before(async () => {
  siteServer = http.createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      site.requests.push({ method: req.method, path: req.url, headers: req.headers, body });
      const cors = {
        "access-control-allow-origin": "*",
        "access-control-allow-headers": "*",
        "access-control-allow-methods": "GET, POST",
      };
      if (req.method === "OPTIONS") res.writeHead(204, cors).end();
      else if (req.url === "/versao.json")
        res.writeHead(site.manifest.status, { ...cors, "content-type": "application/json" }).end(site.manifest.body);
      else res.writeHead(201, cors).end();
    });
  });
  await new Promise((r) => siteServer.listen(0, "127.0.0.1", r));
  site.url = `http://127.0.0.1:${siteServer.address().port}`;
});
after(async () => {
  await new Promise((r) => siteServer?.close(r));
});

/** Carries the page's requests to the web site and the usage backend to the loopback server. */
async function routeSite(page) {
  for (const origin of [siteOrigin, usageOrigin]) {
    await page.route(`${origin}/**`, async (route) => {
      const url = new URL(route.request().url());
      const response = await route.fetch({ url: `${site.url}${url.pathname}${url.search}` });
      await route.fulfill({ response });
    });
  }
}

const manifestRequests = () => site.requests.filter((r) => r.path === "/versao.json" && r.method === "GET");
const usageReports = () => site.requests.filter((r) => r.path === "/rest/v1/usage_events" && r.method === "POST");
const serveManifest = (value, status = 200) => {
  site.manifest = { status, body: JSON.stringify(value) };
};

const sagaFile = "/home/user/Saga.kestrel";
const saga = oneChapterWorld("Saga");
/** The preferences and the world file of a user who reopens Saga. */
const withSaga = (values = {}, extra = {}) => ({
  files: { [prefsFile]: JSON.stringify({ lastOpenedFile: sagaFile, ...values }), [sagaFile]: worldFile(saga) },
  ...extra,
});

const open = async (preset) => {
  const { page } = await openShell(suite.browser, suite.server, preset, routeSite);
  return page;
};
/** The usage report's delay after the consent becomes true. */
const usageReportDelay = 3000;
/**
 * Runs `test` with a browser of its own (a fake clock belongs to the whole
 * browser), whose pages `open` with the clock faked: it runs on until the
 * test pauses it, and then the page's timers wait for the test to move it.
 */
async function withFakeClock(test) {
  const own = await launch();
  const openOwn = async (preset) => {
    const prepare = async (page) => {
      await routeSite(page);
      await page.clock.install({ time: new Date("2024-05-01T10:00:00Z") });
    };
    return (await openShell(own, suite.server, preset, prepare)).page;
  };
  try {
    await test(openOwn);
  } finally {
    await own.close();
  }
}
/** Moves the page's clock on by `ms` and waits for what that set going; answers the usage reports the page then sent. */
async function runClockFor(page, ms) {
  await page.clock.runFor(ms);
  await settled(page);
  return (await fetchedUrls(page)).filter((url) => url.endsWith("/rest/v1/usage_events"));
}
const storedPrefs = async (page) =>
  JSON.parse((await fake(page, (f) => window.__kestrelonFake.files.get(f), prefsFile)) ?? "{}");
const waitForPref = (page, key, value) =>
  page.waitForFunction(
    ([f, k, v]) => JSON.stringify(JSON.parse(window.__kestrelonFake.files.get(f) ?? "{}")[k]) === JSON.stringify(v),
    [prefsFile, key, value],
  );
const texts = (page, selector) => page.locator(selector).allTextContents();
const shellShows = (page, name = "Saga") => page.locator(".top-bar .kestrel-name", { hasText: name }).waitFor();

async function openSettings(page) {
  await page
    .locator(".sidebar-footer")
    .getByRole("button", { name: /^(Configurações|Settings)$/ })
    .click();
  await page.locator(".settings-page").waitFor();
}
async function openHelp(page) {
  await page.getByRole("button", { name: /^(Menu do projeto|Project menu)$/ }).click();
  await page
    .locator(".project-menu-dropdown")
    .getByRole("button", { name: /^(Ajuda|Help)$/ })
    .click();
  await page.locator(".help-page").waitFor();
}
/** The calls every start inside the window makes, whatever else it does: the handed-over file, the spelling language and the world's names for the spell checker. */
const startupCalls = ["take_pending_file", "set_spell_language", "set_spell_words"];
const sidebarButton = (page, name) => page.locator(".sidebar").getByRole("button", { name, exact: true });

describe("the consent screen", () => {
  it("comes before a world handed over at the first start, in English; Accept stores true, shows the world with the tour, and one report follows", async () => {
    site.requests = [];
    serveManifest({ version: "1.9.0" });
    await withFakeClock(async (openOwn) => {
      const page = await openOwn({
        inside: true,
        pendingFile: sagaFile,
        files: { [prefsFile]: JSON.stringify({ locale: "en" }), [sagaFile]: worldFile(saga) },
      });
      const screen = page.locator(".consent-screen");
      await screen.waitFor();
      assert.equal(await page.locator(".app-shell").count(), 0);
      assert.deepEqual(await texts(page, ".consent-card h1"), ["Before you begin"]);
      assert.deepEqual(await texts(page, ".consent-card > p:not(.consent-footnote)"), [
        "Kestrelon can share, entirely anonymously, a few numbers about how the app is used — it helps us understand what is worth improving.",
      ]);
      assert.deepEqual(await texts(page, ".consent-block-label"), [
        "What is collected (if you agree)",
        "What is never collected",
      ]);
      assert.equal(
        await page.locator(".consent-block-label").nth(1).getAttribute("class"),
        "consent-block-label consent-block-label-safe",
      );
      assert.deepEqual(await texts(page, ".consent-block:nth-of-type(1) li"), [
        "A random installation number, tied to neither you nor your computer",
        "How many chapters, entries and worlds you created",
        "How many times you exported an EPUB, restored an old version or generated an image to share",
        "The word count of the world currently open",
      ]);
      assert.deepEqual(await texts(page, ".consent-block:nth-of-type(2) li"), [
        "The text you write",
        "The names of your chapters, entries or tags",
        "The contents or the location of your file",
      ]);
      assert.deepEqual(await texts(page, ".consent-footnote"), ["You can change your mind at any time in Settings."]);
      assert.deepEqual(await texts(page, ".consent-actions button"), ["Decline", "Accept"]);
      assert.equal(
        await page.evaluate(() => document.activeElement === document.body),
        true,
        "no button has the focus at first",
      );
      const style = await screen.evaluate((e) => {
        const s = getComputedStyle(e);
        return [s.position, s.zIndex, s.backgroundColor === getComputedStyle(document.body).backgroundColor];
      });
      assert.deepEqual(style, ["fixed", "100", true]);

      // Only the two buttons answer.
      await page.keyboard.press("Escape");
      await screen.click({ position: { x: 5, y: 5 } });
      await handled(page);
      assert.equal(await screen.count(), 1);

      await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
      await page.getByRole("button", { name: "Accept" }).click();
      await shellShows(page);
      await page.locator(".onboarding-overlay").waitFor();
      await waitForPref(page, "analyticsConsent", true);
      assert.deepEqual(await runClockFor(page, usageReportDelay - 1), [], "the report waits 3 seconds");
      assert.equal(usageReports().length, 0);
      assert.equal((await runClockFor(page, 1)).length, 1);
      await until(() => usageReports().length > 0, "the usage report");
      assert.equal(usageReports().length, 1);
      const report = JSON.parse(usageReports()[0].body);
      assert.equal(report.app_version, "1.9.0");
      assert.equal(report.current_kestrel_words, 3);
    });
  });

  it("Decline stores false and sends nothing; the next start asks no more, and the settings switch shows off", async () => {
    site.requests = [];
    await withFakeClock(async (openOwn) => {
      const page = await openOwn({ files: { [prefsFile]: JSON.stringify({ locale: "pt", onboardingSeen: true }) } });
      await page.getByRole("button", { name: "Recusar" }).click();
      await page.locator(".welcome-form").waitFor();
      await waitForPref(page, "analyticsConsent", false);
      const stored = await storedPrefs(page);
      await page.close();

      const again = await openOwn(withSaga(stored));
      await shellShows(again);
      assert.equal(await again.locator(".consent-screen").count(), 0);
      await openSettings(again);
      const share = again.getByRole("switch", { name: "Compartilhar uso anônimo" });
      assert.equal(await share.getAttribute("aria-checked"), "false");
      assert.equal(
        await share.locator("xpath=..").locator(".form-label").textContent(),
        "Compartilhar uso anônimo: desativado",
      );
      assert.deepEqual(await runClockFor(again, 2 * usageReportDelay), []);
      assert.equal(usageReports().length, 0);
    });
  });

  it("a decision that cannot be stored holds for this run only", async () => {
    const page = await open(withSaga({ locale: "pt", onboardingSeen: true }));
    await page.locator(".consent-screen").waitFor();
    await fake(page, () => window.__kestrelonFake.failures.set("store.set", "disco cheio"));
    await page.getByRole("button", { name: "Aceitar" }).click();
    await shellShows(page);
    await openSettings(page);
    assert.equal(
      await page.getByRole("switch", { name: "Compartilhar uso anônimo" }).getAttribute("aria-checked"),
      "true",
    );
    assert.equal("analyticsConsent" in (await storedPrefs(page)), false);
    await page.close();
  });
});

describe("the settings page", () => {
  it("with only the consent stored shows the defaults in the detected language, and every switch acts at once", async () => {
    const page = await open(withSaga({ analyticsConsent: true, onboardingSeen: true }));
    await shellShows(page);
    assert.equal(await page.evaluate(() => navigator.language), "en-US");
    await openSettings(page);
    const captions = () => texts(page, ".settings-toggle-row .form-label");
    assert.deepEqual(await texts(page, ".settings-page h1"), ["Settings"]);
    assert.deepEqual(await texts(page, ".settings-about-version"), ["Kestrelon 1.9.0"]);
    assert.deepEqual(await captions(), [
      "Tell me when an update is available: on",
      "Dark theme: off",
      "App sounds: on",
      "Share anonymous usage: on",
    ]);
    assert.deepEqual(await texts(page, ".settings-segment.active"), ["English"]);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");

    // The dark theme at once, on the root element, and stored.
    await page.getByRole("switch", { name: "Dark theme" }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
    await waitForPref(page, "themePreference", "dark");

    // A click on a caption flips its switch.
    await page.locator(".settings-toggle-row .form-label", { hasText: "App sounds" }).click();
    await waitForPref(page, "soundEnabled", false);
    await page.locator(".settings-toggle-row .form-label", { hasText: "Tell me when" }).click();
    await waitForPref(page, "updateCheckEnabled", false);
    await page.getByRole("switch", { name: "Share anonymous usage" }).click();
    await waitForPref(page, "analyticsConsent", false);
    assert.deepEqual(await captions(), [
      "Tell me when an update is available: off",
      "Dark theme: on",
      "App sounds: off",
      "Share anonymous usage: off",
    ]);

    // The active language stores itself again and changes nothing on screen.
    assert.equal("locale" in (await storedPrefs(page)), false);
    await page.getByRole("button", { name: "English" }).click();
    await waitForPref(page, "locale", "en");
    assert.deepEqual(await texts(page, ".settings-card-title"), ["About", "Appearance and sound", "Privacy"]);
    await page.getByRole("button", { name: "Português" }).click();
    await waitForPref(page, "locale", "pt");
    assert.deepEqual(await texts(page, ".settings-card-title"), ["Sobre", "Aparência e som", "Privacidade"]);
    assert.equal(await page.getByRole("button", { name: "Português" }).getAttribute("aria-pressed"), "true");
    assert.equal(await sidebarButton(page, "Configurações").count(), 1, "the whole shell speaks Portuguese");

    // Leaving the page and coming back reads the update switch again.
    await sidebarButton(page, "Visão geral").click();
    await page.locator(".settings-page").waitFor({ state: "detached" });
    await openSettings(page);
    assert.equal(
      await page.getByRole("switch", { name: "Avisar quando houver atualização" }).getAttribute("aria-checked"),
      "false",
    );
    await page.close();
  });
});

/** Walks the open tour to its end, collecting each step's eyebrow, title, body and footer. */
async function walkTour(page) {
  const steps = [];
  for (;;) {
    const step = page.locator(".onboarding-step");
    steps.push({
      eyebrow: await step.locator(".onboarding-eyebrow").textContent(),
      title: await step.locator(".onboarding-title").textContent(),
      body: await step.locator(".onboarding-body").textContent(),
      footer: await texts(page, ".onboarding-footer button"),
      sound: await step.locator(".onboarding-sound-row").count(),
      activeDot: await page
        .locator(".onboarding-dot")
        .evaluateAll((dots) => dots.findIndex((d) => d.classList.contains("active"))),
    });
    const primary = page.locator(".onboarding-controls .form-button-primary");
    if ((await primary.textContent()) === "Finish" || (await primary.textContent()) === "Concluir") return steps;
    await primary.click();
  }
}

describe("the tour and the help page", () => {
  it("no tour on the start screen; the first world brings it, all in English; the sound switch on the last step is the settings' one", async () => {
    const page = await open({ files: { [prefsFile]: JSON.stringify({ locale: "en", analyticsConsent: false }) } });
    await page.locator(".welcome-form").waitFor();
    await settled(page);
    assert.equal(await page.locator(".onboarding-overlay").count(), 0);
    await page.locator(".welcome-form input").fill("Vale");
    await page.locator(".welcome-form input").press("Enter");
    await shellShows(page, "Vale");
    await page.locator(".onboarding-overlay").waitFor();
    assert.equal(await page.locator(".onboarding-overlay").evaluate((e) => getComputedStyle(e).zIndex), "110");

    // Escape, arrows and the backdrop do nothing.
    await page.keyboard.press("Escape");
    await page.keyboard.press("ArrowRight");
    await page.locator(".onboarding-overlay").click({ position: { x: 5, y: 5 } });
    assert.equal(await page.locator(".onboarding-eyebrow").textContent(), "Step 1 of 12");

    const steps = await walkTour(page);
    assert.equal(steps.length, 12);
    assert.deepEqual(
      steps.map((s) => s.eyebrow),
      Array.from({ length: 12 }, (_, i) => `Step ${i + 1} of 12`),
    );
    assert.deepEqual(
      steps.map((s) => s.activeDot),
      Array.from({ length: 12 }, (_, i) => i),
    );
    assert.deepEqual(steps[0].footer, ["Skip tour", "Next"]);
    assert.deepEqual(steps[5].footer, ["Back", "Next"]);
    assert.deepEqual(steps[11].footer, ["Back", "Finish"]);
    assert.deepEqual(
      steps.map((s) => s.sound),
      [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1],
    );
    assert.equal(steps[0].title, "Writing chapters");
    assert.equal(steps[11].title, "Sounds on save and export");

    // Sounds off on the last step: stored at once, before the tour ends.
    const row = page.locator(".onboarding-sound-row");
    assert.equal(await row.locator("span").first().textContent(), "Sounds on");
    await page.getByRole("switch", { name: "Toggle sounds" }).click();
    await waitForPref(page, "soundEnabled", false);
    assert.equal(await row.locator("span").first().textContent(), "Sounds off");
    assert.equal("onboardingSeen" in (await storedPrefs(page)), false);
    await page.getByRole("button", { name: "Finish" }).click();
    await page.locator(".onboarding-overlay").waitFor({ state: "detached" });
    await waitForPref(page, "onboardingSeen", true);

    await openSettings(page);
    assert.equal(await page.getByRole("switch", { name: "App sounds" }).getAttribute("aria-checked"), "false");

    // The help page tells the same steps in the same order.
    await openHelp(page);
    assert.deepEqual(await texts(page, ".help-toc-title"), ["Help"]);
    assert.deepEqual(
      await texts(page, ".help-toc-item"),
      steps.map((s) => s.title),
    );
    assert.deepEqual(
      await texts(page, ".help-section h2"),
      steps.map((s) => s.title),
    );
    assert.deepEqual(
      await texts(page, ".help-section p"),
      steps.map((s) => s.body),
    );
    assert.deepEqual(
      await page.locator(".help-section").evaluateAll((all) => all.map((s) => s.id)),
      [
        "chapters",
        "mentions",
        "relations",
        "backlinks",
        "tags",
        "search",
        "history",
        "epub",
        "book",
        "overview",
        "share",
        "sound",
      ].map((id) => `help-${id}`),
    );
    await page.close();
  });

  it("the help contents scroll to their section and alone are highlighted; narrow, the contents stand above the sections", async () => {
    const page = await open(withSaga({ locale: "pt", analyticsConsent: false, onboardingSeen: true }));
    await shellShows(page);
    await openHelp(page);
    assert.deepEqual(await texts(page, ".help-toc-item.active"), ["Escrever capítulos"]);
    await page.getByRole("button", { name: "Sons ao salvar e exportar" }).click();
    assert.deepEqual(await texts(page, ".help-toc-item.active"), ["Sons ao salvar e exportar"]);
    // The panel scrolls smoothly until the section's top meets the panel's top, or as far as it can.
    await page.waitForFunction(() => {
      const panel = document.querySelector(".main-panel-content");
      const section = document.getElementById("help-sound");
      const atTop = Math.abs(section.getBoundingClientRect().top - panel.getBoundingClientRect().top) < 2;
      const atEnd = panel.scrollTop > 0 && Math.abs(panel.scrollTop + panel.clientHeight - panel.scrollHeight) < 2;
      return atTop || atEnd;
    });
    // Scrolling by hand does not move the highlight.
    await page.locator(".main-panel-content").evaluate(
      (p) =>
        new Promise((scrolled) => {
          p.addEventListener("scroll", () => requestAnimationFrame(scrolled), { once: true });
          p.scrollTo(0, 0);
        }),
    );
    await handled(page);
    assert.deepEqual(await texts(page, ".help-toc-item.active"), ["Sons ao salvar e exportar"]);
    const toc = () =>
      page
        .locator(".help-toc")
        .evaluate((e) => [
          getComputedStyle(e).position,
          e.getBoundingClientRect().width === e.parentElement.getBoundingClientRect().width,
        ]);
    assert.deepEqual(await toc(), ["sticky", false]);
    await page.setViewportSize({ width: 800, height: 800 });
    assert.deepEqual(await toc(), ["static", true]);

    // Coming back starts again at the first step.
    await page.setViewportSize({ width: 1280, height: 800 });
    await sidebarButton(page, "Visão geral").click();
    await openHelp(page);
    assert.deepEqual(await texts(page, ".help-toc-item.active"), ["Escrever capítulos"]);
    await page.close();
  });

  it("Skip ends the tour; a flag that could not be stored brings it back at the next opening, a stored one never", async () => {
    const page = await open(withSaga({ locale: "pt", analyticsConsent: false }));
    await shellShows(page);
    const eyebrow = page.locator(".onboarding-eyebrow");
    await eyebrow.waitFor();
    await page.getByRole("button", { name: "Avançar" }).click();
    await page.getByRole("button", { name: "Avançar" }).click();
    assert.equal(await eyebrow.textContent(), "Passo 3 de 12");
    await page.getByRole("button", { name: "Voltar" }).click();
    await page.getByRole("button", { name: "Voltar" }).click();
    assert.equal(await eyebrow.textContent(), "Passo 1 de 12");

    await fake(page, () => window.__kestrelonFake.failures.set("store.set", "disco cheio"));
    await page.getByRole("button", { name: "Pular tour" }).click();
    await page.locator(".onboarding-overlay").waitFor({ state: "detached" });
    assert.equal("onboardingSeen" in (await storedPrefs(page)), false);

    const newWorld = async () => {
      await page.getByRole("button", { name: "Menu do projeto" }).click();
      await page.locator(".project-menu-dropdown").getByRole("button", { name: "Novo kestrel" }).click();
    };
    // Saga has nothing unsaved: it closes at once, and the start screen has no tour.
    await newWorld();
    await page.locator(".welcome-form").waitFor();
    await settled(page);
    assert.equal(await page.locator(".onboarding-overlay").count(), 0);
    await page.locator(".welcome-form input").press("Enter");
    await shellShows(page, "Meu Kestrel");
    await eyebrow.waitFor();
    assert.equal(await eyebrow.textContent(), "Passo 1 de 12");
    await page.getByRole("button", { name: "Pular tour" }).click();
    await waitForPref(page, "onboardingSeen", true);

    await newWorld();
    await page.getByRole("dialog").getByRole("button", { name: "Confirmar" }).click();
    await page.locator(".welcome-form input").press("Enter");
    await shellShows(page, "Meu Kestrel");
    await settled(page);
    assert.equal(await page.locator(".onboarding-overlay").count(), 0);
    await page.close();
  });
});

describe("the update notice", () => {
  it("a newer release shows above the top bar with the site's release notes; dismissed, it is stored, and within a day nothing is asked", async () => {
    site.requests = [];
    serveManifest({ version: "1.10.0" });
    const page = await open(withSaga({ locale: "pt", analyticsConsent: false, onboardingSeen: true }));
    const notice = page.locator(".update-notice");
    await notice.waitFor();
    assert.equal(await notice.getAttribute("role"), "status");
    assert.deepEqual(await texts(page, ".update-notice-text"), ["A versão 1.10.0 do Kestrelon já está disponível."]);
    assert.deepEqual(
      await notice.locator("button").evaluateAll((all) => all.map((b) => b.className)),
      ["update-notice-link", "update-notice-dismiss"],
      "can_self_update is false: no install button",
    );
    const layout = await page.evaluate(() => {
      const n = document.querySelector(".update-notice").getBoundingClientRect();
      const bar = document.querySelector(".top-bar").getBoundingClientRect();
      return [n.top, n.bottom <= bar.top, n.width === window.innerWidth];
    });
    assert.deepEqual(layout, [0, true, true]);
    assert.equal(manifestRequests().length, 1);
    const lastAt = (await storedPrefs(page)).updateCheckLastAt;
    assert.ok(Math.abs(lastAt - Date.now()) < 60_000, String(lastAt));
    assert.deepEqual(
      (await fake(page, () => window.__kestrelonFake.invocations.map((i) => i.command))).filter(
        (c) => !startupCalls.includes(c),
      ),
      ["can_self_update"],
    );

    await notice.getByRole("button", { name: "Ver o que mudou" }).click();
    await page.waitForFunction(() => window.__kestrelonFake.openedUrls.length === 1);
    assert.deepEqual(await fake(page, () => window.__kestrelonFake.openedUrls), [`${siteOrigin}/novidades`]);
    const dismiss = notice.getByRole("button", { name: "Dispensar" });
    assert.equal(await dismiss.getAttribute("title"), "Dispensar");
    await dismiss.click();
    await notice.waitFor({ state: "detached" });
    await waitForPref(page, "updateNoticeDismissedVersion", "1.10.0");
    const stored = await storedPrefs(page);
    await page.close();

    // Within a day: nothing asked. A day later: asked, but the dismissed release stays quiet; a newer one shows.
    const within = await open(withSaga(stored));
    await shellShows(within);
    await settled(within);
    assert.equal(manifestRequests().length, 1);
    await within.close();
    const later = await open(withSaga({ ...stored, updateCheckLastAt: stored.updateCheckLastAt - 86_400_000 }));
    await shellShows(later);
    await until(() => manifestRequests().length === 2, "the second manifest request");
    // The check's time is stored anew.
    await later.waitForFunction(
      ([f, before]) => JSON.parse(window.__kestrelonFake.files.get(f)).updateCheckLastAt > before,
      [prefsFile, stored.updateCheckLastAt - 86_400_000],
    );
    await settled(later);
    assert.equal(await later.locator(".update-notice").count(), 0);
    await later.close();
    serveManifest({ version: "1.10.1", novidades: "https://example.org/notas" });
    const newer = await open(withSaga({ ...stored, updateCheckLastAt: 0, locale: "en" }));
    await newer.locator(".update-notice-text", { hasText: "Kestrelon 1.10.1 is available." }).waitFor();
    await newer.getByRole("button", { name: "See what changed" }).click();
    await newer.waitForFunction(() => window.__kestrelonFake.openedUrls.length === 1);
    assert.deepEqual(await fake(newer, () => window.__kestrelonFake.openedUrls), ["https://example.org/notas"]);
    await newer.close();
  });

  it("switched off, or with a manifest that fails, shows nothing; a failed request stores no time", async () => {
    site.requests = [];
    serveManifest({ version: "2.0.0" });
    const off = await open(
      withSaga({ analyticsConsent: false, onboardingSeen: true, updateCheckEnabled: false, updateCheckLastAt: 7 }),
    );
    await shellShows(off);
    await settled(off);
    assert.equal(manifestRequests().length, 0);
    assert.equal((await storedPrefs(off)).updateCheckLastAt, 7);
    await off.close();

    site.manifest = { status: 503, body: '{"version":"2.0.0"}' };
    const failed = await open(withSaga({ analyticsConsent: false, onboardingSeen: true }));
    await shellShows(failed);
    await until(() => manifestRequests().length === 1, "the manifest request");
    await settled(failed);
    assert.equal(await failed.locator(".update-notice").count(), 0);
    assert.equal("updateCheckLastAt" in (await storedPrefs(failed)), false);
    await failed.close();
  });

  it("found while the start screen shows, the notice comes with the first world", async () => {
    serveManifest({ version: "1.10.0" });
    const page = await open({ files: { [prefsFile]: prefs() } });
    await page.locator(".welcome-form").waitFor();
    await page.waitForFunction(
      (f) => JSON.parse(window.__kestrelonFake.files.get(f) ?? "{}").updateCheckLastAt > 0,
      prefsFile,
    );
    assert.equal(await page.locator(".update-notice").count(), 0);
    await page.locator(".welcome-form input").press("Enter");
    await page.locator(".update-notice").waitFor();
    await page.close();
  });

  it("where the program can update itself: Update now downloads, installs and restarts; a failure says so and keeps the rest", async () => {
    serveManifest({ version: "1.10.0" });
    const base = withSaga({ locale: "en", analyticsConsent: false, onboardingSeen: true });
    const page = await open({ ...base, updater: { canSelfUpdate: true, available: "1.10.0", holdInstall: true } });
    const install = page.locator(".update-notice-install");
    await install.waitFor();
    assert.deepEqual(await texts(page, ".update-notice button"), ["Update now", "See what changed", ""]);
    await install.click();
    assert.equal(await install.textContent(), "Downloading…");
    assert.equal(await install.isDisabled(), true);
    assert.equal(await install.evaluate((b) => getComputedStyle(b).opacity), "0.7");
    const calls = async () =>
      (await fake(page, () => window.__kestrelonFake.invocations.map((i) => i.command))).filter(
        (c) => !startupCalls.includes(c),
      );
    assert.deepEqual(await calls(), ["can_self_update", "plugin:updater|check", "plugin:updater|download_and_install"]);
    await page.evaluate(() => window.__kestrelonReleaseInstall());
    await page.waitForFunction(() =>
      window.__kestrelonFake.invocations.some((i) => i.command === "plugin:process|restart"),
    );
    await page.close();

    const failing = await open({
      ...base,
      updater: { canSelfUpdate: true, available: "1.10.0", failInstall: "the signature does not match the file" },
    });
    await failing.locator(".update-notice-install").click();
    await failing
      .locator(".update-notice-text", {
        hasText: "The update didn't go through. Try again later or download it from the website.",
      })
      .waitFor();
    assert.equal(await failing.locator(".update-notice-install").count(), 0);
    assert.equal(
      (await fake(failing, () => window.__kestrelonFake.invocations.map((i) => i.command))).includes(
        "plugin:process|restart",
      ),
      false,
    );
    await failing.getByRole("button", { name: "See what changed" }).click();
    await failing.waitForFunction(() => window.__kestrelonFake.openedUrls.length === 1);
    await failing.getByRole("button", { name: "Dismiss" }).click();
    await failing.locator(".update-notice").waitFor({ state: "detached" });
    await failing.close();

    // The updater finds nothing: no install button, though the installation may update itself.
    const nothing = await open({ ...base, updater: { canSelfUpdate: true } });
    await nothing.locator(".update-notice").waitFor();
    await nothing.waitForFunction(() =>
      window.__kestrelonFake.invocations.some((i) => i.command === "plugin:updater|check"),
    );
    await settled(nothing);
    assert.equal(await nothing.locator(".update-notice-install").count(), 0);
    await nothing.close();
  });
});
