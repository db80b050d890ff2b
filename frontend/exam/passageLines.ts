/**
 * Where the lines of a passage paragraph wrap, worked out from measured word widths the way the
 * web view wraps them: words are unbreakable and stand one blank apart; a word goes on the line
 * when it fits, with the blank before it, in the width the text may take; a blank at the end of a
 * line takes no room; every line holds at least one word, so a word wider than the text sticks
 * out of its own line.
 *
 * The passage view draws each of these lines as a block of its own, so that a keystroke, which
 * may change the layout inside the caret's word, lays out and repaints one line and not the whole
 * paragraph.
 */
export interface WrapMetrics {
  /** Width in px of every passage word, drawn without the caret. */
  wordWidths: readonly number[];
  /** The gap a run of blanks leaves between two words on one line. */
  blank: number;
  /** The width the text may take. */
  available: number;
}

/** Room for the rounding of measured widths: a line this much too wide still counts as fitting. */
export const wrapTolerance = 0.01;

/**
 * The number of words on each line of the `count` words from `first`; word `widened` (a passage
 * word index, -1 for none) takes `extra` px more than its measured width.
 */
export function wrapWords(
  metrics: WrapMetrics,
  first: number,
  count: number,
  widened = -1,
  extra = 0,
): number[] {
  const { wordWidths, blank, available } = metrics;
  const lines: number[] = [];
  let onLine = 0;
  let right = 0;
  for (let word = first; word < first + count; word += 1) {
    const width = wordWidths[word] + (word === widened ? extra : 0);
    if (onLine > 0 && right + blank + width > available + wrapTolerance) {
      lines.push(onLine);
      onLine = 0;
    }
    right = onLine === 0 ? width : right + blank + width;
    onLine += 1;
  }
  if (onLine > 0) lines.push(onLine);
  return lines;
}

/** Whether two results of `wrapWords` are the same lines. */
export function sameLines(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((count, index) => count === b[index]);
}
