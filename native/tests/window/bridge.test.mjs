// The roads of the bridge in the real window: script messages, requests to
// the page's scheme with the payload as the body, and the web extension's
// payload road with the body in shared memory. The page's own native
// adapter is loaded into the page and talks to the real host.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { BIN, alive, makeHome, startApp, until } from "./harness.mjs";
import { closeApp, pageModules, root } from "./page_modules.mjs";

const adapterScript = () =>
  pageModules([
    ["host", "native.ts"],
    ["store", "file", "worldFormat.ts"],
    ["store", "snapshots.ts"],
  ]);

// The body of a page script: runs `body` with the adapter (A), the bridge (K),
// hosts on each road of large payloads and a helper that answers a refusal's
// value (the host's text of the adapter's HostError), and resolves with its value.
const pageRun = (app) => async (body) => {
  const r = await app.execAsync(
    `const done = arguments[arguments.length - 1];
     const A = window.__adapter, K = window.__KESTRELON__, P = window.__KESTRELON_PAYLOAD__;
     const hosts = { body: A.createNativeHost(K, A.fetchRoad, null), ...(P && { payload: A.createNativeHost(K, A.fetchRoad, P) }) };
     const body = async (command, args) => A.bodyAnswer(await A.fetchRoad(...Object.values(A.bodyRequest(command, args))));
     const payload = (command, args) => P(...Object.values(A.bodyParts(command, args)));
     const refusal = (p) => p.then(() => "(fulfilled)", (e) => (e?.name === "HostError" ? e.text : e));
     (async () => { ${body} })().then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: String(e && e.stack || e) }));`,
  );
  assert.ok(r.ok, r.v);
  return r.v;
};

// Texts (with characters outside ASCII, a lone surrogate, and on disk
// invalid UTF-8 and a byte-order mark) and bytes through each road, compared
// with the files on disk.
async function carriesAsTheyAre(run, road) {
  const folder = await run(`
    const dir = await K.invoke("plugin:path|resolve_directory", { directory: "AppData" });
    await hosts.${road}.fs.mkdir(dir, { recursive: true });
    return dir;`);
  const text = join(folder, `texto-${road}.kestrel`);
  const bytes = join(folder, `bytes-${road}.bin`);
  const broken = join(folder, `broken-${road}.txt`);
  writeFileSync(broken, Buffer.from([0x61, 0xc3, 0x62, 0xed, 0xa0, 0x80, 0x20, 0xf0, 0x9f, 0x90, 0x63, 0xff]));
  const marked = join(folder, `marked-${road}.txt`);
  writeFileSync(marked, Buffer.from("\ufeffolá", "utf8"));
  const carried = await run(`
    const host = hosts.${road};
    const text = "ação 😀 \\ud800 fim\\n" + "x".repeat(1 << 20) + "\\u0000\\"\\\\";
    await host.fs.writeTextFile(${JSON.stringify(text)}, text);
    const back = await host.fs.readTextFile(${JSON.stringify(text)});
    const data = new Uint8Array(256 * 1024).map((_, i) => (i * 7) % 256);
    await host.fs.writeFile(${JSON.stringify(bytes)}, data.subarray(0));
    const read = await host.fs.readFile(${JSON.stringify(bytes)});
    const empty = await host.fs.readFile(${JSON.stringify(bytes)}).then(() => host.fs.writeFile(${JSON.stringify(bytes)} + ".0", new Uint8Array(0)))
      .then(() => host.fs.readFile(${JSON.stringify(bytes)} + ".0"));
    return {
      text: back === text.replace("\\ud800", "\\ufffd"),
      bytes: read instanceof Uint8Array && read.length === data.length && read.every((b, i) => b === data[i]),
      empty: empty instanceof Uint8Array && empty.length === 0,
      emptyText: await host.fs.writeTextFile(${JSON.stringify(text)} + ".0", "").then(() => host.fs.readTextFile(${JSON.stringify(text)} + ".0")),
      broken: await host.fs.readTextFile(${JSON.stringify(broken)}),
      marked: await host.fs.readTextFile(${JSON.stringify(marked)}),
    };`);
  assert.deepEqual(
    carried,
    {
      text: true,
      bytes: true,
      empty: true,
      emptyText: "",
      broken: "a\ufffdb\ufffd\ufffd\ufffd \ufffdc\ufffd",
      marked: "olá",
    },
    road,
  );
  assert.equal(readFileSync(text, "utf8"), "ação 😀 \ufffd fim\n" + "x".repeat(1 << 20) + '\u0000"\\');
  // A file's text as JSON: the value of its text (as readTextFile gives it,
  // less a byte-order mark), and the same refusals, on every road.
  const jsonFiles = [
    Buffer.from('{"nome":"Saga ação","t":["— 😀", "日本"],"e":"\\u00e9\\\\ \\"","n":-1.5e3}'),
    Buffer.from('\ufeff{"a":"olá"}'),
    Buffer.from('\ufeff\ufeff\ufeff{"a":"olá"}'),
    Buffer.concat([
      Buffer.from('{"a":"x'),
      Buffer.from([0xc3]),
      Buffer.from('y","b":"'),
      Buffer.from([0xed, 0xa0, 0x80]),
      Buffer.from('ção"}'),
    ]),
    Buffer.from('{"a": "ção"'),
    Buffer.from('{"a":1}é'),
    Buffer.from('{"a": ação}'),
    Buffer.from('{"a":"x\u0000y"}'),
    // No escape of a character outside ASCII: its \u form would be JSON.
    Buffer.from('{"a":"\\é"}'),
    Buffer.from(""),
  ].map((content, i) => {
    const file = join(folder, `json-${road}-${i}.json`);
    writeFileSync(file, content);
    return file;
  });
  const readAsJson = await run(`
    const host = hosts.${road}, out = [];
    const settled = (p) => p.then((value) => ({ value }), (e) => ({ error: e instanceof SyntaxError ? "SyntaxError" : e?.name === "HostError" ? e.text : e }));
    for (const path of ${JSON.stringify([...jsonFiles, join(folder, "no-such.json")])})
      out.push([await settled(host.fs.readJsonFile(path)), await settled(host.fs.readTextFile(path).then((t) => JSON.parse(t.replace(/^\\uFEFF/, ""))))]);
    return out;`);
  for (const [i, [json, text]] of readAsJson.entries()) assert.deepEqual(json, text, `${road}: file ${i}`);
  assert.deepEqual(
    readAsJson.map(([json]) => json.error ?? "value"),
    [
      ...Array(4).fill("value"),
      ...Array(6).fill("SyntaxError"),
      `failed to open file at path: ${join(folder, "no-such.json")} with error: No such file or directory (os error 2)`,
    ],
    road,
  );
  assert.deepEqual(readAsJson[0][0].value, JSON.parse(readFileSync(jsonFiles[0], "utf8")));
  assert.deepEqual(readAsJson[3][0].value, { a: "x\ufffdy", b: "\ufffd\ufffd\ufffdção" });

  const onDisk = readFileSync(bytes);
  assert.equal(onDisk.length, 256 * 1024);
  assert.ok(onDisk.every((b, i) => b === (i * 7) % 256));

  // A book's bytes arrive as bytes, and its byte arguments go in as they are.
  const epub = join(folder, `livro-${road}.epub`);
  const books = await run(`
    const host = hosts.${road};
    const canvas = document.createElement("canvas");
    canvas.width = 40; canvas.height = 60;
    canvas.getContext("2d").fillRect(0, 0, 20, 30);
    const png = new Uint8Array(await (await new Promise((r) => canvas.toBlob(r, "image/png"))).arrayBuffer());
    const pdf = await host.invoke("build_pdf", { spec: { title: "T", page: [148, 210, 18, 18, 18, 14], family: "serif",
      sizePt: 11, lineHeight: 1.4, blocks: [{ style: "body", spans: [{ text: "Olá, mundo." }] }] } });
    const book = await host.invoke("export_epub", { title: "Saga", chapters: [{ title: "Um", xhtml: "<p>x</p>" }], coverPng: png });
    await host.fs.writeFile(${JSON.stringify(epub)}, book);
    return { pdf: pdf instanceof Uint8Array && String.fromCharCode(...pdf.subarray(0, 5)), book: book instanceof Uint8Array,
             png: Array.from(png) };`);
  assert.equal(books.pdf, "%PDF-");
  assert.equal(books.book, true);
  const cover = execFileSync("unzip", ["-p", epub, "*cover.png"], { maxBuffer: 1 << 24 });
  assert.deepEqual([...cover], books.png);
}

// Starts the program with the adapter loaded into its page, and runs `use`
// with the page runner; the program is closed afterwards.
async function withAdapter(use) {
  const script = await adapterScript();
  const dirs = makeHome();
  const app = await startApp(dirs);
  const pid = app.pid();
  try {
    await app.exec(`${script} return true;`);
    await use({ run: pageRun(app), app, pid, script });
  } finally {
    await closeApp(app, pid, dirs.root);
  }
}

test("a refused call is refused alike on every road, and texts and bytes cross the large-payload roads as they are", () =>
  withAdapter(async ({ run, app, pid, script }) => {
    // The web extension beside the program gave the page its road, and the
    // page's own host takes it: with the scheme's call path out of reach
    // (fetch refused), files still cross.
    const taken = await run(`
    const host = A.createNativeHost(K);
    const dir = await K.invoke("plugin:path|resolve_directory", { directory: "AppData" });
    await host.fs.mkdir(dir, { recursive: true });
    const saved = window.fetch;
    window.fetch = () => Promise.reject("the body road was taken");
    try {
      await host.fs.writeTextFile(dir + "/taken.txt", "por aqui");
      return { road: typeof P, read: await host.fs.readTextFile(dir + "/taken.txt") };
    } finally {
      window.fetch = saved;
    }`);
    assert.deepEqual(taken, { road: "function", read: "por aqui" });

    // The same refusal, word for word, whichever road the call took.
    const refusals = await run(`
    const calls = [
      ["plugin:fs|read_text_file", { path: "/etc/passwd" }],
      ["plugin:fs|write_file", { path: "/etc/kestrelon-test", data: [1] }],
      ["plugin:fs|write_file", { path: "/etc/kestrelon-test", data: new Uint8Array([1]) }],
      ["plugin:shell|execute", { program: "sh" }],
      ["build_pdf", {}],
      ["no_such_command", {}],
    ];
    const out = [];
    for (const [command, args] of calls)
      out.push([await refusal(K.invoke(command, args)), await refusal(body(command, args)), await refusal(payload(command, args))]);
    out.push([await refusal(hosts.body.fs.readFile("/etc/shadow")), await refusal(hosts.payload.fs.readFile("/etc/shadow")),
      await refusal(hosts.body.fs.exists("/etc/shadow"))]);
    const get = await fetch(A.callPath + "build_zip");
    out.push([get.status, await get.text(), await refusal(P("build_zip?layout=x", [])), await refusal(P("", [new Uint8Array(1)]))]);
    out.push([await refusal(P("plugin:fs|exists", [{}])), await refusal(P(1, new Uint8Array(1)))]);
    return out;`);
    const forbidden = (path) => Array(3).fill(`forbidden path: ${path}`);
    assert.deepEqual(refusals, [
      forbidden("/etc/passwd"),
      forbidden("/etc/kestrelon-test"),
      forbidden("/etc/kestrelon-test"),
      Array(3).fill('shell.execute not allowed on window "main"'),
      Array(3).fill("invalid args `spec` for command `build_pdf`: command build_pdf missing required key spec"),
      ["Command no_such_command not found", ...Array(2).fill("no_such_command takes no body")],
      forbidden("/etc/shadow"),
      [400, "malformed call", "malformed call", "malformed call"],
      ["malformed call", "malformed call"],
    ]);

    await carriesAsTheyAre(run, "body");
    await carriesAsTheyAre(run, "payload");

    // Every memory file of those calls is closed on both sides, also when the
    // page goes away while its answers are on their way: the calls of the
    // page before a reload are answered into nothing, and the page after it
    // has a road of its own.
    const big = await run(`
    const dir = await K.invoke("plugin:path|resolve_directory", { directory: "AppData" });
    await hosts.payload.fs.writeFile(dir + "/big.bin", new Uint8Array(8 << 20));
    return dir + "/big.bin";`);
    await app.exec(`
    const A = window.__adapter, host = A.createNativeHost(window.__KESTRELON__);
    for (let i = 0; i < 8; i++) host.fs.readFile(${JSON.stringify(big)});
    location.reload();
    return true;`);
    await until(
      () => app.exec("return document.readyState === 'complete' && !window.__adapter").catch(() => false),
      "the page to load again",
    );
    await app.exec(`${script} return true;`);
    assert.equal(await run(`return (await hosts.payload.fs.readFile(${JSON.stringify(big)})).length`), 8 << 20);
    const memoryFiles = (p) =>
      readdirSync(`/proc/${p}/fd`).filter((fd) => {
        try {
          return readlinkSync(`/proc/${p}/fd/${fd}`).startsWith("/memfd:kestrelon-");
        } catch {
          return false;
        }
      });
    const web = execFileSync("pgrep", ["-P", String(pid), "-f", "WebKitWebProcess"])
      .toString()
      .trim()
      .split("\n")
      .map(Number);
    await until(
      () => [pid, ...web].every((p) => memoryFiles(p).length === 0),
      "the memory files of the calls to be closed",
    );
  }));

test("whatever body a page script sends to the call path, the program answers it and keeps running", () =>
  withAdapter(async ({ run, pid }) => {
    const answers = await run(`
    const args = JSON.stringify({ path: "/etc/passwd" });
    const form = (value) => { const f = new FormData(); f.append("path", value); return f; };
    const kinds = {
      string: () => args,
      bytes: () => new TextEncoder().encode(args),
      arrayBuffer: () => new TextEncoder().encode(args).buffer,
      blob: () => new Blob([args]),
      typedBlob: () => new Blob([args], { type: "application/json" }),
      emptyBlob: () => new Blob([]),
      file: () => new File([args], "args.json"),
      formText: () => form("/etc/passwd"),
      formBlob: () => form(new Blob([args])),
      urlSearchParams: () => new URLSearchParams({ path: "/etc/passwd" }),
    };
    const post = async (command, body) => {
      const answer = await fetch(A.callPath + encodeURIComponent(command), { method: "POST", body });
      return [answer.status, await answer.text()];
    };
    const out = {};
    for (const [kind, make] of Object.entries(kinds))
      out[kind] = [await post("plugin:fs|read_text_file", make()), await post("plugin:app|version", make())];
    // Larger than the call can need, on both roads; and the program still answers.
    const long = JSON.stringify({ path: "/" + "x".repeat(64 * 1024) });
    out.tooLarge = [await refusal(body("plugin:fs|read_text_file", JSON.parse(long))), await refusal(P("plugin%3Afs%7Cread_text_file", [new TextEncoder().encode(long)]))];
    out.version = await K.invoke("plugin:app|version");
    return out;`);
    const forbidden = [400, "forbidden path: /etc/passwd"];
    const malformed = [400, "malformed call"];
    const noBody = [400, "plugin:app|version takes no body"];
    assert.deepEqual(answers, {
      string: [forbidden, noBody],
      bytes: [forbidden, noBody],
      arrayBuffer: [forbidden, noBody],
      blob: [malformed, malformed],
      typedBlob: [malformed, malformed],
      emptyBlob: [malformed, malformed],
      file: [malformed, malformed],
      formText: [malformed, noBody],
      formBlob: [malformed, malformed],
      urlSearchParams: [malformed, noBody],
      tooLarge: Array(2).fill("plugin:fs|read_text_file takes a body of at most 65536 bytes"),
      version: JSON.parse(readFileSync(join(root, "web", "package.json"), "utf8")).version,
    });
    assert.ok(alive(pid), "the program still runs");
  }));

test("under a limit on the size of files a large write is refused as on a full disk, and the page and program live", async () => {
  const script = await adapterScript();
  const dirs = makeHome();
  // The program started under a limit of 16 MiB (ulimit -f counts 1 KiB blocks).
  const limited = join(dirs.root, "limited.sh");
  writeFileSync(limited, `#!/bin/sh\nulimit -f 16384\nexec ${JSON.stringify(BIN)} "$@"\n`);
  chmodSync(limited, 0o755);
  const app = await startApp(dirs, { bin: limited });
  const pid = app.pid();
  try {
    await app.exec(`${script} return true;`);
    const run = pageRun(app);
    const written = await run(`
      const dir = await K.invoke("plugin:path|resolve_directory", { directory: "AppData" });
      await hosts.payload.fs.mkdir(dir, { recursive: true });
      const big = await refusal(hosts.payload.fs.writeFile(dir + "/big.bin", new Uint8Array(32 << 20)));
      await hosts.payload.fs.writeTextFile(dir + "/small.txt", "cabe");
      return { big, small: await hosts.payload.fs.readTextFile(dir + "/small.txt") };`);
    assert.deepEqual(written, {
      big: "the call could not be carried to the host: File too large (os error 27)",
      small: "cabe",
    });
    assert.ok(alive(pid), "the program still runs");
  } finally {
    await closeApp(app, pid, dirs.root);
  }
});

test("without its web extension beside it the program takes the body road", async () => {
  const script = await adapterScript();
  const dirs = makeHome();
  // The launcher and its window program copied alone, as a user might.
  const alone = join(dirs.root, "alone");
  mkdirSync(alone);
  for (const name of ["kestrelon", "kestrelon-window"]) {
    copyFileSync(join(dirname(BIN), name), join(alone, name));
    chmodSync(join(alone, name), 0o755);
  }
  const app = await startApp(dirs, { bin: join(alone, "kestrelon") });
  const pid = app.pid();
  try {
    await app.exec(`${script} return true;`);
    const run = pageRun(app);
    assert.equal(await run("return typeof P"), "undefined");
    await carriesAsTheyAre(run, "body");
    const refused = await run(`return await refusal(A.createNativeHost(K).fs.readTextFile("/etc/passwd"))`);
    assert.equal(refused, "forbidden path: /etc/passwd");
  } finally {
    await closeApp(app, pid, dirs.root);
  }
});

test("the built page's world encoder writes a world file byte for byte as the serialiser does", async () => {
  const script = await adapterScript();
  const encoder = readdirSync(join(root, "dist", "assets")).find((f) => /^worldEncoder\.worker-.*\.js$/.test(f));
  assert.ok(encoder, "the built page has its world encoder");
  const dirs = makeHome();
  const app = await startApp(dirs);
  const pid = app.pid();
  try {
    await app.exec(`${script} return true;`);
    const r = await app.execAsync(`
      const done = arguments[arguments.length - 1];
      const A = window.__adapter;
      const t = "2025-03-01T10:00:00.000Z";
      const doc = (s) => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: s }] }] });
      const world = A.addVersionSnapshot({ id: "w1", name: 'Saga "ção" \\\\ 😀', categories: [], tags: [], createdAt: t, updatedAt: t,
        entities: [{ id: "e1", categoryId: "c", name: "Ana", aliases: [], summary: "", tags: [], customFields: [], relations: [],
          content: doc("descrição \\u0001 \\ud800"), createdAt: t, updatedAt: t }],
        chapters: [{ id: "a", title: "Um", order: 0, content: doc("Era uma vez\\n" + "palavra ".repeat(20000)), tags: [], createdAt: t, updatedAt: t }] }, t);
      const next = { ...world, chapters: [{ ...world.chapters[0], content: doc("Era outra vez") }] };
      const at = "2025-03-02T00:00:00.000Z";
      const worker = new Worker("kestrelon://localhost/assets/${encoder}", { type: "module" });
      worker.onerror = (e) => done({ error: "the worker failed: " + e.message });
      worker.onmessage = (e) => {
        if (!e.data.encoded) return done({ error: "the worker refused the job: " + e.data.error });
        const got = e.data.encoded.bytes;
        const want = new TextEncoder().encode(A.serializeWorldFile(A.addVersionSnapshot(next, at)));
        done({ id: e.data.id, length: got.length, same: got.length === want.length && got.every((b, i) => b === want[i]),
               snapshot: JSON.stringify(e.data.encoded.snapshot) === JSON.stringify(A.addVersionSnapshot(next, at).versionSnapshots.at(-1)) });
      };
      // The page hands the world over as its compact JSON.
      worker.postMessage({ id: 7, job: { text: JSON.stringify(next), form: "file", snapshotAt: at } });`);
    assert.ok(!r.error, r.error);
    assert.deepEqual({ id: r.id, same: r.same, snapshot: r.snapshot }, { id: 7, same: true, snapshot: true });
    assert.ok(r.length > 1000);
  } finally {
    await closeApp(app, pid, dirs.root);
  }
});
