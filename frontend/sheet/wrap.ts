// Greedy line filling by measured width, shared by every element of the answer sheet.

/** Width of a string in the font currently set on the page, in pixels. */
export type Measure = (text: string) => number;

// Blank characters that separate words: JavaScript's whitespace less the line feed, which ends
// the input line before runs are cut. A lone carriage return is a blank like any other.
const runPattern = /[^\S\n]+|\S+/g;
const blankRun = /^[^\S\n]/;
const trailingBlanks = /[^\S\n]+$/;

const trimEnd = (line: string) => line.replace(trailingBlanks, "");

/**
 * Breaks `text` into lines no wider than `maxWidth`. Every input line (cut at LF or CR LF)
 * gives at least one line; leading blanks stay as indentation, trailing blanks go, and a run
 * too wide for a line of its own is broken between code points.
 */
export function wrapText(text: string, maxWidth: number, measure: Measure): string[] {
  const fits = (candidate: string) => measure(candidate) <= maxWidth;
  const lines: string[] = [];
  for (const inputLine of text.split(/\r?\n/)) {
    let current = "";
    const breakIntoCodePoints = (run: string) => {
      for (const codePoint of run) {
        if (current !== "" && !fits(current + codePoint)) {
          lines.push(current);
          current = "";
        }
        current += codePoint;
      }
    };
    for (const run of inputLine.match(runPattern) ?? []) {
      if (current === "" && !fits(run)) {
        breakIntoCodePoints(run);
      } else if (current === "" || fits(current + run)) {
        current += run;
      } else {
        lines.push(trimEnd(current));
        current = "";
        // A blank run at the break disappears; the next line starts with the next word.
        if (blankRun.test(run)) continue;
        if (fits(run)) current = run;
        else breakIntoCodePoints(run);
      }
    }
    lines.push(trimEnd(current));
  }
  return lines;
}
