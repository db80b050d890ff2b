// @vitest-environment node
import { describe, expect, it } from "vitest";
import { passageWords, tokenizePassage } from "./alignment";
import { blocksOf, chunksOf, splitIntoParagraphs } from "./passageParagraphs";
import { heightOf, layoutRows, rowOfWord, rowsIn } from "./passageRows";

// Paragraphs: "a b c d e" (words 0-4), an empty line, "f g" (5-6), "h i j" (7-9).
const paragraphs = splitIntoParagraphs(tokenizePassage("a b c d e\n\nf g\nh i j"));

// The first paragraph in lines of 2, 2 and 1 words; the third in natural flow, measured 50 px
// tall; the last in one line. Rows are 20 px tall.
const layout = layoutRows(
  paragraphs,
  (index) =>
    index === 2
      ? { flow: chunksOf(paragraphs[2]), measured: 50, lineCount: 2 }
      : { lines: blocksOf(paragraphs[index], index === 0 ? [2, 2, 1] : [3]) },
  20,
);

describe("the passage's rows", () => {
  it("stacks lines, empty lines and paragraphs in flow with their heights", () => {
    expect(layout.rows.map((row) => row.kind)).toEqual([
      "line",
      "line",
      "line",
      "empty",
      "flow",
      "line",
    ]);
    expect(layout.tops).toEqual([0, 20, 40, 60, 80, 130, 150]);
    expect(heightOf(layout)).toBe(150);
    expect(layout.firstWords).toEqual([0, 2, 4, 5, 5, 7]);
  });

  it("stands in for an unmeasured paragraph in flow by its lines at the drawn row height", () => {
    // Rows drawn 22 px tall where the text's line height is 22.75 px: every stand-in is a
    // whole number of drawn rows, so a row that comes into the document takes exactly its room.
    const unmeasured = layoutRows(
      paragraphs,
      (index) =>
        index === 2
          ? { flow: chunksOf(paragraphs[2]), measured: undefined, lineCount: 2 }
          : { lines: blocksOf(paragraphs[index], index === 0 ? [2, 2, 1] : [3]) },
      22,
    );
    expect(unmeasured.tops).toEqual([0, 22, 44, 66, 88, 132, 154]);
  });

  it("finds the row that draws a word, past an empty line", () => {
    const rows = passageWords(tokenizePassage("a b c d e\n\nf g\nh i j")).map((_, word) =>
      rowOfWord(layout, word),
    );
    expect(rows).toEqual([0, 0, 1, 1, 2, 4, 4, 5, 5, 5]);
  });

  it.each([
    ["one band", [[25, 45]], [[1, 3]]],
    ["a band inside one row", [[85, 90]], [[4, 5]]],
    ["a band on a row's edge takes the row below it", [[40, 40.5]], [[2, 3]]],
    [
      "bands beyond both ends",
      [
        [-100, 10],
        [140, 900],
      ],
      [
        [0, 1],
        [5, 6],
      ],
    ],
    [
      "overlapping bands merge",
      [
        [0, 30],
        [25, 70],
      ],
      [[0, 4]],
    ],
    ["an empty band takes nothing", [[50, 50]], []],
  ])("draws the rows that reach into %s", (_name, bands, ranges) => {
    expect(rowsIn(layout, bands as Array<[number, number]>)).toEqual(ranges);
  });
});
