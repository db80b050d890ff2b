// The page bridge of a screen test: SQL goes to one fake database for the file (the store keeps
// its handle for the page's life), everything else to a fresh fake update host per test.
// The test file itself must call vi.mock("@/host/bridge").
import { beforeEach } from "vitest";
import { fakeBridge } from "@/host/__mocks__/bridge";
import { FakeSqlHost } from "./fakeSqlHost";
import { FakeUpdateHost } from "./fakeUpdateHost";

export function screenHosts() {
  const sql = new FakeSqlHost();
  sql.tableExists = true;
  const hosts = { sql, updates: new FakeUpdateHost() };
  beforeEach(() => {
    hosts.updates = new FakeUpdateHost();
    fakeBridge.invoke = (name, args) =>
      name.startsWith("plugin:sql|") ? sql.invoke(name, args) : hosts.updates.invoke(name, args);
    sql.rows.clear();
  });
  return hosts;
}
