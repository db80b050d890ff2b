import { Fragment, memo, type Ref } from "react";
import { PassageWord } from "./PassageWord";

/** Widths of the passage's words as drawn (without the caret), and the gap of a blank. */
export interface WordWidths {
  widths: ReadonlyMap<string, number>;
  blank: number;
}

/** Every distinct word of the passage once, in the order given. */
export function distinctWords(words: readonly string[]): string[] {
  return [...new Set(words)];
}

/**
 * Draws each distinct word once, on one line that is never shown, to measure it: a word's width
 * depends on its characters only, as every word is drawn with the same structure and font, and
 * the marks change colours only. Then the first word again `blankProbes` times, one blank
 * apart, for the width of a blank: the page places boxes on a grid of 1/64 px, so the gap
 * between two words is read to that grid only, and over many blanks to a fraction of it.
 */
export const WordMeasure = memo(function WordMeasure({ words }: { words: readonly string[] }) {
  const drawn =
    words.length > 0 ? [...words, ...Array.from({ length: blankProbes }, () => words[0])] : [];
  return (
    // Positioned and clipped to nothing: it takes no room and never widens the scroll range.
    <div
      aria-hidden="true"
      data-measure=""
      className="pointer-events-none invisible absolute top-0 left-0 size-0 overflow-hidden"
    >
      <div className="whitespace-nowrap">
        {drawn.map((word, index) => (
          <Fragment key={index}>
            {index > 0 && " "}
            <PassageWord text={word} mode="pending" typed={null} caret={-1} caretDrawn={false} />
          </Fragment>
        ))}
      </div>
    </div>
  );
});

const blankProbes = 64;

/**
 * Reads the widths drawn by `WordMeasure` for `words`, in a text that is laid out; null when
 * they cannot be told (a blank that takes no room).
 */
export function readWordWidths(measure: HTMLElement, words: readonly string[]): WordWidths | null {
  if (words.length === 0) return { widths: new Map(), blank: 0 };
  const drawn = measure.querySelectorAll<HTMLElement>("[data-word]");
  if (drawn.length !== words.length + blankProbes) return null;
  const widths = new Map<string, number>();
  for (const [index, word] of words.entries()) {
    widths.set(word, drawn[index].getBoundingClientRect().width);
  }
  // From the first copy of the first word to the last one: the copies and the blanks between.
  const first = drawn[words.length].getBoundingClientRect();
  const last = drawn[drawn.length - 1].getBoundingClientRect();
  const blank = (last.left - first.left - (blankProbes - 1) * first.width) / (blankProbes - 1);
  return blank > 0 ? { widths, blank } : null;
}

/** The text's line height in px, or null when it is not a length. */
export function measuredLineHeight(element: HTMLElement): number | null {
  const value = getComputedStyle(element).lineHeight;
  if (!value.endsWith("px")) return null;
  const pixels = Number.parseFloat(value);
  return Number.isFinite(pixels) && pixels > 0 ? pixels : null;
}

/**
 * An empty line drawn in the text's style where it is never shown and takes no room, to read the
 * height the web view gives a drawn line (an empty line and a line of words alike). That height
 * is not always the text's line height: the web view here draws a line of 22.75 px as 22 px. The
 * rows not in the document stand in at the drawn height, or the text would jump as they come in.
 */
export function RowProbe({ ref }: { ref: Ref<HTMLDivElement> }) {
  return (
    <div
      ref={ref}
      aria-hidden="true"
      data-row-probe=""
      className="pointer-events-none invisible absolute top-0 left-0"
    >
      <br />
    </div>
  );
}

/** The height of the line drawn by `RowProbe` in px, or null when it is not laid out. */
export function measuredRowHeight(probe: HTMLElement): number | null {
  const height = probe.getBoundingClientRect().height;
  return Number.isFinite(height) && height > 0 ? height : null;
}
