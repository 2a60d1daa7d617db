import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { freshPage } from "../testing/page";
import { dummyUsageToken, usageBackend, type UsageBackend } from "../host/buildSettings";
import type { FakeHost } from "../host/fake";
import { HostError } from "../host";
import {
  bumpUsageCounter,
  detectPlatform,
  getInstallId,
  readUsageCounters,
  sendUsageSnapshot,
  storeUsageConsent,
} from "./usage";
import { deferred } from "../testing/page";
import { prefsFile, putPreferences } from "../testing/shell";

interface Received {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: string;
}

// A loopback stand-in for the backend: records each request and answers
// with the status given, optionally only once `hold` is released.
let server: Server;
let backend: UsageBackend;
let received: Received[] = [];
let status = 201;
let hold: Promise<void> | null = null;

beforeAll(async () => {
  server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", async () => {
      received.push({ method: req.method ?? "", url: req.url ?? "", headers: req.headers, body });
      if (hold) await hold;
      res.writeHead(status, { "Content-Type": "application/json" });
      res.end('{"ignored":true}');
    });
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  backend = { origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, token: dummyUsageToken };
});
afterAll(() => new Promise<void>((r) => server.close(() => r())));

let host: FakeHost;
const stored = () => JSON.parse((host.files.get(prefsFile) as string | undefined) ?? "{}");
const counts = (c: Partial<Record<string, number>>) => ({
  chaptersCreated: 0,
  entitiesCreated: 0,
  kestrelsCreated: 0,
  epubExports: 0,
  versionRestores: 0,
  cardsShared: 0,
  ...c,
});

beforeEach(() => {
  host = freshPage();
  received = [];
  status = 201;
  hold = null;
});
afterEach(() => vi.restoreAllMocks());

describe("the build settings", () => {
  it("carry a dummy token of the shape the backend issues, and the default origin", () => {
    expect(dummyUsageToken).toHaveLength(208);
    expect(dummyUsageToken.split(".").map((p) => p.length)).toEqual([36, 127, 43]);
    expect(dummyUsageToken).toMatch(/^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$/);
    expect(JSON.parse(Buffer.from(dummyUsageToken.split(".")[1], "base64url").toString()).iss).toBe("dummy");
    expect(usageBackend).toEqual({ origin: "https://usage.kestrelon.invalid", token: dummyUsageToken });
  });
});

describe("a usage report", () => {
  it("posts the counts, the words, the version and the platform with exactly the four headers", async () => {
    putPreferences(host, {
      analyticsConsent: true,
      analyticsInstallId: "install-1",
      analyticsCounters: counts({ chaptersCreated: 3, cardsShared: 1 }),
    });
    await sendUsageSnapshot(1234, "1.9.0", backend);
    expect(received).toHaveLength(1);
    const [r] = received;
    expect([r.method, r.url]).toEqual(["POST", "/rest/v1/usage_events"]);
    expect(r.headers["content-type"]).toBe("application/json");
    expect(r.headers.apikey).toBe(dummyUsageToken);
    expect(r.headers.authorization).toBe(`Bearer ${dummyUsageToken}`);
    expect(r.headers.prefer).toBe("return=minimal");
    expect(r.body).toBe(
      '{"install_id":"install-1","chapters_created":3,"entities_created":0,"kestrels_created":0,"epub_exports":0,' +
        `"version_restores":0,"cards_shared":1,"current_kestrel_words":1234,"app_version":"1.9.0","platform":"${detectPlatform()}"}`,
    );
    expect(stored().analyticsCounters).toEqual(counts({}));
  });

  it.each([
    ["false", { analyticsConsent: false }],
    ["absent", {}],
    ["neither true nor false", { analyticsConsent: "yes" }],
  ])("is not sent while the stored consent is %s; counting goes on", async (_, prefs) => {
    putPreferences(host, prefs);
    await bumpUsageCounter("chaptersCreated");
    await sendUsageSnapshot(10, "1.9.0", backend);
    expect(received).toEqual([]);
    expect((await readUsageCounters()).chaptersCreated).toBe(1);
  });

  it("makes the installation id at the first report, keeps it, and makes a new one when it was removed", async () => {
    putPreferences(host, { analyticsConsent: true });
    await sendUsageSnapshot(0, "1.9.0", backend);
    await sendUsageSnapshot(0, "1.9.0", backend);
    const ids = received.map((r) => JSON.parse(r.body).install_id);
    expect(ids[0]).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(ids[1]).toBe(ids[0]);
    expect(stored().analyticsInstallId).toBe(ids[0]);
    const store = await host.store.load("preferences.json");
    await store.delete("analyticsInstallId");
    expect(await getInstallId()).not.toBe(ids[0]);
  });

  it("keeps the counts when the backend refuses the report, without logging", async () => {
    putPreferences(host, { analyticsConsent: true, analyticsCounters: counts({ epubExports: 2 }) });
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    status = 401;
    await sendUsageSnapshot(0, "1.9.0", backend);
    expect(stored().analyticsCounters).toEqual(counts({ epubExports: 2 }));
    expect(debug).not.toHaveBeenCalled();
  });

  it("resolves with a debug note when the backend cannot be reached, and keeps the counts", async () => {
    putPreferences(host, { analyticsConsent: true, analyticsCounters: counts({ versionRestores: 1 }) });
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    await sendUsageSnapshot(0, "1.9.0", { origin: "http://127.0.0.1:1", token: "t" });
    expect(debug).toHaveBeenCalledWith("Analytics: falha ao enviar o snapshot de uso (ignorado):", expect.anything());
    expect(stored().analyticsCounters).toEqual(counts({ versionRestores: 1 }));
  });

  it("rejects before any request when the preferences cannot be read", async () => {
    putPreferences(host, { analyticsConsent: true });
    host.failures.set("store.get", "store broken");
    await expect(sendUsageSnapshot(0, "1.9.0", backend)).rejects.toEqual(
      new HostError("plugin:store|get", "store broken"),
    );
    expect(received).toEqual([]);
  });

  it("keeps what was counted while it was in flight: an accepted report takes off only what it sent", async () => {
    putPreferences(host, { analyticsConsent: true, analyticsCounters: counts({ chaptersCreated: 2 }) });
    const release = deferred<void>();
    hold = release.promise;
    const report = sendUsageSnapshot(0, "1.9.0", backend);
    await vi.waitFor(() => expect(received).toHaveLength(1));
    await Promise.all([bumpUsageCounter("chaptersCreated"), bumpUsageCounter("entitiesCreated")]);
    release.resolve();
    await report;
    expect(JSON.parse(received[0].body).chapters_created).toBe(2);
    expect(stored().analyticsCounters).toEqual(counts({ chaptersCreated: 1, entitiesCreated: 1 }));
  });
});

describe("the counters", () => {
  it("lose no count when bumps overlap", async () => {
    await Promise.all(
      ["chaptersCreated", "chaptersCreated", "cardsShared", "chaptersCreated", "kestrelsCreated"].map((n) =>
        bumpUsageCounter(n as "chaptersCreated"),
      ),
    );
    expect(await readUsageCounters()).toEqual(counts({ chaptersCreated: 3, cardsShared: 1, kestrelsCreated: 1 }));
  });

  it("reject a bump the store refuses, and go on with the next", async () => {
    host.failures.set("store.get", "store broken");
    await expect(bumpUsageCounter("cardsShared")).rejects.toEqual(new HostError("plugin:store|get", "store broken"));
    await bumpUsageCounter("cardsShared");
    expect(stored().analyticsCounters).toEqual(counts({ cardsShared: 1 }));
  });
});

describe("storing the consent", () => {
  it("tells the user when a withdrawal cannot be stored, and ignores other failures", async () => {
    host.failures.set("store.save", "read-only");
    await storeUsageConsent(true, { withdrawal: false });
    expect(host.messages).toEqual([]);
    host.failures.set("store.save", "read-only");
    vi.spyOn(console, "error").mockImplementation(() => {});
    await storeUsageConsent(false, { withdrawal: true });
    expect(host.messages).toEqual([
      { text: "Não foi possível salvar: read-only", options: { title: "Erro", kind: "error" } },
    ]);
  });
});

describe("the platform", () => {
  it.each([
    ["Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36", "android"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120", "windows"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "linux"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "unknown"],
  ])("of %s is %s", (ua, platform) => {
    expect(detectPlatform(ua)).toBe(platform);
  });
});
