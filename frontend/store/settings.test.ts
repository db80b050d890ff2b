// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import { statements, type FakeSqlHost } from "@/testing/fakeSqlHost";
import { freshStore, type Store } from "@/testing/freshStore";

vi.mock("@/host/bridge");

let host: FakeSqlHost;
let store: Store;

beforeEach(async () => {
  ({ host, store } = await freshStore());
});

describe("loadSettings", () => {
  it("gives the defaults for a new database and writes nothing", async () => {
    expect(await store.loadSettings()).toEqual({
      organization_name: "",
      english_font_size: 24,
      hindi_font_size: 36,
    });
    expect(host.statements()).toEqual([{ query: statements.selectAll, values: [] }]);
    expect(host.rows.size).toBe(0);
  });

  it.each<[string, number]>([
    ["30", 30],
    [" 30 ", 30],
    ["1e1", 10],
    ["0x10", 16],
    ["100", 100],
    ["-5", -5],
    ["", 0],
    ["   ", 0],
    ["abc", 24],
    ["30px", 24],
    ["1e999", 24],
    ["24.5", 24.5],
    [".5", 0.5],
    ["5.", 5],
    [".", 24],
    ["0B101", 5],
    ["0o17", 15],
    ["-0x10", 24],
    ["Infinity", 24],
    ["\u00a0\t30\n\ufeff", 30],
    ["\u200b30", 24],
  ])("reads a stored English size %j as %d", async (stored, size) => {
    host.rows.set("english_font_size", stored);
    expect((await store.loadSettings()).english_font_size).toBe(size);
  });

  it("reads the Hindi size the same way", async () => {
    host.rows.set("hindi_font_size", " 0x20 ");
    expect((await store.loadSettings()).hindi_font_size).toBe(32);
    host.rows.set("hindi_font_size", "large");
    expect((await store.loadSettings()).hindi_font_size).toBe(36);
  });

  it("counts a NULL value as the empty text", async () => {
    host.rows.set("organization_name", null);
    host.rows.set("english_font_size", null);
    expect(await store.loadSettings()).toEqual({
      organization_name: "",
      english_font_size: 0,
      hindi_font_size: 36,
    });
  });

  it("keeps the organisation name exactly as stored", async () => {
    host.rows.set("organization_name", "  Centre №7  ");
    expect((await store.loadSettings()).organization_name).toBe("  Centre №7  ");
  });

  it("passes a failed select on unchanged", async () => {
    host.failOnce("plugin:sql|select", "error returned from database: (code: 11) malformed");
    await expect(store.loadSettings()).rejects.toBe(
      "error returned from database: (code: 11) malformed",
    );
  });
});

describe("saveSettings", () => {
  it("upserts each field in order as text", async () => {
    await store.saveSettings({
      organization_name: "Centre",
      english_font_size: 24,
      hindi_font_size: 36.5,
    });
    expect(host.statements()).toEqual([
      { query: statements.upsertPreference, values: ["organization_name", "Centre"] },
      { query: statements.upsertPreference, values: ["english_font_size", "24"] },
      { query: statements.upsertPreference, values: ["hindi_font_size", "36.5"] },
    ]);
    expect(await store.loadSettings()).toEqual({
      organization_name: "Centre",
      english_font_size: 24,
      hindi_font_size: 36.5,
    });
  });

  it("rewrites the rows when saving the same record again", async () => {
    await store.saveSettings(store.defaultSettings);
    await store.saveSettings(store.defaultSettings);
    expect(host.statements()).toHaveLength(6);
    expect([...host.rows]).toEqual([
      ["organization_name", ""],
      ["english_font_size", "24"],
      ["hindi_font_size", "36"],
    ]);
  });

  it("stops at the first failed write and keeps what was written before", async () => {
    host.failOnce(
      "plugin:sql|execute",
      "database is locked",
      (args) => (args as { values: string[] }).values[0] === "english_font_size",
    );
    await expect(
      store.saveSettings({
        organization_name: "Centre",
        english_font_size: 30,
        hindi_font_size: 40,
      }),
    ).rejects.toBe("database is locked");
    expect(host.statements().map((statement) => statement.values[0])).toEqual([
      "organization_name",
      "english_font_size",
    ]);
    expect([...host.rows]).toEqual([["organization_name", "Centre"]]);
  });
});
