import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { freshPage } from "../testing/page";
import type { FakeHost } from "../host/fake";
import { HostError } from "../host";
import { pluginCommands } from "../host/native";
import { prefsFile, putPreferences } from "../testing/shell";
import {
  checkForUpdateNotice,
  findInstallableUpdate,
  getUpdateCheckEnabled,
  installUpdate,
  setDismissedUpdateVersion,
  setUpdateCheckEnabled,
  updateCheckInterval,
  updateSite,
  type UpdateSite,
} from "./update";

// A loopback stand-in for the web site: answers the manifest with the
// status and body of the case, and records each request.
let server: Server;
let site: UpdateSite;
let requests: { url: string; headers: IncomingHttpHeaders }[] = [];
let status = 200;
let body = "";

beforeAll(async () => {
  server = createServer((req, res) => {
    requests.push({ url: req.url ?? "", headers: req.headers });
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(body);
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  site = { manifestUrl: `${origin}/versao.json`, releaseNotesUrl: `${origin}/novidades` };
});
afterAll(() => new Promise<void>((r) => server.close(() => r())));

let host: FakeHost;
const stored = () => JSON.parse((host.files.get(prefsFile) as string | undefined) ?? "{}");
const now = 1_750_000_000_000;
const check = (running = "1.9.0", at = now) => checkForUpdateNotice(running, { site, now: () => at });
const manifest = (value: unknown) => {
  status = 200;
  body = JSON.stringify(value);
};

beforeEach(() => {
  host = freshPage();
  requests = [];
  manifest({ version: "1.10.0" });
});

describe("the manifest check", () => {
  it("asks the site's manifest without the cache and stores the time taken before the request", async () => {
    expect(updateSite).toEqual({
      manifestUrl: "https://kestrelon.invalid/versao.json",
      releaseNotesUrl: "https://kestrelon.invalid/novidades",
    });
    manifest({ version: "1.10.0", novidades: "https://example.org/notas/1.10", other: [1, 2] });
    await expect(check()).resolves.toEqual({ version: "1.10.0", novidadesUrl: "https://example.org/notas/1.10" });
    expect(requests.map((r) => [r.url, r.headers["cache-control"]])).toEqual([["/versao.json", "no-cache"]]);
    expect(stored().updateCheckLastAt).toBe(now);
  });

  it.each([
    ["numbers part by part", "1.9.0", { version: "1.10.0" }, "1.10.0"],
    ["the same version", "1.9.0", { version: "1.9.0" }, null],
    ["an older version", "1.9.0", { version: "1.8.12" }, null],
    ["a shorter equal version", "1.9.0", { version: "1.9" }, null],
    ["a patch release", "1.9.0", { version: "1.9.0.1" }, "1.9.0.1"],
    ["no version", "1.9.0", { novidades: "https://example.org" }, null],
    ["an empty version", "1.9.0", { version: "" }, null],
    ["not an object", "1.9.0", [1, 2], null],
  ])("%s: running %s, manifest %j gives %s, the time stored either way", async (_, running, value, found) => {
    manifest(value);
    expect((await check(running))?.version ?? null).toBe(found);
    expect(stored().updateCheckLastAt).toBe(now);
  });

  it("gives the site's release notes when the manifest names none", async () => {
    for (const value of [{ version: "2.0.0" }, { version: "2.0.0", novidades: null }]) {
      host = freshPage();
      manifest(value);
      await expect(check()).resolves.toEqual({ version: "2.0.0", novidadesUrl: site.releaseNotesUrl });
    }
  });

  it.each([
    ["a server error", 500, '{"version":"9.0.0"}'],
    ["a missing manifest", 404, "not here"],
    ["a body that is not JSON", 200, "<html>versão</html>"],
  ])("%s gives nothing and stores nothing, so the next start-up asks again", async (_, code, text) => {
    status = code;
    body = text;
    await expect(check()).resolves.toBeNull();
    expect(stored().updateCheckLastAt).toBeUndefined();
    manifest({ version: "1.10.0" });
    await expect(check()).resolves.not.toBeNull();
    expect(requests).toHaveLength(2);
  });

  it("gives nothing when the site cannot be reached", async () => {
    const closed = createServer();
    await new Promise<void>((r) => closed.listen(0, "127.0.0.1", r));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((r) => closed.close(() => r()));
    const gone = { ...site, manifestUrl: `http://127.0.0.1:${port}/versao.json` };
    await expect(checkForUpdateNotice("1.9.0", { site: gone, now: () => now })).resolves.toBeNull();
    expect(stored().updateCheckLastAt).toBeUndefined();
  });

  it.each([
    ["JSON null", null],
    ["a version that is a number", { version: 2 }],
  ])("rejects after storing the time for %s", async (_, value) => {
    manifest(value);
    await expect(check()).rejects.toThrow(TypeError);
    expect(stored().updateCheckLastAt).toBe(now);
  });

  it("asks at most once a day: within 24 hours nothing is requested", async () => {
    await expect(check("1.9.0", now)).resolves.not.toBeNull();
    await expect(check("1.9.0", now + updateCheckInterval - 1)).resolves.toBeNull();
    expect(requests).toHaveLength(1);
    await expect(check("1.9.0", now + updateCheckInterval)).resolves.not.toBeNull();
    expect(requests).toHaveLength(2);
    expect(stored().updateCheckLastAt).toBe(now + updateCheckInterval);
  });

  it("a stored time ahead of the clock does not hold the check back", async () => {
    putPreferences(host, { updateCheckLastAt: now + 30 * updateCheckInterval });
    await expect(check()).resolves.not.toBeNull();
    expect(stored().updateCheckLastAt).toBe(now);
  });

  it("switched off, requests nothing and leaves the time alone; the switch reads true when absent", async () => {
    putPreferences(host, { updateCheckLastAt: 5 });
    expect(await getUpdateCheckEnabled()).toBe(true);
    await setUpdateCheckEnabled(false);
    expect(stored()).toEqual({ updateCheckLastAt: 5, updateCheckEnabled: false });
    expect(await getUpdateCheckEnabled()).toBe(false);
    await expect(check()).resolves.toBeNull();
    expect(requests).toHaveLength(0);
    expect(stored().updateCheckLastAt).toBe(5);
  });

  it("a dismissed version holds back that release and older ones, not a newer one", async () => {
    await setDismissedUpdateVersion("1.10.0");
    expect(stored().updateNoticeDismissedVersion).toBe("1.10.0");
    await expect(check()).resolves.toBeNull();
    manifest({ version: "1.10.1" });
    await expect(check("1.9.0", now + updateCheckInterval)).resolves.toMatchObject({ version: "1.10.1" });
  });

  it.each(["store.get", "store.save"] as const)("rejects when the preferences fail (%s)", async (op) => {
    host.failures.set(op, "the preferences are unreadable");
    await expect(check()).rejects.toEqual(new HostError(pluginCommands[op], "the preferences are unreadable"));
  });
});

describe("the self-update", () => {
  const handle = { version: "1.10.0", currentVersion: "1.9.0" };
  const calls: string[] = [];
  beforeEach(() => {
    calls.length = 0;
    host.updater.check = async () => {
      calls.push("check");
      return handle;
    };
    host.updater.downloadAndInstall = async (progress) => {
      calls.push(progress ? "install with progress" : "install");
    };
    host.process.relaunch = async () => void calls.push("restart");
  });

  it("asks the updater only when this installation may update itself", async () => {
    await expect(findInstallableUpdate()).resolves.toBeNull();
    expect(calls).toEqual([]);
    host.commands.set("can_self_update", () => true);
    await expect(findInstallableUpdate()).resolves.toEqual(handle);
    expect(calls).toEqual(["check"]);
    expect(host.invocations.map((i) => [i.command, i.args])).toEqual([
      ["can_self_update", {}],
      ["can_self_update", {}],
    ]);
  });

  it.each([
    ["can_self_update fails", () => Promise.reject("no such command"), async () => handle],
    ["the updater finds nothing", () => true, async () => null],
    ["the updater fails", () => true, () => Promise.reject("the update server is down")],
  ])("gives null when %s", async (_, canSelfUpdate, updaterCheck) => {
    host.commands.set("can_self_update", canSelfUpdate);
    host.updater.check = updaterCheck;
    await expect(findInstallableUpdate()).resolves.toBeNull();
  });

  it("installs without a progress callback, then restarts; a failed installation restarts nothing", async () => {
    await installUpdate(handle);
    expect(calls).toEqual(["install", "restart"]);
    calls.length = 0;
    host.updater.downloadAndInstall = () => Promise.reject("the signature does not match the file");
    await expect(installUpdate(handle)).rejects.toBe("the signature does not match the file");
    expect(calls).toEqual([]);
    host.updater.downloadAndInstall = async () => {};
    host.process.relaunch = () => Promise.reject("cannot restart");
    await expect(installUpdate(handle)).rejects.toBe("cannot restart");
  });
});
