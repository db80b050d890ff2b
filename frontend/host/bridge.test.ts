import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "./bridge";
import { Channel } from "./channel";

type Sent = { url: string; init: RequestInit };

function answer(status: number, type: string, body: BodyInit) {
  return new Response(body, { status, headers: { "Content-Type": type } });
}

describe("invoke", () => {
  let sent: Sent[];
  let reply: () => Response;

  beforeEach(() => {
    sent = [];
    reply = () => answer(200, "application/json", "null");
    window.__VORNIK_IPC__ = { key: "k".repeat(32), wake: null };
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      sent.push({ url, init });
      return reply();
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  const headers = (i = 0) => sent[i].init.headers as Record<string, string>;

  it("posts the named command with the run's key and a JSON record", async () => {
    reply = () => answer(200, "application/json", '["typingtest", 1]');
    const result = await invoke("plugin:sql|load", { db: "sqlite:typingtest.db" });
    expect(result).toEqual(["typingtest", 1]);
    expect(sent[0].url).toBe("/.ipc/plugin%3Asql%7Cload");
    expect(sent[0].init.method).toBe("POST");
    expect(headers()["X-Vornik-Key"]).toBe("k".repeat(32));
    expect(headers()["Content-Type"]).toBe("application/json");
    expect(sent[0].init.body).toBe('{"db":"sqlite:typingtest.db"}');
  });

  it.each([
    ["a typed array", new Uint8Array([1, 2, 3])],
    ["a byte buffer", new Uint8Array([1, 2, 3]).buffer],
    ["an array", [1, 2, 3]],
    ["a Blob", new Blob([new Uint8Array([1, 2, 3])])],
  ])("sends %s as the raw body", async (_name, args) => {
    await invoke("plugin:fs|write_file", args, { headers: { path: "%2Ftmp%2Fa.pdf" } });
    const body = sent[0].init.body;
    expect(body).toBeInstanceOf(ArrayBuffer);
    expect(Array.from(new Uint8Array(body as ArrayBuffer))).toEqual([1, 2, 3]);
    expect(headers()["Content-Type"]).toBe("application/octet-stream");
    expect(headers().path).toBe("%2Ftmp%2Fa.pdf");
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
    expect(JSON.parse(sent[0].init.body as string)).toEqual({
      bytes: [7, 8],
      map: { a: 1 },
      onEvent: `__CHANNEL__:${channel.id}`,
    });
  });

  it("rejects with the host's error text", async () => {
    reply = () => answer(400, "text/plain", "Command plugin:fs|read_file not allowed by ACL");
    await expect(invoke("plugin:fs|read_file", { path: "/etc/passwd" })).rejects.toBe(
      "Command plugin:fs|read_file not allowed by ACL",
    );
  });
});
