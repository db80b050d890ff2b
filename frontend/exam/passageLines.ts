/**
 * Where the lines of a passage paragraph wrap, worked out from measured word widths the way the
 * web view wraps them: words are unbreakable and stand one blank apart; a word goes on the line
 * when it fits, with the blank before it, in the width the text may take; a blank at the end of a
 * line takes no room; every line holds at least one word, so a word wider than the text sticks
 * out of its own line.
 *
 * The passage view draws each of these lines as a block of its own, so that a keystroke, which
 * may change the layout inside the caret's word, lays out and repaints one line and not the whole
 * paragraph; and it draws only the lines near the visible ones.
 */
export interface WrapMetrics {
  /** Width in px of every passage word, drawn without the caret. */
  wordWidths: readonly number[];
  /** The gap a run of blanks leaves between two words on one line. */
  blank: number;
  /** The width the text may take. */
  available: number;
}

/**
 * How near the width a line may come before it is uncertain whether the web view fits it: its
 * own sums of widths are rounded differently. A line this close to the width, either way, is one
 * the drawing may break differently from the measured wrapping.
 */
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
  return wrapFrom(metrics, first, first + count, widened, extra, []);
}

// Wraps the words from `start` to `end` (a line starts at `start`) onto the lines in `lines`.
// With `resync`, it stops at the first line after the widened word that starts where a line of
// `resync` starts: from there on the lines are those of `resync`.
function wrapFrom(
  { wordWidths, blank, available }: WrapMetrics,
  start: number,
  end: number,
  widened: number,
  extra: number,
  lines: number[],
  resync?: { starts: ReadonlyMap<number, number>; counts: readonly number[] },
): number[] {
  let onLine = 0;
  let right = 0;
  for (let word = start; word < end; word += 1) {
    const width = wordWidths[word] + (word === widened ? extra : 0);
    if (onLine > 0 && right + blank + width > available + wrapTolerance) {
      lines.push(onLine);
      onLine = 0;
      const same = word > widened ? resync?.starts.get(word) : undefined;
      if (same !== undefined && resync) {
        for (let line = same; line < resync.counts.length; line += 1) {
          lines.push(resync.counts[line]);
        }
        return lines;
      }
    }
    right = onLine === 0 ? width : right + blank + width;
    onLine += 1;
  }
  if (onLine > 0) lines.push(onLine);
  return lines;
}

/**
 * The lines `counts` of the paragraph from word `first` once word `widened` takes `extra` px
 * more: wrapped again from the line that holds it, only until a line starts where one of
 * `counts` starts (from there the wrapping is the same). The same as `wrapWords` with the
 * widened word, for a fraction of the work in a long paragraph.
 */
export function wrapWidened(
  metrics: WrapMetrics,
  first: number,
  counts: readonly number[],
  widened: number,
  extra: number,
): readonly number[] {
  let start = first;
  let line = 0;
  while (line < counts.length && start + counts[line] <= widened) {
    start += counts[line];
    line += 1;
  }
  if (line === counts.length || widened < first) return counts;
  const starts = new Map<number, number>();
  let end = start;
  for (let next = line; next < counts.length; next += 1) {
    starts.set(end, next);
    end += counts[next];
  }
  const lines = wrapFrom(metrics, start, end, widened, extra, counts.slice(0, line), {
    starts,
    counts,
  });
  return sameLines(lines, counts) ? counts : lines;
}

/** Whether two results of `wrapWords` are the same lines. */
export function sameLines(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((count, index) => count === b[index]);
}
