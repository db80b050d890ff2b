// The command transport under attack, through the real executable: bodies the web engine cannot
// hand over sent every way a script can send them, bodies too deep, too large or too many at
// once, requests from frames, forged keys and names. Every row ends in an error answer with the
// application still running and nothing executed. Pages and frames of other origins cannot load
// at all (attacks-web.test.mjs).
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { after, before, test } from "node:test";
import {
  launchApp,
  peakResident,
  residentBytes,
  waitUntil,
  wireCallScript,
} from "./lib/harness.mjs";

const db = "sqlite:typingtest.db";
const MiB = 1024 * 1024;
const json = "application/json";
const fetchRefusal =
  "commands are not taken over fetch: the page calls them through its bridge's invoke";

let app;
before(async () => {
  app = await launchApp();
  await app.call("POST", "/timeouts", { script: 120000 });
});
after(async () => {
  await app?.close();
});

async function assertAlive(what) {
  assert.deepEqual(await app.command("plugin:app|version"), { ok: true, text: '"0.2.0"' }, what);
}

// Runs `script` in the page as the body of an async function of `args`, and gives its result.
function inPage(script, ...args) {
  return app.call(
    "POST",
    "/execute/async",
    {
      script: `${wireCallScript}
        const done = arguments[arguments.length - 1];
        (async (...args) => { ${script} })(...Array.from(arguments).slice(0, -1))
          .then(done, (error) => done({ ok: false, status: 0, text: "threw: " + String(error) }));`,
      args,
    },
    150000,
  );
}

// Sends one command request to the relay with a body made in the page: "text" (`text` as it
// is), "blob", "deep" (`before` + `depth` nested lists + `after`), "padded" (a JSON record with
// a `size`-character text) or "filters" (a save dialog's options with `count` file types).
// Resolves with { ok, text }.
function send(name, spec) {
  return inPage(
    `const [name, spec] = args;
     const make = {
       text: () => spec.text,
       blob: () => new Blob([spec.text ?? "{}"]),
       deep: () => spec.before + "[".repeat(spec.depth) + "]".repeat(spec.depth) + spec.after,
       padded: () => '{"db":"' + "x".repeat(spec.size) + '"}',
       filters: () => JSON.stringify({
         options: { filters: Array.from({ length: spec.count }, () => ({ name: "PDF", extensions: ["pdf"] })) },
       }),
     };
     const key = spec.key ?? window.__VORNIK_IPC__.key;
     const channel = new MessageChannel();
     const answered = new Promise((resolve) => (channel.port1.onmessage = ({ data }) => resolve(data)));
     window.postMessage(
       { __vornikCommand: { name, key, headers: {}, type: spec.type ?? "${json}", body: make[spec.body]() } },
       location.origin,
       [channel.port2],
     );
     const answer = await answered;
     return { ok: answer.status === 200, text: answer.body };`,
    name,
    spec,
  );
}

const deepSelect = {
  body: "deep",
  depth: 50000,
  before: `{"db":"${db}","query":"SELECT $1","values":`,
  after: "}",
};

test("requests through the relay that must not reach a command are refused", async () => {
  const rows = [
    {
      what: "a wrong key",
      name: "plugin:sql|select",
      spec: { body: "text", text: JSON.stringify({ db, query: "SELECT 1" }), key: "0".repeat(32) },
      answer: "invalid invoke key",
    },
    {
      what: "a Blob body",
      name: "plugin:sql|select",
      spec: { body: "blob", text: JSON.stringify({ db, query: "SELECT 1" }) },
      answer: "command request bodies must be text or bytes, not a Blob, a form or a stream",
    },
    {
      what: "a Blob body said to be bytes",
      name: "plugin:fs|write_file",
      spec: { body: "blob", type: "application/octet-stream" },
      answer: "command request bodies must be text or bytes, not a Blob, a form or a stream",
    },
    {
      what: "arguments that are not JSON",
      name: "plugin:sql|select",
      spec: { body: "text", text: "{not json" },
      answer: "invalid JSON in the arguments of plugin:sql|select",
    },
    {
      what: "a channel fetch with an id beyond 32 bits",
      name: "plugin:__CHANNEL__|fetch",
      spec: { body: "text", text: '{"id":4294967297}' },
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
      spec: { body: "padded", size: 17 * MiB },
      answer: "command request too large: its body is over the limit of 16 MiB",
    },
    {
      what: "a save dialog with 200,000 file types",
      name: "plugin:dialog|save",
      spec: { body: "filters", count: 200000 },
      answer: "invalid save dialog option filters: more than 64 filters",
    },
  ];
  for (const { what, name, spec, answer } of rows) {
    assert.deepEqual(await send(name, spec), { ok: false, text: answer }, what);
    await assertAlive(what);
  }
});

test("a Blob body sent any way a script can send it never reaches the host's body reader", async () => {
  // Each sends a Blob, with the key, to the address commands once took, and gives the answer.
  const senders = {
    "a Request whose Blob the fetch options hide": `
      const request = new Request(address, { method: "POST", headers, body: new Blob(["{}"]) });
      const r = await fetch(request, { body: null });
      return { ok: r.ok, status: r.status, text: await r.text() };`,
    "a new frame's fetch": `
      const frame = document.body.appendChild(document.createElement("iframe"));
      const r = await frame.contentWindow.fetch(address, { method: "POST", headers, body: new Blob(["{}"]) });
      const result = { ok: r.ok, status: r.status, text: await r.text() };
      frame.remove();
      return result;`,
    "a new frame's XMLHttpRequest with a form holding a Blob": `
      const frame = document.body.appendChild(document.createElement("iframe"));
      const xhr = new XMLHttpRequest();
      frame.contentWindow.XMLHttpRequest.prototype.open.call(xhr, "POST", address);
      xhr.setRequestHeader("X-Vornik-Key", key);
      const form = new FormData();
      form.append("file", new Blob(["{}"]));
      const settled = new Promise((resolve) => (xhr.onloadend = resolve));
      xhr.send(form);
      await settled;
      frame.remove();
      return { ok: xhr.status === 200, status: xhr.status, text: xhr.responseText };`,
    "a worker's fetch": `
      const source = "onmessage = async ({ data: [address, headers] }) => {" +
        "const r = await fetch(address, { method: 'POST', headers, body: new Blob(['{}']) });" +
        "postMessage({ ok: r.ok, status: r.status, text: await r.text() }); };";
      const worker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
      const answer = new Promise((resolve) => (worker.onmessage = ({ data }) => resolve(data)));
      worker.postMessage([address, headers]);
      const result = await answer;
      worker.terminate();
      return result;`,
  };
  for (const [what, script] of Object.entries(senders)) {
    const result = await inPage(
      `const [name] = args;
       const key = window.__VORNIK_IPC__.key;
       const address = location.origin + "/.ipc/" + encodeURIComponent(name);
       const headers = { "X-Vornik-Key": key, "Content-Type": "application/octet-stream" };
       ${script}`,
      "plugin:sql|select",
    );
    assert.deepEqual(result, { ok: false, status: 400, text: fetchRefusal }, what);
    await assertAlive(what);
  }
});

test("only the page's own top document may send command requests", async () => {
  // A frame of the page posts to the top window from its own script, as a frame of another
  // origin would.
  const result = await inPage(
    `const frame = document.body.appendChild(document.createElement("iframe"));
     const channel = new MessageChannel();
     const answered = new Promise((resolve) => (channel.port1.onmessage = ({ data }) => resolve(data)));
     Object.assign(frame.contentWindow, { __port: channel.port2, __key: window.__VORNIK_IPC__.key });
     frame.contentWindow.eval(
       'top.postMessage({ __vornikCommand: { name: "plugin:app|version", key: __key, headers: {}, ' +
         'type: "${json}", body: "{}" } }, "*", [__port])',
     );
     const answer = await answered;
     frame.remove();
     return { ok: answer.status === 200, text: answer.body };`,
  );
  assert.deepEqual(result, {
    ok: false,
    text: "command requests come only from the application's own page",
  });
  await assertAlive("a frame's request");
});

test("names and option headers too large are refused before the host reads them", async (t) => {
  // Writing 5 sets the host's peak resident memory back to what is resident now.
  await writeFile(`/proc/${app.pid}/clear_refs`, "5");
  const atRest = await residentBytes(app.pid);
  const started = Date.now();
  // One text of 64 Mi characters serves every row. The 500,000 headers are a list's entries,
  // named by their indices: a record of as many names takes seconds longer to make and send.
  const answers = await inPage(
    `const long = "x".repeat(64 * 1024 * 1024);
     const sixteen = {};
     for (let i = 0; i < 16; i++) sixteen["h" + i] = long;
     const many = new Array(500000).fill("x");
     const send = (name, headers, key = window.__VORNIK_IPC__.key) => {
       const channel = new MessageChannel();
       const answered = new Promise((resolve) => (channel.port1.onmessage = ({ data }) => resolve(data)));
       const request = { name, key, headers, type: "${json}", body: "{}" };
       window.postMessage({ __vornikCommand: request }, location.origin, [channel.port2]);
       return answered.then((answer) => ({ ok: answer.status === 200, text: String(answer.body) }));
     };
     return [
       await send(long, {}),
       await send("plugin:app|version", sixteen),
       await send("plugin:app|version", many),
       await send("plugin:app|version", many, "0".repeat(32)),
     ];`,
  );
  t.diagnostic(`four oversized requests answered in ${Date.now() - started} ms`);
  const refused = (text) => ({ ok: false, text: `command request too large: ${text}` });
  const tooMany = refused("it has more than 32 option headers");
  assert.deepEqual(answers, [
    refused("its name is over the limit of 256 bytes"),
    refused("its option headers are over the limit of 64 KiB"),
    tooMany,
    tooMany,
  ]);
  await assertAlive("oversized names and headers");
  // A name or headers read by the host once took it from 160 MiB to more than a gibibyte.
  t.diagnostic(`resident memory of the host at rest: ${Math.round(atRest / MiB)} MiB`);
  const peak = await peakResident(t, app.pid);
  assert.ok(peak - atRest < 64 * MiB, `the host grew from ${atRest} to ${peak} bytes`);
});

test("bodies in flight together are bounded", async (t) => {
  // Three bodies of 90 MiB sent at once: the first two are taken, the third would pass the
  // bound. The command refuses each, as no save dialog chose the path.
  const answers = await inPage(
    `const bytes = new Uint8Array(90 * 1024 * 1024);
     const send = () => window.__e2eCommand("plugin:fs|write_file", null, {
       bytes, headers: { path: encodeURIComponent("/nonexistent/sheet.pdf") },
     });
     return Promise.all([send(), send(), send()]);`,
  );
  const refused = {
    ok: false,
    text:
      "command requests in flight would hold more than 256 MiB together; send this one once " +
      "earlier ones have been answered",
  };
  assert.deepEqual(answers[2], refused);
  for (const answer of answers.slice(0, 2)) {
    assert.equal(answer.ok, false);
    assert.notDeepEqual(answer, refused);
  }
  await assertAlive("bodies in flight");
  await peakResident(t, app.pid);
});

test("a refused command name reaches the error output with its control characters escaped", async () => {
  const forged = "plugin:sql|select\n\x1b[31mrefused nothing";
  const result = await send(forged, { body: "text", text: "{}", key: "" });
  assert.deepEqual(result, { ok: false, text: "invalid invoke key" });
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
