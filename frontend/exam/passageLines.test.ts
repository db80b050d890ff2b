// @vitest-environment node
import { describe, expect, it } from "vitest";
import { sameLines, wrapWords } from "./passageLines";

describe("wrapping a paragraph's words", () => {
  const metrics = { wordWidths: [30, 20, 40, 10, 100, 25], blank: 5, available: 60 };

  it.each([
    // 30 + 5 + 20 = 55 fits; + 5 + 40 does not.
    ["words fill a line while they fit", 0, 4, -1, 0, [2, 2]],
    // 40 + 5 + 10 = 55 in 60; a word wider than the line stands alone and sticks out.
    ["a word wider than the line stands alone", 2, 4, -1, 0, [2, 1, 1]],
    // A line that fits exactly keeps its last word.
    ["a line that fits exactly", 0, 2, 1, 5, [2]],
    // The caret's border widens its word: 30 + 5 + 22 + 5 = 62 > 60.
    ["a widened word that no longer fits moves down", 0, 2, 1, 6, [1, 1]],
    ["a widened word elsewhere changes nothing", 0, 2, 4, 50, [2]],
    ["no words, no lines", 3, 0, -1, 0, []],
  ])("%s", (_name, first, count, widened, extra, expected) => {
    expect(wrapWords(metrics, first, count, widened, extra)).toEqual(expected);
  });

  it("lets a line be too wide by the rounding of measured widths, no more", () => {
    const rounded = { wordWidths: [30.004, 25], blank: 5, available: 60 };
    expect(wrapWords(rounded, 0, 2)).toEqual([2]);
    const over = { wordWidths: [30.02, 25], blank: 5, available: 60 };
    expect(wrapWords(over, 0, 2)).toEqual([1, 1]);
  });

  it("compares line lists by their counts", () => {
    expect(sameLines([2, 1], [2, 1])).toBe(true);
    expect(sameLines([2, 1], [1, 2])).toBe(false);
    expect(sameLines([2], [2, 1])).toBe(false);
  });
});
