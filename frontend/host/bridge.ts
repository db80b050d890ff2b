// The page's only way to the host: named commands through the `invoke` that the shell's bridge
// script gives every page of the application's own origin (shell/README.md describes the wire).

export interface InvokeOptions {
  /** Extra request headers, read by the command as its options. */
  headers?: Record<string, string>;
}

interface HostBridge {
  key: string;
  invoke: (name: string, args?: unknown, options?: InvokeOptions) => Promise<unknown>;
  wake: ((channelId: number) => void) | null;
}

declare global {
  interface Window {
    __VORNIK_IPC__?: HostBridge;
  }
}

export function hostBridge(): HostBridge {
  const bridge = window.__VORNIK_IPC__;
  if (!bridge) throw new Error("The host bridge is not available.");
  return bridge;
}

/**
 * Calls a host command by its full name ("plugin:sql|select"). A byte buffer, typed array,
 * array or Blob travels as raw bytes; anything else as JSON, in which bytes become arrays of
 * numbers, maps records and channels their "__CHANNEL__:<id>" text. Resolves with the
 * command's answer; rejects with the host's error text as a plain string.
 */
export async function invoke<T = unknown>(
  name: string,
  args?: unknown,
  options?: InvokeOptions,
): Promise<T> {
  return (await hostBridge().invoke(name, args, options)) as T;
}
