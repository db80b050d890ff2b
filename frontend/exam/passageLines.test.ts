// @vitest-environment node
import { describe, expect, it } from "vitest";
import { sameLines, wrapWidened, wrapWords } from "./passageLines";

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

describe("wrapping again around a widened word", () => {
  it("gives the lines of a full wrapping, for every word widened by the caret's border", () => {
    let seed = 3;
    const random = (below: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % below;
    };
    for (let round = 0; round < 200; round += 1) {
      const count = 1 + random(40);
      const first = random(5);
      const wordWidths = Array.from({ length: first + count }, () => 5 + random(60));
      // Some lines fit to within the border's 2 px, where a widened word moves down.
      const metrics = { wordWidths, blank: 5, available: 60 + random(120) };
      const counts = wrapWords(metrics, first, count);
      for (let widened = first; widened < first + count; widened += 1) {
        expect(wrapWidened(metrics, first, counts, widened, 2)).toEqual(
          wrapWords(metrics, first, count, widened, 2),
        );
      }
    }
  });

  it("keeps the same lines object when nothing moves", () => {
    const metrics = { wordWidths: [10, 10, 10], blank: 5, available: 100 };
    const counts = wrapWords(metrics, 0, 3);
    expect(wrapWidened(metrics, 0, counts, 1, 2)).toBe(counts);
  });
});
