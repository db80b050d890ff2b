// The command transport under attack, through the real executable: bodies WebKit cannot hand
// over, deep and oversized arguments, other hosts of the scheme, forged names. Every row ends in
// an error answer with the application still running and nothing executed. Pages and frames of
// other origins cannot load at all (attacks-web.test.mjs).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchApp, waitUntil } from "./lib/harness.mjs";

const db = "sqlite:typingtest.db";
const MiB = 1024 * 1024;

let app;
before(async () => {
  app = await launchApp();
  await app.call("POST", "/timeouts", { script: 90000 });
});
after(async () => {
  await app?.close();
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

test("a request to another host or port of the scheme is refused before its body is read", async () => {
  const key = await app.execute("return window.__VORNIK_IPC__.key");
  for (const origin of ["vornik://localhost.evil", "vornik://other", "vornik://localhost:8080"]) {
    // The channel fetch is granted to every origin: only the address keeps the Blob unread.
    const result = await app.executeAsync(
      `const [address, key, done] = arguments;
       const send = document.createElement("iframe");
       document.body.appendChild(send);
       send.contentWindow.fetch(address, {
         method: "POST",
         headers: { "X-Vornik-Key": key },
         body: new Blob(['{"id":1}']),
       }).then(async (r) => done({ ok: r.ok, status: r.status, text: await r.text() }),
               (e) => done({ ok: false, status: 0, text: String(e) }))
         .finally(() => send.remove());`,
      `${origin}/.ipc/${encodeURIComponent("plugin:__CHANNEL__|fetch")}`,
      key,
    );
    // The engine itself may refuse the cross-origin request; if it reaches the host, the host
    // refuses it by its address.
    assert.ok(
      result.text === "command requests go to vornik://localhost only" ||
        result.text === "TypeError: Load failed",
      `${origin}: ${JSON.stringify(result)}`,
    );
    assert.equal(result.ok, false, origin);
    await assertAlive();
  }
});
