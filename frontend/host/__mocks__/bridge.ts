// The page bridge as unit tests see it (`vi.mock(".../host/bridge")`): every call goes to
// whatever `fakeBridge.invoke` holds at that moment. The holder lives on the global object so
// that a test and a store module re-imported after `vi.resetModules` share it.
import type { InvokeOptions } from "@/host/bridge";

type Invoke = (name: string, args?: unknown, options?: InvokeOptions) => Promise<unknown>;

const shared = globalThis as typeof globalThis & { __fakeBridge?: { invoke: Invoke } };

export const fakeBridge: { invoke: Invoke } = (shared.__fakeBridge ??= {
  invoke: () => Promise.reject("no host"),
});

export function invoke(name: string, args?: unknown, options?: InvokeOptions): Promise<unknown> {
  return fakeBridge.invoke(name, args, options);
}
