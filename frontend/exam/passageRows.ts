import type { PassageBlock, PassageParagraph } from "./passageParagraphs";

/**
 * The passage as a column of rows, top to bottom, each with its height: a drawn line of a
 * paragraph whose lines were worked out, a paragraph drawn in natural flow, or an empty line.
 * Only the rows near what shows are put into the document; the others are stood in for by
 * empty space of their height.
 */
export type PassageRow =
  | { kind: "line"; key: string; paragraph: number; block: PassageBlock }
  | { kind: "flow"; key: string; paragraph: number; blocks: readonly PassageBlock[] }
  | { kind: "empty"; key: string; paragraph: number };

export interface RowLayout {
  rows: readonly PassageRow[];
  /** The top of every row, and after them the height of the whole column. */
  tops: readonly number[];
  /** The first passage word of every row (for an empty line, the next word after it). */
  firstWords: readonly number[];
}

/**
 * How a paragraph is drawn: as its lines, or in natural flow as one block (its words in chunks)
 * of its measured height, or, until it has been drawn and measured, of as many rows as it is
 * thought to take.
 */
export type ParagraphDrawing =
  | { lines: readonly PassageBlock[] }
  | { flow: readonly PassageBlock[]; measured: number | undefined; lineCount: number };

/**
 * Stacks the rows of the passage, each line and empty line `rowHeight` tall: the height the web
 * view gives a drawn line, so that a row that comes into the document takes exactly the room
 * that stood in for it.
 */
export function layoutRows(
  paragraphs: readonly PassageParagraph[],
  drawingOf: (paragraph: number) => ParagraphDrawing,
  rowHeight: number,
): RowLayout {
  const rows: PassageRow[] = [];
  const tops: number[] = [];
  const firstWords: number[] = [];
  let top = 0;
  const add = (row: PassageRow, height: number, firstWord: number) => {
    rows.push(row);
    tops.push(top);
    firstWords.push(firstWord);
    top += height;
  };
  for (const [index, paragraph] of paragraphs.entries()) {
    if (paragraph.wordCount === 0) {
      add({ kind: "empty", key: `e${index}`, paragraph: index }, rowHeight, paragraph.firstWord);
      continue;
    }
    const drawing = drawingOf(index);
    if ("flow" in drawing) {
      add(
        { kind: "flow", key: `f${index}`, paragraph: index, blocks: drawing.flow },
        drawing.measured ?? drawing.lineCount * rowHeight,
        paragraph.firstWord,
      );
      continue;
    }
    for (const block of drawing.lines) {
      add(
        { kind: "line", key: `l${block.firstWord}`, paragraph: index, block },
        rowHeight,
        block.firstWord,
      );
    }
  }
  tops.push(top);
  return { rows, tops, firstWords };
}

/** The height of the whole column. */
export const heightOf = (layout: RowLayout) => layout.tops[layout.tops.length - 1];

/** The first row whose bottom lies below `y`, or the number of rows when none does. */
function rowBelow(layout: RowLayout, y: number): number {
  let low = 0;
  let high = layout.rows.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (layout.tops[middle + 1] <= y) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** The row that draws passage word `word`. */
export function rowOfWord(layout: RowLayout, word: number): number {
  let low = 0;
  let high = layout.rows.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (layout.firstWords[middle] <= word) low = middle;
    else high = middle - 1;
  }
  // An empty line shares its first word with the row after it, which draws the word.
  while (low + 1 < layout.rows.length && layout.rows[low].kind === "empty") low += 1;
  return low;
}

/**
 * The rows that reach into any of the bands [top, bottom), as half-open ranges of row indexes
 * in order, overlapping and touching ranges merged.
 */
export function rowsIn(
  layout: RowLayout,
  bands: ReadonlyArray<readonly [number, number]>,
): Array<[number, number]> {
  const ranges = bands
    .map(([top, bottom]): [number, number] => [
      rowBelow(layout, top),
      Math.min(layout.rows.length, rowBelow(layout, bottom) + (bottom > top ? 1 : 0)),
    ])
    .filter(([from, to]) => from < to)
    .sort((a, b) => a[0] - b[0]);
  const merged: Array<[number, number]> = [];
  for (const range of ranges) {
    const last = merged[merged.length - 1];
    if (last && range[0] <= last[1]) last[1] = Math.max(last[1], range[1]);
    else merged.push(range);
  }
  return merged;
}
