// @vitest-environment node
// The page's bridge over the real bridge script the shell injects, in a stand-in window of the
// application's origin with the command relay stubbed.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "./bridge";
import { Channel } from "./channel";

type RelayRequest = {
  name: string;
  key: string;
  headers: Record<string, string>;
  type: string;
  body: unknown;
};
type Answer = { status: number; type: string; body: unknown };

const own = "vornik://localhost";
const key = "k".repeat(32);
const here = dirname(fileURLToPath(import.meta.url));
const bridgeScript = readFileSync(join(here, "../../shell/bridge_script.js"), "utf8");

function answer(status: number, type: string, body: unknown): Answer {
  return { status, type, body };
}

function bytesOf(body: unknown): number[] {
  if (body instanceof ArrayBuffer) return Array.from(new Uint8Array(body));
  if (ArrayBuffer.isView(body)) {
    return Array.from(new Uint8Array(body.buffer, body.byteOffset, body.byteLength));
  }
  throw new Error(`not bytes: ${String(body)}`);
}

describe("invoke", () => {
  let sent: RelayRequest[] = [];
  let reply: () => Answer;

  beforeAll(() => {
    vi.stubGlobal("window", globalThis);
    vi.stubGlobal("location", { origin: own, href: `${own}/` });
    // The bridge script takes the window's message post when it runs, as it does in the web
    // view; the command relay stands behind it.
    vi.stubGlobal(
      "postMessage",
      (message: Record<string, RelayRequest>, _to: string, ports: MessagePort[]) => {
        sent.push(message.__vornikCommand);
        ports[0].postMessage(reply());
      },
    );
    const script = bridgeScript
      .replace('"__VORNIK_OWN_ORIGIN__"', JSON.stringify(own))
      .replace('"__VORNIK_BRIDGE_KEY__"', JSON.stringify(key))
      .replace('"__VORNIK_COMMAND_MARKER__"', JSON.stringify("__vornikCommand"));
    new Function(script)();
  });
  afterAll(() => vi.unstubAllGlobals());
  beforeEach(() => {
    sent = [];
    reply = () => answer(200, "application/json", "null");
  });

  it("hands the relay the named command with the run's key and a JSON record", async () => {
    reply = () => answer(200, "application/json", '["typingtest", 1]');
    const result = await invoke("plugin:sql|load", { db: "sqlite:typingtest.db" });
    expect(result).toEqual(["typingtest", 1]);
    expect(sent[0].name).toBe("plugin:sql|load");
    expect(sent[0].key).toBe(key);
    expect(sent[0].type).toBe("application/json");
    expect(sent[0].body).toBe('{"db":"sqlite:typingtest.db"}');
  });

  it.each([
    ["a typed array", new Uint8Array([1, 2, 3])],
    ["a byte buffer", new Uint8Array([1, 2, 3]).buffer],
    ["an array", [1, 2, 3]],
    ["a Blob", new Blob([new Uint8Array([1, 2, 3])])],
  ])("sends %s as the raw body", async (_name, args) => {
    await invoke("plugin:fs|write_file", args, { headers: { path: "%2Ftmp%2Fa.pdf" } });
    expect(bytesOf(sent[0].body)).toEqual([1, 2, 3]);
    expect(sent[0].type).toBe("application/octet-stream");
    expect(sent[0].headers.path).toBe("%2Ftmp%2Fa.pdf");
  });

  it("writes bytes, maps and channels inside records in their JSON forms", async () => {
    const channel = new Channel<number>(
      () => {},
      async () => [],
    );
    await invoke("plugin:x|y", {
      bytes: new Uint8Array([7, 8]),
      map: new Map([["a", 1]]),
      onEvent: channel,
    });
    expect(JSON.parse(sent[0].body as string)).toEqual({
      bytes: [7, 8],
      map: { a: 1 },
      onEvent: `__CHANNEL__:${channel.id}`,
    });
  });

  it("gives bytes back as a buffer and rejects with the host's error text", async () => {
    reply = () => answer(200, "application/octet-stream", new Uint8Array([4, 5]).buffer);
    expect(bytesOf(await invoke("plugin:fs|read_file", { path: "/tmp/a" }))).toEqual([4, 5]);
    reply = () => answer(400, "text/plain", "Command plugin:fs|read_file not allowed by ACL");
    await expect(invoke("plugin:fs|read_file", { path: "/etc/passwd" })).rejects.toBe(
      "Command plugin:fs|read_file not allowed by ACL",
    );
  });
});
