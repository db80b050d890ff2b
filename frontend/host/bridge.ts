// The page's only way to the host: named commands sent over the application's own origin.
import type { Channel } from "./channel";

export interface InvokeOptions {
  /** Extra request headers, read by the command as its options. */
  headers?: Record<string, string>;
}

interface HostBridge {
  key: string;
  wake: ((channelId: number) => void) | null;
}

declare global {
  interface Window {
    __VORNIK_IPC__?: HostBridge;
  }
}

const ipcPrefix = "/.ipc/";

export function hostBridge(): HostBridge {
  const bridge = window.__VORNIK_IPC__;
  if (!bridge) throw new Error("The host bridge is not available.");
  return bridge;
}

type Body = { body: BodyInit; contentType: string };

function isChannel(value: unknown): value is Channel<unknown> {
  return typeof value === "object" && value !== null && "toIpcArgument" in value;
}

// JSON form of an argument: byte buffers become arrays of numbers, maps become records,
// channels become their "__CHANNEL__:<id>" reference.
function jsonReplacer(_key: string, value: unknown): unknown {
  if (isChannel(value)) return value.toIpcArgument();
  if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
  if (ArrayBuffer.isView(value)) {
    return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
  }
  if (value instanceof Map) return Object.fromEntries(value);
  return value;
}

async function encodeArgs(args: unknown): Promise<Body> {
  // A Blob body crashes the web engine's request reader: always hand over an ArrayBuffer.
  if (args instanceof Blob) {
    return { body: await args.arrayBuffer(), contentType: "application/octet-stream" };
  }
  if (args instanceof ArrayBuffer) {
    return { body: args, contentType: "application/octet-stream" };
  }
  if (ArrayBuffer.isView(args)) {
    const bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return { body: bytes.slice().buffer, contentType: "application/octet-stream" };
  }
  if (Array.isArray(args)) {
    return { body: new Uint8Array(args).buffer, contentType: "application/octet-stream" };
  }
  return {
    body: JSON.stringify(args ?? {}, jsonReplacer),
    contentType: "application/json",
  };
}

/**
 * Calls a host command by its full name ("plugin:sql|select"). Resolves with the command's
 * answer; rejects with the host's error text as a plain string.
 */
export async function invoke<T = unknown>(
  name: string,
  args?: unknown,
  options?: InvokeOptions,
): Promise<T> {
  const { body, contentType } = await encodeArgs(args);
  const response = await fetch(`${ipcPrefix}${encodeURIComponent(name)}`, {
    method: "POST",
    body,
    headers: {
      ...options?.headers,
      "Content-Type": contentType,
      "X-Vornik-Key": hostBridge().key,
    },
  });
  if (!response.ok) throw await response.text();
  const type = response.headers.get("content-type") ?? "";
  if (type.startsWith("application/json")) return (await response.json()) as T;
  if (type.startsWith("application/octet-stream")) {
    return (await response.arrayBuffer()) as T;
  }
  return (await response.text()) as T;
}
