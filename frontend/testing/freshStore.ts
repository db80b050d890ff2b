// The store as a freshly loaded page has it: its modules loaded anew (no database handle, no
// table attempt kept) over a new fake SQL host. The test file itself must call
// vi.mock("@/host/bridge").
import { vi } from "vitest";
import { fakeBridge } from "@/host/__mocks__/bridge";
import { FakeSqlHost } from "./fakeSqlHost";

export type Store = typeof import("@/store");

/** With `schema` (the default) the settings table is made first and its calls forgotten. */
export async function freshStore({ schema = true } = {}): Promise<{
  host: FakeSqlHost;
  store: Store;
}> {
  const host = new FakeSqlHost();
  fakeBridge.invoke = host.invoke;
  vi.resetModules();
  const store: Store = await import("@/store");
  if (schema) {
    await store.ensureSchema();
    host.calls.length = 0;
  }
  return { host, store };
}
