// @vitest-environment node
import { describe, expect, it } from "vitest";
import { demoCandidate, isHindi } from "./candidate";
import { errorMessage } from "./errorMessage";
import { formatClock } from "./formatClock";

describe("formatClock", () => {
  it.each<[number, string]>([
    [300, "05:00"],
    [59.9, "00:59"],
    [-3, "00:00"],
    [-0.5, "00:00"],
    [0, "00:00"],
    [61, "01:01"],
    [3599, "59:59"],
    [6000, "100:00"],
    [Number.NaN, "00:00"],
  ])("%d seconds -> %s", (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});

describe("errorMessage", () => {
  const selfContaining: Record<string, unknown> = { code: 1 };
  selfContaining.self = selfContaining;
  const bareCycle: Record<string, unknown> = Object.create(null) as Record<string, unknown>;
  bareCycle.self = bareCycle;

  it.each<[string, unknown, string]>([
    ["an error", new Error("disk full"), "disk full"],
    ["an error subclass", new TypeError("bad type"), "bad type"],
    [
      "a host text",
      "error returned from database: (code: 5) database is locked",
      "error returned from database: (code: 5) database is locked",
    ],
    ["a text that looks like JSON", '{"a":1}', '{"a":1}'],
    ["an empty text", "", ""],
    ["a record", { code: 5, message: "locked" }, '{"code":5,"message":"locked"}'],
    ["a list", [1, "two"], '[1,"two"]'],
    ["a number", 42, "42"],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["a big integer", 10n, "10"],
    ["a symbol", Symbol("gone"), "Symbol(gone)"],
    ["a self-containing record", selfContaining, "[object Object]"],
    ["a self-containing record without prototype", bareCycle, "[object Object]"],
  ])("%s", (_case, failure, text) => {
    expect(errorMessage(failure)).toBe(text);
  });
});

describe("isHindi", () => {
  it.each<[string, boolean]>([
    ["Hindi", true],
    ["HINDI", true],
    ["hindi", true],
    ["Hindi ", false],
    [" hindi", false],
    ["English", false],
    ["", false],
  ])("%j -> %s", (language, hindi) => {
    expect(isHindi(language)).toBe(hindi);
  });
});

describe("demoCandidate", () => {
  it("builds the demo candidate for the language given", () => {
    expect(demoCandidate("Hindi")).toEqual({
      roll_number: "001",
      name_english: "Demo Candidate",
      name_hindi: "डेमो अभ्यर्थी",
      language: "Hindi",
      test_name: "Demo Test",
      batch_name: "Demo Batch",
    });
    expect(demoCandidate("english").language).toBe("english");
  });

  it("writes the Hindi name as its thirteen code points", () => {
    expect([...demoCandidate("Hindi").name_hindi].map((c) => c.codePointAt(0))).toEqual([
      0x0921, 0x0947, 0x092e, 0x094b, 0x20, 0x0905, 0x092d, 0x094d, 0x092f, 0x0930, 0x094d, 0x0925,
      0x0940,
    ]);
  });

  it("gives a new record on every call", () => {
    const first = demoCandidate("English");
    first.name_english = "Changed";
    expect(demoCandidate("English")).not.toBe(first);
    expect(demoCandidate("English").name_english).toBe("Demo Candidate");
  });
});
