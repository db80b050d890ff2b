// Runs the bridge script against a stand-in window: who gets the key, that the page cannot
// change it, what `invoke` hands the command relay and gives back, and that nothing the page
// changes later alters a request.
import assert from "node:assert/strict";
import { test } from "node:test";
import { bridgeScript, COMMAND_MARKER, failure, jsonAnswer } from "./testing/bridge_page.mjs";

const own = "vornik://localhost";
const key = "0123456789abcdef0123456789abcdef";
const source = bridgeScript(own, key);

// A window at `address` whose relay records each request and answers with `respond`.
function pageAt(address, respond = () => jsonAnswer(null)) {
  const sent = [];
  // The web view names the origin of any scheme with a host; Node's URL says "null" for ours.
  const url = new URL(address);
  const origin = url.host ? `${url.protocol}//${url.host}` : "null";
  const window = {
    location: { origin, href: address },
    Promise,
    postMessage(message, targetOrigin, transfer) {
      sent.push({ message, targetOrigin, transfer, request: message[COMMAND_MARKER] });
      Promise.resolve(respond(message[COMMAND_MARKER])).then((answer) =>
        transfer[0].postMessage(answer),
      );
    },
  };
  new Function("window", source)(window);
  return { window, sent };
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

test("no other document gets the key", () => {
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
  }
});

const bytesOf = (body) =>
  Array.from(new Uint8Array(body.buffer ?? body, body.byteOffset, body.byteLength));

test("invoke hands the relay the command with the run's key, its argument as JSON or as bytes", async () => {
  const { window, sent } = pageAt(`${own}/settings`);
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
    const { targetOrigin, transfer, request } = sent[i];
    assert.equal(targetOrigin, own);
    assert.equal(transfer.length, 1);
    assert.equal(request.name, "plugin:sql|select");
    assert.equal(request.key, key);
    assert.equal(request.type, type, String(args));
    assert.deepEqual(type === raw ? bytesOf(request.body) : request.body, body, String(args));
  }
  // A view into a larger buffer sends only the bytes it covers.
  assert.equal(sent[5].request.body.buffer.byteLength, 3);
});

test("invoke sends the option headers but never lets them replace the key or the type", async () => {
  const { window, sent } = pageAt(`${own}/`);
  await window.__VORNIK_IPC__.invoke("plugin:fs|write_file", [1], {
    headers: { path: "%2Ftmp%2Fa.pdf", "x-vornik-key": "forged", "content-type": "text/html" },
  });
  assert.deepEqual({ ...sent[0].request.headers }, { path: "%2Ftmp%2Fa.pdf" });
  assert.equal(sent[0].request.key, key);
  assert.equal(sent[0].request.type, "application/octet-stream");
});

test("invoke gives JSON, bytes or text back, and rejects with the host's error text", async () => {
  let reply;
  const { window } = pageAt(`${own}/`, () => reply);
  const { invoke } = window.__VORNIK_IPC__;
  reply = jsonAnswer(["typingtest", 1]);
  assert.deepEqual(await invoke("plugin:sql|load"), ["typingtest", 1]);
  reply = { status: 200, type: "application/octet-stream", body: new Uint8Array([1, 2]).buffer };
  assert.deepEqual(Array.from(new Uint8Array(await invoke("plugin:fs|read"))), [1, 2]);
  reply = { status: 200, type: "text/plain", body: "plain" };
  assert.equal(await invoke("plugin:x|y"), "plain");
  reply = failure("Command plugin:fs|read_file not allowed by ACL");
  await assert.rejects(invoke("plugin:fs|read_file"), (error) => {
    assert.equal(error, "Command plugin:fs|read_file not allowed by ACL");
    return true;
  });
});

test("invoke goes to the relay of its own window whatever the page changes later", async () => {
  const ok = jsonAnswer("Ok");
  const { window, sent } = pageAt(`${own}/`, () => ok);
  const { invoke } = window.__VORNIK_IPC__;
  const saved = { stringify: JSON.stringify, parse: JSON.parse };
  const forged = [];
  window.postMessage = (...args) => forged.push(args);
  JSON.stringify = () => '"forged"';
  JSON.parse = () => "forged";
  Object.prototype.type = "forged";
  try {
    assert.equal(await invoke("plugin:dialog|message", { message: "Leave?" }), "Ok");
  } finally {
    JSON.stringify = saved.stringify;
    JSON.parse = saved.parse;
    delete Object.prototype.type;
  }
  assert.deepEqual(forged, []);
  assert.equal(sent[0].request.body, '{"message":"Leave?"}');
  assert.equal(Object.getPrototypeOf(sent[0].request), null);
});
