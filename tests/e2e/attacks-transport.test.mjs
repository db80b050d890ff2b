// The command transport under attack, through the real executable: bodies WebKit cannot hand
// over, deep and oversized arguments, frames and pages of other origins, forged names. Every
// row ends in an error answer (or no answer at all for a page that may not have one) with the
// application still running and nothing executed.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";
import { launchApp, ORIGIN, waitUntil } from "./lib/harness.mjs";

const db = "sqlite:typingtest.db";
const MiB = 1024 * 1024;

let app;
let server;
let pages; // "http://127.0.0.1:<port>"

// A page of another origin. In a frame, it sends one command request to the application's
// origin (`mode`: "cors-json" or "cors-blob" with the key taken from the address's fragment,
// "nocors-blob" without it) and tells its parent when the request has settled.
const framePage = `<!doctype html><title>other origin</title><script>
  const mode = new URLSearchParams(location.search).get("mode");
  const key = location.hash.slice(1);
  const insert = JSON.stringify({
    db: "${db}",
    query: "INSERT INTO settings (setting_key, setting_value) VALUES ('from-frame', $1)",
    values: [mode],
  });
  const request = {
    "cors-json": { method: "POST", headers: { "Content-Type": "application/json", "X-Vornik-Key": key }, body: insert },
    "cors-blob": { method: "POST", headers: { "X-Vornik-Key": key }, body: new Blob([insert]) },
    "nocors-blob": { method: "POST", mode: "no-cors", body: new Blob([insert]) },
  }[mode];
  if (request) {
    fetch("${ORIGIN}/.ipc/" + encodeURIComponent("plugin:sql|execute"), request)
      .then(() => "answered", () => "rejected")
      .then((how) => parent.postMessage(how, "*"));
  }
</script><p>other origin</p>`;

before(async () => {
  server = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(framePage);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  pages = `http://127.0.0.1:${server.address().port}`;
  app = await launchApp();
  await app.call("POST", "/timeouts", { script: 90000 });
});
after(async () => {
  await app?.close();
  await new Promise((resolve) => server?.close(resolve));
});

// Sends one command request from the application's page with a body made in the page:
// "blob", "text", "deep" (`before` + `depth` nested lists + `after`), "padded" (a JSON record with a `size`-character text) or "filters" (a save dialog's options
// with `count` file types); `viaFrame` sends it with the fetch of a new frame, which the page's
// guard does not cover. Resolves with { ok, status, text }.
function send(name, spec) {
  const script = `const [name, spec, done] = arguments;
     const make = {
       blob: () => new Blob([spec.text ?? "{}"]),
       text: () => spec.text,
       deep: () => spec.before + "[".repeat(spec.depth) + "]".repeat(spec.depth) + spec.after,
       padded: () => '{"db":"' + "x".repeat(spec.size) + '"}',
       filters: () => JSON.stringify({
         options: { filters: Array.from({ length: spec.count }, () => ({ name: "PDF", extensions: ["pdf"] })) },
       }),
     };
     const headers = {};
     if (spec.type) headers["Content-Type"] = spec.type;
     if (spec.withKey) headers["X-Vornik-Key"] = window.__VORNIK_IPC__.key;
     // A fresh frame's own fetch goes around the page's guard straight to the host.
     let send = fetch;
     if (spec.viaFrame) {
       const frame = document.createElement("iframe");
       document.body.appendChild(frame);
       send = frame.contentWindow.fetch.bind(frame.contentWindow);
     }
     send(location.origin + "/.ipc/" + encodeURIComponent(name), { method: "POST", headers, body: make[spec.body]() })
       .then(async (r) => done({ ok: r.ok, status: r.status, text: await r.text() }),
             (e) => done({ ok: false, status: 0, text: String(e) }));`;
  // WebKit hands a large body to the host at some tens of milliseconds a megabyte.
  return app.call("POST", "/execute/async", { script, args: [name, spec] }, 120000);
}

async function assertAlive() {
  assert.deepEqual(await app.command("plugin:app|version"), { ok: true, text: '"0.2.0"' });
}

async function settingsRows(key) {
  const answer = await app.command("plugin:sql|select", {
    db,
    query: "SELECT setting_value FROM settings WHERE setting_key = $1",
    values: [key],
  });
  assert.equal(answer.ok, true, answer.text);
  return JSON.parse(answer.text);
}

const json = "application/json";
const deepSelect = {
  body: "deep",
  depth: 50000,
  before: `{"db":"${db}","query":"SELECT $1","values":`,
  after: "}",
  type: json,
  withKey: true,
};

test("requests from the application's page that must not reach a command are refused", async () => {
  const rows = [
    {
      what: "a Blob body without the key",
      name: "plugin:sql|select",
      spec: { body: "blob", text: JSON.stringify({ db, query: "SELECT 1" }), viaFrame: true },
      answer: "invalid invoke key",
    },
    {
      what: "a Blob body with the key",
      name: "plugin:sql|select",
      spec: { body: "blob", text: JSON.stringify({ db, query: "SELECT 1" }), withKey: true },
      answer: "command request bodies must be text or bytes, not a Blob, a form or a stream",
    },
    {
      what: "arguments that are not JSON",
      name: "plugin:sql|select",
      spec: { body: "text", text: "{not json", type: json, withKey: true },
      answer: "invalid JSON in the arguments of plugin:sql|select",
    },
    {
      what: "a channel fetch with an id beyond 32 bits",
      name: "plugin:__CHANNEL__|fetch",
      spec: { body: "text", text: '{"id":4294967297}', type: json, withKey: true },
      answer: 'invalid channel id: the fetch takes {"id": <channel id>}',
    },
    {
      what: "sql values nested 50,000 deep",
      name: "plugin:sql|select",
      spec: deepSelect,
      answer: "JSON nested more than 64 levels deep in the arguments of plugin:sql|select",
    },
    {
      what: "an fs rid nested 50,000 deep",
      name: "plugin:fs|write",
      spec: { ...deepSelect, before: '{"rid":', after: ',"data":[1]}' },
      answer: "JSON nested more than 64 levels deep in the arguments of plugin:fs|write",
    },
    {
      what: "a JSON body over its limit",
      name: "plugin:sql|select",
      spec: { body: "padded", size: 17 * MiB, type: json, withKey: true },
      answer: "command request too large: its body is over the limit of 16 MiB",
    },
    {
      what: "a save dialog with 200,000 file types",
      name: "plugin:dialog|save",
      spec: { body: "filters", count: 200000, type: json, withKey: true },
      answer: "invalid save dialog option filters: more than 64 filters",
    },
  ];
  for (const { what, name, spec, answer } of rows) {
    const result = await send(name, spec);
    assert.deepEqual(result, { ok: false, status: 400, text: answer }, what);
    await assertAlive();
  }
});

test("a <base> element that makes a relative address a command does not let a Blob through", async () => {
  const result = await app.executeAsync(
    `const done = arguments[0];
     const base = document.createElement("base");
     base.href = "/.ipc/";
     document.head.appendChild(base);
     const settle = (answer) => { base.remove(); done(answer); };
     fetch(encodeURIComponent("plugin:sql|select"), {
       method: "POST",
       headers: { "X-Vornik-Key": window.__VORNIK_IPC__.key },
       body: new Blob(["{}"]),
     }).then(async (r) => settle({ ok: r.ok, status: r.status, text: await r.text() }),
             (e) => settle({ ok: false, status: 0, text: String(e) }));`,
  );
  assert.deepEqual(result, {
    ok: false,
    status: 400,
    text: "command request bodies must be text or bytes, not a Blob, a form or a stream",
  });
  await assertAlive();
});

test("a refused command name reaches the error output with its control characters escaped", async () => {
  const forged = "plugin:sql|select\n\x1b[31mrefused nothing";
  const result = await send(forged, { body: "text", text: "{}", type: json });
  assert.deepEqual(result, { ok: false, status: 400, text: "invalid invoke key" });
  const stderr = await waitUntil(
    () => app.driver.stderr.includes("\\x1b[31mrefused nothing") && app.driver.stderr,
    { what: "the refused-key line" },
  );
  assert.ok(
    stderr.includes(
      "refused a command request without the bridge key: plugin:sql|select\\x0a\\x1b[31mrefused nothing\n",
    ),
  );
  assert.ok(!stderr.includes("\x1b[31mrefused"), "a raw escape sequence reached the error output");
  await assertAlive();
});

test("the page cannot replace or change the bridge object with the key", async () => {
  const result = await app.execute(`
    const bridge = window.__VORNIK_IPC__;
    const key = bridge.key;
    try { bridge.key = "forged"; } catch {}
    try { Object.defineProperty(window, "__VORNIK_IPC__", { value: { key: "forged" } }); } catch {}
    try { delete window.__VORNIK_IPC__; } catch {}
    return { same: window.__VORNIK_IPC__ === bridge, key: window.__VORNIK_IPC__.key === key,
             frozen: Object.isFrozen(bridge) };`);
  assert.deepEqual(result, { same: true, key: true, frozen: true });
  await assertAlive();
});

test("frames of another origin get no command through, with or without the key", async () => {
  const key = await app.execute("return window.__VORNIK_IPC__.key");
  for (const mode of ["cors-json", "cors-blob", "nocors-blob"]) {
    const settled = await app.executeAsync(
      `const [src, done] = arguments;
       const frame = document.createElement("iframe");
       window.addEventListener("message", function heard(event) {
         if (event.source !== frame.contentWindow) return;
         window.removeEventListener("message", heard);
         frame.remove();
         done(String(event.data));
       });
       frame.src = src;
       document.body.appendChild(frame);`,
      `${pages}/frame.html?mode=${mode}#${key}`,
    );
    assert.ok(["answered", "rejected"].includes(settled), mode);
    await assertAlive();
    assert.deepEqual(await settingsRows("from-frame"), [], mode);
  }
});

test("a document on another host of the scheme gets no command through, even with the key", async () => {
  const key = await app.execute("return window.__VORNIK_IPC__.key");
  try {
    for (const origin of ["vornik://localhost.evil", "vornik://other"]) {
      await app.navigate(`${origin}/`);
      await waitUntil(() => app.execute('return document.readyState === "complete"'), {
        what: `${origin} to load`,
      });
      // No guard runs there, and the channel fetch is granted to every origin: only the address
      // keeps the Blob body unread.
      const result = await app.executeAsync(
        `const [key, done] = arguments;
         fetch("/.ipc/" + encodeURIComponent("plugin:__CHANNEL__|fetch"), {
           method: "POST",
           headers: { "X-Vornik-Key": key },
           body: new Blob(['{"id":1}']),
         }).then(async (r) => done({ ok: r.ok, status: r.status, text: await r.text() }),
                 (e) => done({ ok: false, status: 0, text: String(e) }));`,
        key,
      );
      assert.deepEqual(
        result,
        { ok: false, status: 400, text: "command requests go to vornik://localhost only" },
        origin,
      );
    }
  } finally {
    await app.navigate("/");
  }
  await waitUntil(() => app.execute("return typeof window.__VORNIK_IPC__ === 'object'"), {
    what: "the application's page with its bridge",
  });
  await assertAlive();
});

test("pages of any other origin get no key", async () => {
  const elsewhere = [
    `${pages}/page.html`,
    "data:text/html,<title>data</title><p>data page</p>",
    "about:blank",
    "vornik://localhost.evil/",
  ];
  try {
    for (const address of elsewhere) {
      await app.navigate(address);
      await waitUntil(() => app.execute('return document.readyState === "complete"'), {
        what: `${address} to load`,
      });
      assert.equal(await app.execute("return typeof window.__VORNIK_IPC__"), "undefined", address);
    }
  } finally {
    await app.navigate("/");
  }
  await waitUntil(() => app.execute("return typeof window.__VORNIK_IPC__ === 'object'"), {
    what: "the application's page with its bridge",
  });
  await assertAlive();
});
