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

const sample = {
  name: "Sample paper - Indian Constitution",
  content:
    "What makes the Indian Constitution enduring is its balance of stability and adaptability. " +
    "It is partly rigid and partly flexible, allowing Parliament to amend provisions as social, " +
    "economic, and technological conditions evolve while protecting its basic structure. " +
    "More than a legal text, it is a living guide that sustains democratic values, protects " +
    "minority and individual freedoms, and keeps the nation moving forward.",
};

describe("paperKey", () => {
  it.each([
    ["English", "demo_paper_english"],
    ["Hindi", "demo_paper_hindi"],
    ["HINDI", "demo_paper_hindi"],
    ["hInDi", "demo_paper_hindi"],
  ])("%s -> %s", (language, key) => {
    expect(store.paperKey(language)).toBe(key);
  });
});

describe("builtInPapers", () => {
  it("holds the English sample only", () => {
    expect([...sample.content]).toHaveLength(422);
    expect(store.builtInPapers).toEqual({ english: sample });
  });
});

describe("loadPaper", () => {
  it("selects the paper by its key", async () => {
    await store.loadPaper("Hindi");
    expect(host.statements()).toEqual([
      { query: statements.selectOne, values: ["demo_paper_hindi"] },
    ]);
  });

  it.each<[string, string | null | undefined]>([
    ["no row", undefined],
    ["a NULL value", null],
    ["an empty text", ""],
    ["a lone opening brace", "{"],
    ["a JSON number", "42"],
    ["a JSON null", "null"],
    ["a JSON list", '["a","b"]'],
  ])("falls back to the built-in paper for %s", async (_case, stored) => {
    if (stored !== undefined) {
      host.rows.set("demo_paper_english", stored);
      host.rows.set("demo_paper_hindi", stored);
    }
    expect(await store.loadPaper("English")).toEqual(sample);
    expect(await store.loadPaper("Hindi")).toBeNull();
  });

  it("prefers a stored paper and delivers it without testing its fields", async () => {
    host.rows.set("demo_paper_english", '{"name":"Mine","content":"abc"}');
    host.rows.set("demo_paper_hindi", '{"title":"odd","content":7}');
    expect(await store.loadPaper("english")).toEqual({ name: "Mine", content: "abc" });
    expect(await store.loadPaper("Hindi")).toEqual({ title: "odd", content: 7 });
  });

  it("hands out copies, so a caller cannot change the built-in paper", async () => {
    const paper = await store.loadPaper("English");
    paper!.content = "changed";
    expect(await store.loadPaper("English")).toEqual(sample);
  });

  it("knows no built-in paper for names of object members", async () => {
    expect(await store.loadPaper("constructor")).toBeNull();
    expect(await store.loadPaper("__proto__")).toBeNull();
  });
});

describe("savePaper", () => {
  it("stores compact JSON with the name first and other characters as themselves", async () => {
    await store.savePaper("Hindi", { content: "Hkkjr\t\u201cdk\u201d\n", name: "पाठ 1" });
    const json = '{"name":"पाठ 1","content":"Hkkjr\\t\u201cdk\u201d\\n"}';
    expect(host.statements()).toEqual([
      { query: statements.upsertPaper, values: ["demo_paper_hindi", json] },
    ]);
    expect(await store.loadPaper("Hindi")).toEqual({
      name: "पाठ 1",
      content: "Hkkjr\t\u201cdk\u201d\n",
    });
  });

  it("keeps only the two fields of a paper", async () => {
    const paper = { name: "", content: "x", extra: true };
    await store.savePaper("English", paper);
    expect(host.rows.get("demo_paper_english")).toBe('{"name":"","content":"x"}');
  });

  it.each([" ", "\t\r\n", "  \u00a0\n\u00a0 ", "\ufeff\u3000\u2029", ""])(
    "refuses empty content %j and writes nothing",
    async (content) => {
      host.rows.set("demo_paper_english", '{"name":"old","content":"kept"}');
      const saving = store.savePaper("English", { name: "new", content });
      await expect(saving).rejects.toThrow(new Error("The question paper is empty."));
      expect(store.errorMessage(await saving.catch((error: unknown) => error))).toBe(
        "The question paper is empty.",
      );
      expect(host.calls).toEqual([]);
      expect(host.rows.get("demo_paper_english")).toBe('{"name":"old","content":"kept"}');
    },
  );

  it.each([" \t\u00a0a\n ", "\u200b"])("stores content %j whole", async (content) => {
    await store.savePaper("English", { name: "p", content });
    expect(await store.loadPaper("English")).toEqual({ name: "p", content });
  });

  it("passes a failed write on unchanged", async () => {
    host.failOnce("plugin:sql|execute", "error returned from database: (code: 13) disk full");
    await expect(store.savePaper("English", { name: "p", content: "x" })).rejects.toBe(
      "error returned from database: (code: 13) disk full",
    );
  });
});
