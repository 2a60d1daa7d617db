// Both roads of the bridge in the real window: script messages, and requests
// to the page's scheme with the payload as the body. The page's own native
// adapter is loaded into the page and talks to the real host.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { makeHome, startApp } from "./harness.mjs";
import { closeApp, pageModules, root } from "./page_modules.mjs";

const adapterScript = () => pageModules([["host", "native.ts"], ["store", "worldFormat.ts"], ["store", "snapshots.ts"]]);

test("a refused call is refused alike on both roads, and the body road carries texts and bytes as they are", async () => {
  const script = await adapterScript();
  const dirs = makeHome();
  const app = await startApp(dirs);
  const pid = app.pid();
  try {
    await app.exec(`${script} return true;`);
    const run = async (body) => {
      const r = await app.execAsync(
        `const done = arguments[arguments.length - 1];
         const A = window.__adapter, K = window.__KESTRELON__, host = A.createNativeHost(K);
         const body = async (command, args) => A.bodyAnswer(await A.fetchRoad(...Object.values(A.bodyRequest(command, args))));
         const refusal = (p) => p.then(() => "(fulfilled)", (e) => e);
         (async () => { ${body} })().then((v) => done({ ok: true, v }), (e) => done({ ok: false, v: String(e && e.stack || e) }));`,
      );
      assert.ok(r.ok, r.v);
      return r.v;
    };

    // The same refusal, word for word, whichever road the call took.
    const refusals = await run(`
      const calls = [
        ["plugin:fs|read_text_file", { path: "/etc/passwd" }],
        ["plugin:fs|write_file", { path: "/etc/kestrelon-test", data: [1] }],
        ["plugin:shell|execute", { program: "sh" }],
        ["build_pdf", {}],
        ["no_such_command", {}],
      ];
      const out = [];
      for (const [command, args] of calls)
        out.push([await refusal(K.invoke(command, args)), await refusal(body(command, args))]);
      out.push([await refusal(host.fs.readFile("/etc/shadow")), await refusal(host.fs.exists("/etc/shadow"))]);
      const get = await fetch(A.callPath + "build_zip");
      out.push([get.status, await get.text()]);
      return out;`);
    assert.deepEqual(refusals, [
      ["forbidden path: /etc/passwd", "forbidden path: /etc/passwd"],
      ["forbidden path: /etc/kestrelon-test", "forbidden path: /etc/kestrelon-test"],
      ['shell.execute not allowed on window "main"', 'shell.execute not allowed on window "main"'],
      [
        "invalid args `spec` for command `build_pdf`: command build_pdf missing required key spec",
        "invalid args `spec` for command `build_pdf`: command build_pdf missing required key spec",
      ],
      ["Command no_such_command not found", "Command no_such_command not found"],
      ["forbidden path: /etc/shadow", "forbidden path: /etc/shadow"],
      [400, "malformed call"],
    ]);

    // Texts and bytes through the adapter, compared with the files on disk.
    const folder = await run(`
      const dir = await K.invoke("plugin:path|resolve_directory", { directory: "AppData" });
      await host.fs.mkdir(dir, { recursive: true });
      return dir;`);
    const text = join(folder, "texto.kestrel");
    const bytes = join(folder, "bytes.bin");
    const carried = await run(`
      const text = "ação 😀 \\ud800 fim\\n" + "x".repeat(1 << 20) + "\\u0000\\"\\\\";
      await host.fs.writeTextFile(${JSON.stringify(text)}, text);
      const back = await host.fs.readTextFile(${JSON.stringify(text)});
      const data = new Uint8Array(256 * 1024).map((_, i) => (i * 7) % 256);
      await host.fs.writeFile(${JSON.stringify(bytes)}, data);
      const read = await host.fs.readFile(${JSON.stringify(bytes)});
      return {
        text: back === text.replace("\\ud800", "\\ufffd"),
        bytes: read instanceof Uint8Array && read.length === data.length && read.every((b, i) => b === data[i]),
      };`);
    assert.deepEqual(carried, { text: true, bytes: true });
    assert.equal(readFileSync(text, "utf8"), "ação 😀 \ufffd fim\n" + "x".repeat(1 << 20) + '\u0000"\\');
    const onDisk = readFileSync(bytes);
    assert.equal(onDisk.length, 256 * 1024);
    assert.ok(onDisk.every((b, i) => b === (i * 7) % 256));

    // A book's bytes arrive as bytes, and its byte arguments go in as they are.
    const epub = join(folder, "livro.epub");
    const books = await run(`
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
