// Runs the command relay against a stand-in window and message handler: which messages it
// takes, what it hands the host, the bounds it keeps on names, option headers and bodies (alone
// and together), and what the page gets back.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const own = "vornik://localhost";
const marker = "__vornikCommand";
const texts = {
  nameTooLong: "name too long",
  tooManyHeaders: "too many headers",
  headersTooLarge: "headers too large",
  jsonTooLarge: "json too large",
  rawTooLarge: "raw too large",
  inFlightTooLarge: "too much in flight",
  notTextOrBytes: "not text or bytes",
  notOwnPage: "not the own page",
  noHost: "no host",
  noAnswer: "no answer: ",
};
const settings = {
  ownOrigin: own,
  marker,
  handler: "vornikCommand",
  bytesType: "application/octet-stream",
  jsonType: "application/json",
  errorType: "text/plain; charset=utf-8",
  failureStatus: 400,
  keyLimit: 4,
  nameLimit: 16,
  headerCountLimit: 3,
  headerBytesLimit: 20,
  jsonLimit: 8,
  rawLimit: 3 * 1024 * 1024,
  inFlightLimit: 4 * 1024 * 1024,
  texts,
};
const source = readFileSync(new URL("./bridge_relay.js", import.meta.url), "utf8").replace(
  '"__VORNIK_RELAY_SETTINGS__"',
  JSON.stringify(settings),
);

// A window at `origin` with the relay in it; the host records each message and answers it with
// `respond` (a promise it may keep pending).
function relayAt(
  origin,
  respond = () => ({ status: 200, type: "application/json", body: "null" }),
) {
  const listeners = [];
  const toHost = [];
  const window = {
    location: { origin },
    addEventListener: (type, listener, capture) => listeners.push({ type, listener, capture }),
    webkit: {
      messageHandlers: {
        vornikCommand: {
          postMessage: (message) => {
            toHost.push(message);
            return Promise.resolve(respond(message));
          },
        },
      },
    },
  };
  new Function("window", source)(window);
  // Posts `data` as a message event from `from` (the window itself unless given) and resolves
  // with what comes back on the port, or "ignored" when the relay leaves the message alone.
  const post = (data, { from = window, fromOrigin = own } = {}) => {
    const channel = new MessageChannel();
    let stopped = false;
    const answered = new Promise((resolve) => {
      channel.port1.onmessage = ({ data: answer }) => {
        channel.port1.close();
        resolve(answer);
      };
    });
    for (const { listener } of listeners) {
      listener({
        data,
        ports: [channel.port2],
        source: from,
        origin: fromOrigin,
        stopImmediatePropagation: () => (stopped = true),
      });
    }
    if (!stopped) {
      channel.port1.close();
      return Promise.resolve("ignored");
    }
    return answered;
  };
  return { window, listeners, toHost, post };
}

const request = (fields) => ({
  [marker]: { name: "plugin:x|y", key: "k", headers: {}, type: "application/json", ...fields },
});

test("the relay listens first, in the capture phase, and only in the own origin's documents", () => {
  const { listeners } = relayAt(own);
  assert.deepEqual(
    listeners.map(({ type, capture }) => [type, capture]),
    [["message", true]],
  );
  for (const origin of ["http://127.0.0.1:8000", "null", "vornik://localhost.evil"]) {
    assert.deepEqual(relayAt(origin).listeners, [], origin);
  }
});

test("the page's requests go to the host with the message's origin, other messages stay the page's", async () => {
  const { toHost, post } = relayAt(own);
  assert.equal(await post({ other: 1 }), "ignored");
  assert.equal(await post("text"), "ignored");
  assert.deepEqual(await post(request({ body: "{}", headers: { path: 7, Rid: "a" } })), {
    status: 200,
    type: "application/json",
    body: "null",
  });
  // A type that is not raw is JSON; a key longer than the run's is none.
  await post(request({ body: "{}", type: "text/plain", key: "12345" }));
  assert.deepEqual(toHost, [
    {
      key: "k",
      name: "plugin:x|y",
      headers: [
        ["path", "7"],
        ["Rid", "a"],
      ],
      type: "application/json",
      origin: own,
      body: "{}",
    },
    {
      key: "",
      name: "plugin:x|y",
      headers: [],
      type: "application/json",
      origin: own,
      body: "{}",
    },
  ]);
});

test("names and option headers over their bounds never reach the host", async () => {
  const { toHost, post } = relayAt(own);
  const long = "x".repeat(64 * 1024 * 1024);
  const headers = (count, value) =>
    Object.fromEntries(Array.from({ length: count }, (_, i) => [`h${i}`, value]));
  const cases = [
    ["17 bytes", { name: "plugin:x|" + "y".repeat(8) }, texts.nameTooLong],
    ["14 UTF-16 units, 18 bytes", { name: "plugin:\u00e9\u00e9|\u{1F600}yy" }, texts.nameTooLong],
    ["a long name", { name: long }, texts.nameTooLong],
    ["a long name, no key", { name: long, key: "" }, texts.nameTooLong],
    ["4 headers", { headers: headers(4, "x") }, texts.tooManyHeaders],
    ["4 headers, a wrong key", { headers: headers(4, "x"), key: "wrong" }, texts.tooManyHeaders],
    ["3 long headers", { headers: headers(3, long) }, texts.headersTooLarge],
    ["21 bytes", { headers: { path: "x".repeat(17) } }, texts.headersTooLarge],
    [
      "16 UTF-16 units, 21 bytes",
      { headers: { path: "x".repeat(6), a: "\u00e9".repeat(5) } },
      texts.headersTooLarge,
    ],
    ["a long header name", { headers: { ["x".repeat(21)]: "x" } }, texts.headersTooLarge],
  ];
  for (const [what, fields, text] of cases) {
    const answer = await post(request({ body: "{}", ...fields }));
    assert.deepEqual(answer, { status: 400, type: "text/plain; charset=utf-8", body: text }, what);
  }
  assert.deepEqual(toHost, []);

  // At the bounds; a pair of surrogates counts four bytes, not six.
  const atBounds = [
    { name: "plugin:x|" + "y".repeat(7) },
    { name: "plugin:\u00e9|\u{1F600}y" },
    { headers: headers(3, "x") },
    { headers: { path: "x".repeat(16) } },
    { headers: { a: "\u{1F600}".repeat(4), b: "\u00e9" } },
  ];
  for (const fields of atBounds) {
    assert.equal((await post(request({ body: "{}", ...fields }))).status, 200);
  }
  assert.equal(toHost.length, atBounds.length);
});

test("a frame or another origin gets a refusal, and nothing reaches the host", async () => {
  const { toHost, post } = relayAt(own);
  const refused = { status: 400, type: "text/plain; charset=utf-8", body: texts.notOwnPage };
  assert.deepEqual(await post(request({ body: "{}" }), { from: {} }), refused);
  assert.deepEqual(
    await post(request({ body: "{}" }), { fromOrigin: "http://127.0.0.1:1" }),
    refused,
  );
  assert.deepEqual(toHost, []);
});

test("bytes go as texts of one character per byte, a mebibyte each", async () => {
  const { toHost, post } = relayAt(own);
  const bytes = new Uint8Array(1024 * 1024 + 3);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7) & 255;
  await post(request({ type: "application/octet-stream", body: bytes }));
  await post(request({ type: "application/octet-stream", body: bytes.buffer }));
  for (const message of toHost) {
    assert.deepEqual(
      message.body.map((chunk) => chunk.length),
      [1024 * 1024, 3],
    );
    const joined = message.body.join("");
    assert.ok([...bytes].every((byte, i) => joined.charCodeAt(i) === byte));
  }
});

test("bodies that are not text or bytes, or over their bound, never reach the host", async () => {
  const { toHost, post } = relayAt(own);
  const refusal = (body) => ({ status: 400, type: "text/plain; charset=utf-8", body });
  const cases = [
    [{ body: new Blob(["{}"]) }, texts.notTextOrBytes],
    [{ body: { a: 1 } }, texts.notTextOrBytes],
    [{ type: "application/octet-stream", body: "text" }, texts.notTextOrBytes],
    [{ type: "application/octet-stream", body: new Blob(["x"]) }, texts.notTextOrBytes],
    [{ body: "123456789" }, texts.jsonTooLarge],
    [
      { type: "application/octet-stream", body: new Uint8Array(3 * 1024 * 1024 + 1) },
      texts.rawTooLarge,
    ],
  ];
  for (const [fields, text] of cases) {
    assert.deepEqual(await post(request(fields)), refusal(text), JSON.stringify(fields));
  }
  assert.deepEqual(toHost, []);
});

test("bodies in flight together stay within their bound until answered", async () => {
  let answerFirst;
  let calls = 0;
  const { toHost, post } = relayAt(own, () =>
    ++calls === 1
      ? new Promise((resolve) => (answerFirst = resolve))
      : { status: 200, type: "application/json", body: "null" },
  );
  const raw = (size) => request({ type: "application/octet-stream", body: new Uint8Array(size) });
  const first = post(raw(3 * 1024 * 1024));
  const refused = await post(raw(2 * 1024 * 1024));
  assert.deepEqual(refused, {
    status: 400,
    type: "text/plain; charset=utf-8",
    body: texts.inFlightTooLarge,
  });
  // Within the bound beside the first.
  assert.equal((await post(raw(1024 * 1024))).status, 200);
  answerFirst({ status: 200, type: "application/json", body: "null" });
  await first;
  assert.equal((await post(raw(3 * 1024 * 1024))).status, 200);
  assert.equal(toHost.length, 3);
});

test("byte answers come back as a buffer; a host that fails to answer is a refusal", async () => {
  let answer;
  const { post } = relayAt(own, () => answer());
  // Every byte, zero too, as the host writes them: one character each.
  const every = Array.from({ length: 512 }, (_, i) => i % 256);
  answer = () => ({
    status: 200,
    type: "application/octet-stream",
    body: String.fromCharCode(...every),
  });
  const bytes = await post(request({ body: "{}" }));
  assert.ok(bytes.body instanceof ArrayBuffer);
  assert.deepEqual([...new Uint8Array(bytes.body)], every);
  answer = () => Promise.reject(new Error("gone"));
  assert.deepEqual(await post(request({ body: "{}" })), {
    status: 400,
    type: "text/plain; charset=utf-8",
    body: "no answer: gone",
  });
});
