// @vitest-environment node
import { describe, expect, it } from "vitest";
import { decodePaperBytes, paperNameFromFile, readPaperFile } from "./paperFile";

const bytes = (...values: number[]) => new Uint8Array(values);

describe("decodePaperBytes", () => {
  it("maps 0x80-0x9F as windows-1252, keeping the five undefined bytes as control characters", () => {
    const high = Array.from({ length: 32 }, (_, index) => 0x80 + index);
    expect(decodePaperBytes(bytes(...high))).toBe(
      "\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f" +
        "\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178",
    );
  });

  it("turns every other byte into the character of the same number", () => {
    const all = Array.from({ length: 256 }, (_, index) => index);
    const text = decodePaperBytes(bytes(...all));
    expect(text).toHaveLength(256);
    for (const byte of [0x00, 0x09, 0x0a, 0x0d, 0x41, 0x7f, 0xa0, 0xc0, 0xff]) {
      expect(text.charCodeAt(byte)).toBe(byte);
    }
  });

  it.each([
    ["no bytes", bytes(), ""],
    ["a carriage return and line feed as two characters", bytes(0x61, 0x0d, 0x0a, 0x62), "a\r\nb"],
    ["spaces, tabs, line ends and 0xA0 only", bytes(0x20, 0x09, 0x0d, 0x0a, 0xa0), " \t\r\n\u00a0"],
    ["a UTF-8 mark, dropped", bytes(0xef, 0xbb, 0xbf, 0x61, 0xf0, 0x9f, 0x98, 0x80), "a\u{1F600}"],
    ["a second UTF-8 mark, kept as content", bytes(0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf), "\ufeff"],
    ["malformed UTF-8 after a mark", bytes(0xef, 0xbb, 0xbf, 0xc3), "\ufffd"],
    ["a UTF-16 LE mark", bytes(0xff, 0xfe, 0x61, 0x00, 0x3d, 0xd8, 0x00, 0xde), "a\u{1F600}"],
    ["a UTF-16 BE mark", bytes(0xfe, 0xff, 0x00, 0x61, 0x09, 0x15), "a\u0915"],
    ["a lone UTF-8 mark", bytes(0xef, 0xbb, 0xbf), ""],
    ["the first two bytes of a UTF-8 mark only", bytes(0xef, 0xbb), "\u00ef\u00bb"],
  ])("decodes %s", (_name, input, expected) => {
    expect(decodePaperBytes(input)).toBe(expected);
  });

  it("counts a character outside the basic plane as two UTF-16 units", () => {
    expect(decodePaperBytes(bytes(0xef, 0xbb, 0xbf, 0xf0, 0x9f, 0x98, 0x80))).toHaveLength(2);
  });

  it("decodes a file larger than one slice of characters", async () => {
    const large = new Uint8Array(100_000).fill(0x80);
    const text = await readPaperFile(new Blob([large]));
    expect(text).toHaveLength(100_000);
    expect(text.at(-1)).toBe("\u20ac");
  });
});

describe("paperNameFromFile", () => {
  it.each([
    ["Paper.TXT", "Paper"],
    ["a.txt.txt", "a.txt"],
    [".txt", ""],
    ["notes", "notes"],
    ["notes.text", "notes.text"],
    ["Mixed.TxT", "Mixed"],
  ])("%s gives %j", (fileName, name) => {
    expect(paperNameFromFile(fileName)).toBe(name);
  });
});
