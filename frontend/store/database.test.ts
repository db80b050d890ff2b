// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import { databaseName, statements, type FakeSqlHost } from "@/testing/fakeSqlHost";
import { freshStore, type Store } from "@/testing/freshStore";

vi.mock("@/host/bridge");

let host: FakeSqlHost;
let store: Store;

// Each test starts like a freshly loaded page: no database attempt, no table attempt.
beforeEach(async () => {
  ({ host, store } = await freshStore({ schema: false }));
});

const loads = () => host.callsNamed("plugin:sql|load");

describe("statement texts", () => {
  it("keeps the exact white space inside the statements", () => {
    expect(statements.createTable).toBe(
      "CREATE TABLE IF NOT EXISTS settings (\n            setting_key TEXT PRIMARY KEY,\n" +
        "            setting_value TEXT\n          )",
    );
    expect(statements.upsertPreference).toBe(
      "INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2)\n       " +
        "ON CONFLICT(setting_key) DO UPDATE SET setting_value = excluded.setting_value",
    );
    expect(statements.upsertPaper).toBe(
      "INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2)\n     " +
        "ON CONFLICT(setting_key) DO UPDATE SET setting_value = excluded.setting_value",
    );
  });
});

describe("getDatabase", () => {
  it("loads the database once for overlapping first calls", async () => {
    const [first, second] = await Promise.all([store.getDatabase(), store.getDatabase()]);
    expect(first).toBe(second);
    expect(first.name).toBe(databaseName);
    expect(loads()).toEqual([{ name: "plugin:sql|load", args: { db: databaseName } }]);
    await store.getDatabase();
    expect(loads()).toHaveLength(1);
  });

  it("hands a failed load to every waiting caller and tries again on the next call", async () => {
    host.failOnce("plugin:sql|load", "unable to open database file");
    const results = await Promise.allSettled([store.getDatabase(), store.getDatabase()]);
    expect(results).toEqual([
      { status: "rejected", reason: "unable to open database file" },
      { status: "rejected", reason: "unable to open database file" },
    ]);
    expect(loads()).toHaveLength(1);

    const handle = await store.getDatabase();
    expect(handle.name).toBe(databaseName);
    expect(loads()).toHaveLength(2);
  });

  it("keeps a delivered handle after a failed statement", async () => {
    const handle = await store.getDatabase();
    await expect(handle.select(statements.selectAll)).rejects.toMatch(/no such table/);
    expect(await store.getDatabase()).toBe(handle);
    expect(loads()).toHaveLength(1);
  });

  it("sends statements under the loaded name with an empty value list by default", async () => {
    const handle = await store.getDatabase();
    await handle.execute(statements.createTable);
    await handle.execute(statements.upsertPaper, ["k", "v"]);
    expect(await handle.select(statements.selectOne, ["k"])).toEqual([{ setting_value: "v" }]);
    expect(host.calls.slice(1)).toEqual([
      {
        name: "plugin:sql|execute",
        args: { db: databaseName, query: statements.createTable, values: [] },
      },
      {
        name: "plugin:sql|execute",
        args: { db: databaseName, query: statements.upsertPaper, values: ["k", "v"] },
      },
      {
        name: "plugin:sql|select",
        args: { db: databaseName, query: statements.selectOne, values: ["k"] },
      },
    ]);
  });
});

describe("ensureSchema", () => {
  it("creates the table once, however often and however concurrently it is called", async () => {
    await Promise.all([store.ensureSchema(), store.ensureSchema()]);
    await store.ensureSchema();
    expect(loads()).toHaveLength(1);
    expect(host.statements()).toEqual([{ query: statements.createTable, values: [] }]);
    expect(host.tableExists).toBe(true);
  });

  it("asks for the database again after a failed load", async () => {
    host.failOnce("plugin:sql|load", "unable to open database file");
    await expect(store.ensureSchema()).rejects.toBe("unable to open database file");
    await store.ensureSchema();
    expect(loads()).toHaveLength(2);
    expect(host.statements()).toHaveLength(1);
  });

  it("repeats a failed table statement but keeps the database handle", async () => {
    const failure = "error returned from database: (code: 10) disk I/O error";
    host.failOnce("plugin:sql|execute", failure);
    await expect(store.ensureSchema()).rejects.toBe(failure);
    await store.ensureSchema();
    await store.ensureSchema();
    expect(loads()).toHaveLength(1);
    expect(host.statements()).toEqual([
      { query: statements.createTable, values: [] },
      { query: statements.createTable, values: [] },
    ]);
  });
});

describe("resetAllData", () => {
  it("deletes every row and leaves the table", async () => {
    await store.ensureSchema();
    host.rows.set("organization_name", "Centre");
    host.rows.set("demo_paper_hindi", '{"name":"h","content":"x"}');
    await store.resetAllData();
    expect(host.statements().at(-1)).toEqual({ query: "DELETE FROM settings", values: [] });
    expect(host.rows.size).toBe(0);
    expect(host.tableExists).toBe(true);
    expect(await store.loadPaper("Hindi")).toBeNull();
    expect(await store.loadPaper("English")).toEqual(store.builtInPapers.english);
    expect(await store.loadSettings()).toEqual(store.defaultSettings);
  });

  it("passes a host failure on unchanged", async () => {
    await store.ensureSchema();
    host.failOnce("plugin:sql|execute", "database is locked");
    await expect(store.resetAllData()).rejects.toBe("database is locked");
  });
});
