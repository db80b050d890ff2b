// Runs the bridge script against a stand-in window: who gets the key, that the page cannot
// change it, what `invoke` puts on the wire and gives back, and which command bodies never
// leave the page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const own = "vornik://localhost";
const key = "0123456789abcdef0123456789abcdef";
const source = readFileSync(new URL("./bridge_script.js", import.meta.url), "utf8")
  .replace('"__VORNIK_OWN_ORIGIN__"', JSON.stringify(own))
  .replace('"__VORNIK_BRIDGE_KEY__"', JSON.stringify(key));

// A window at `address` whose network layer records what is sent and answers with `respond`.
function pageAt(address, respond = () => new Response("sent")) {
  const sent = [];
  class FakeXhr {
    open(method, url) {
      this.url = url;
    }
    send(body) {
      sent.push({ url: this.url, body, via: "xhr" });
    }
  }
  // The web view names the origin of any scheme with a host; Node's URL says "null" for ours.
  const url = new URL(address);
  const origin = url.host ? `${url.protocol}//${url.host}` : "null";
  // The document's base is its address until a <base> element sets `base`.
  class FakeNode {
    get baseURI() {
      return this.base ?? address;
    }
  }
  const window = {
    document: new FakeNode(),
    location: { origin, href: address },
    URL,
    Request,
    Response,
    Promise,
    fetch: async (input, init) => {
      sent.push({ url: input instanceof Request ? input.url : input, body: init?.body, init });
      return respond();
    },
  };
  new Function("window", "XMLHttpRequest", "Node", source)(window, FakeXhr, FakeNode);
  return { window, sent, Xhr: FakeXhr };
}

test("documents of the application's own origin get the key in a frozen object", () => {
  const { window } = pageAt(`${own}/settings`);
  const bridge = window.__VORNIK_IPC__;
  assert.equal(bridge.key, key);
  assert.ok(Object.isFrozen(bridge));
  assert.throws(() => {
    "use strict";
    bridge.key = "forged";
  }, TypeError);
  assert.throws(() => Object.defineProperty(window, "__VORNIK_IPC__", { value: {} }), TypeError);
  assert.equal(bridge.key, key);
  // The channel code still registers its wake-up hook.
  const wake = () => {};
  bridge.wake = wake;
  assert.equal(bridge.wake, wake);
  bridge.wake = "not a function";
  assert.equal(bridge.wake, null);
});

test("no other document gets the key or a changed fetch", () => {
  for (const address of [
    "http://127.0.0.1:8000/",
    "https://localhost/",
    "about:blank",
    "data:text/html,<p>x</p>",
    "vornik://localhost.evil/",
    "vornik://localhost:8080/",
  ]) {
    const { window } = pageAt(address);
    assert.equal(window.__VORNIK_IPC__, undefined, address);
    assert.equal(window.fetch.name, "fetch", address);
    assert.match(String(window.fetch), /sent\.push/, address);
  }
});

// The body as the host reads it: text for JSON, the bytes' numbers for raw bytes.
async function wireBody(body) {
  if (typeof body === "string") return body;
  return Array.from(new Uint8Array(await new Response(body).arrayBuffer()));
}

test("invoke posts the command with the run's key, its argument as JSON or as raw bytes", async () => {
  const { window, sent } = pageAt(`${own}/settings`, () => Response.json(null));
  const bytes = new Uint8Array([9, 1, 2, 3, 9]);
  const channel = { toIpcArgument: () => "__CHANNEL__:3" };
  const json = "application/json";
  const raw = "application/octet-stream";
  const cases = [
    [{ db: "sqlite:typingtest.db" }, json, '{"db":"sqlite:typingtest.db"}'],
    [undefined, json, "{}"],
    [null, json, "{}"],
    ["text", json, '"text"'],
    [
      { bytes: bytes.subarray(1, 4), buffer: bytes.buffer, map: new Map([["a", 1]]), channel },
      json,
      '{"bytes":[1,2,3],"buffer":[9,1,2,3,9],"map":{"a":1},"channel":"__CHANNEL__:3"}',
    ],
    [bytes.subarray(1, 4), raw, [1, 2, 3]],
    [new Uint8Array([1, 2, 3]).buffer, raw, [1, 2, 3]],
    [[1, 2, 3], raw, [1, 2, 3]],
    [new Blob([new Uint8Array([1, 2, 3])]), raw, [1, 2, 3]],
  ];
  for (const [args] of cases) await window.__VORNIK_IPC__.invoke("plugin:sql|select", args);
  for (const [i, [args, type, body]] of cases.entries()) {
    const { url, init } = sent[i];
    assert.equal(url, `${own}/.ipc/plugin%3Asql%7Cselect`);
    assert.equal(init.method, "POST");
    assert.equal(init.headers["Content-Type"], type, String(args));
    assert.equal(init.headers["X-Vornik-Key"], key);
    assert.deepEqual(await wireBody(init.body), body, String(args));
  }
});

test("invoke sends the option headers but never lets them replace the key or the type", async () => {
  const { window, sent } = pageAt(`${own}/`, () => Response.json(null));
  await window.__VORNIK_IPC__.invoke("plugin:fs|write_file", [1], {
    headers: { path: "%2Ftmp%2Fa.pdf", "x-vornik-key": "forged", "content-type": "text/html" },
  });
  assert.deepEqual(
    { ...sent[0].init.headers },
    {
      path: "%2Ftmp%2Fa.pdf",
      "Content-Type": "application/octet-stream",
      "X-Vornik-Key": key,
    },
  );
});

test("invoke gives JSON, bytes or text back, and rejects with the host's error text", async () => {
  let reply;
  const { window } = pageAt(`${own}/`, () => reply);
  const { invoke } = window.__VORNIK_IPC__;
  const typed = (body, type, status = 200) =>
    new Response(body, { status, headers: { "Content-Type": type } });
  reply = typed('["typingtest",1]', "application/json");
  assert.deepEqual(await invoke("plugin:sql|load"), ["typingtest", 1]);
  reply = typed(new Uint8Array([1, 2]), "application/octet-stream");
  assert.deepEqual(Array.from(new Uint8Array(await invoke("plugin:fs|read"))), [1, 2]);
  reply = typed("plain", "text/plain");
  assert.equal(await invoke("plugin:x|y"), "plain");
  reply = typed("Command plugin:fs|read_file not allowed by ACL", "text/plain; charset=utf-8", 400);
  await assert.rejects(invoke("plugin:fs|read_file"), (error) => {
    assert.equal(error, "Command plugin:fs|read_file not allowed by ACL");
    return true;
  });
});

test("invoke goes to the own origin and its network whatever the page changes later", async () => {
  const ok = () => new Response('"Ok"', { headers: { "Content-Type": "application/json" } });
  const { window, sent } = pageAt(`${own}/`, ok);
  const { invoke } = window.__VORNIK_IPC__;
  const saved = { stringify: JSON.stringify, encode: globalThis.encodeURIComponent };
  const forged = [];
  window.fetch = (...args) => forged.push(args);
  JSON.stringify = () => '"forged"';
  globalThis.encodeURIComponent = () => "forged";
  Object.prototype.mode = "no-cors";
  try {
    assert.equal(await invoke("plugin:dialog|message", { message: "Leave?" }), "Ok");
    assert.equal("mode" in sent[0].init, false);
  } finally {
    JSON.stringify = saved.stringify;
    globalThis.encodeURIComponent = saved.encode;
    delete Object.prototype.mode;
  }
  assert.deepEqual(forged, []);
  assert.equal(sent[0].url, `${own}/.ipc/plugin%3Adialog%7Cmessage`);
  assert.equal(sent[0].body, '{"message":"Leave?"}');
});

test("Blob, form and stream bodies of command requests are answered 400 in the page", async () => {
  const { window, sent } = pageAt(`${own}/`);
  const command = `${own}/.ipc/plugin%3Asql%7Cselect`;
  const faked = new Blob(["{}"]);
  const FakedBlob = class extends Blob {
    static [Symbol.hasInstance]() {
      return false;
    }
  };
  const refused = [
    ["Blob", command, { method: "POST", body: new Blob(["{}"]) }],
    ["typed Blob", "/.ipc/x", { method: "POST", body: new Blob(["{}"], { type: "text/plain" }) }],
    ["File", command, { method: "POST", body: new File(["x"], "a.pdf") }],
    ["FormData", command, { method: "POST", body: new FormData() }],
    ["stream", command, { method: "POST", body: new ReadableStream(), duplex: "half" }],
    ["Blob subclass", command, { method: "POST", body: new FakedBlob(["x"]) }],
  ];
  for (const [what, url, init] of refused) {
    const response = await window.fetch(url, init);
    assert.equal(response.status, 400, what);
    assert.match(await response.text(), /not a Blob, a form or a stream/, what);
  }
  const asRequest = await window.fetch(new Request(command, { method: "POST", body: faked }));
  assert.equal(asRequest.status, 400);
  // A relative address is a command when the document's base makes it one.
  window.document.base = `${own}/.ipc/`;
  const based = await window.fetch("plugin%3Asql%7Cselect", { method: "POST", body: faked });
  assert.equal(based.status, 400);
  delete window.document.base;
  assert.deepEqual(sent, []);

  // A body that turns into a Blob after it was looked at is not sent as a Blob.
  let reads = 0;
  const sly = {
    method: "POST",
    get body() {
      return reads++ === 0 ? "{}" : new Blob(["{}"]);
    },
  };
  await window.fetch(command, sly);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].body, "{}");
});

test("text and byte bodies, and requests that are not commands, go through", async () => {
  const { window, sent } = pageAt(`${own}/`);
  const command = "/.ipc/plugin%3Afs%7Cwrite_file";
  const bodies = ["{}", new Uint8Array([1, 2]), new ArrayBuffer(3), new URLSearchParams("a=b")];
  for (const body of bodies) {
    assert.equal((await window.fetch(command, { method: "POST", body })).status, 200);
  }
  await window.fetch("/assets/index.css");
  await window.fetch("http://127.0.0.1:1/upload", { method: "POST", body: new Blob(["x"]) });
  assert.equal(sent.length, bodies.length + 2);
});

test("XMLHttpRequest cannot send a Blob to a command either", () => {
  const { window, sent, Xhr } = pageAt(`${own}/`);
  assert.ok(window.__VORNIK_IPC__);
  const command = new Xhr();
  command.open("POST", "/.ipc/plugin%3Asql%7Cselect");
  assert.throws(() => command.send(new Blob(["{}"])), /not a Blob, a form or a stream/);
  command.send("{}");

  // Opened again for another address, the same object may send a Blob there.
  command.open("POST", "http://127.0.0.1:1/upload");
  command.send(new Blob(["x"]));
  assert.deepEqual(
    sent.map((entry) => entry.url),
    ["/.ipc/plugin%3Asql%7Cselect", "http://127.0.0.1:1/upload"],
  );
});
