import { useMemo, useRef } from "react";
import { sameLines, wrapWidened, wrapWords, type WrapMetrics } from "./passageLines";
import { blocksOf, chunksOf, type PassageBlock, type PassageParagraph } from "./passageParagraphs";
import { layoutRows, type RowLayout } from "./passageRows";
import type { WordWidths } from "./passageMeasure";

/** The room the caret's border (`caretClasses`) takes in its word. */
export const caretBorderPx = 2;

/**
 * Paragraphs drawn in natural flow instead of by line (where the drawn lines could differ from
 * the flow), with the heights they were measured at once drawn; valid for one wrapping.
 */
export interface FlowFallback {
  lines: object | null;
  paragraphs: ReadonlySet<number>;
  heights: ReadonlyMap<number, number>;
}

export const noFallback: FlowFallback = { lines: null, paragraphs: new Set(), heights: new Map() };

function paragraphOfWord(paragraphs: readonly PassageParagraph[], word: number): number {
  let low = 0;
  let high = paragraphs.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (paragraphs[middle].firstWord <= word) low = middle;
    else high = middle - 1;
  }
  const paragraph = paragraphs[low];
  return paragraph &&
    word >= paragraph.firstWord &&
    word < paragraph.firstWord + paragraph.wordCount
    ? low
    : -1;
}

/**
 * The passage's rows: every paragraph by line, wrapped from the measured word widths in the
 * width the text takes (the caret's paragraph with its word widened by the caret's border), or,
 * without widths and for the paragraphs in `fallback`, in natural flow.
 */
export function usePassageRows({
  paragraphs,
  words,
  widths,
  available,
  rowHeight,
  caretWord,
  fallback,
}: {
  paragraphs: readonly PassageParagraph[];
  words: readonly string[];
  widths: WordWidths | null;
  available: number;
  /** The height of a drawn row (`useRowHeight`). */
  rowHeight: number;
  /** The word the caret is drawn on, -1 for none. */
  caretWord: number;
  fallback: FlowFallback;
}) {
  const metrics = useMemo<WrapMetrics | null>(() => {
    if (!widths || !(available > 0)) return null;
    const wordWidths = words.map((word) => widths.widths.get(word) ?? Number.NaN);
    if (!wordWidths.every(Number.isFinite)) return null;
    return { wordWidths, blank: widths.blank, available };
  }, [widths, words, available]);

  const lines = useMemo(
    () =>
      metrics &&
      paragraphs.map((paragraph) => wrapWords(metrics, paragraph.firstWord, paragraph.wordCount)),
    [metrics, paragraphs],
  );

  // The caret's border widens its word, which may push it (and what follows) onto another line.
  const caretParagraph = caretWord >= 0 ? paragraphOfWord(paragraphs, caretWord) : -1;
  const caretLines = useMemo(() => {
    if (!metrics || !lines || caretParagraph < 0) return null;
    const counts = lines[caretParagraph];
    const widened = wrapWidened(
      metrics,
      paragraphs[caretParagraph].firstWord,
      counts,
      caretWord,
      caretBorderPx,
    );
    return sameLines(widened, counts) ? null : widened;
  }, [metrics, lines, paragraphs, caretParagraph, caretWord]);

  // Blocks are made once per wrapping of a paragraph, so the drawn lines keep their identity
  // (and are not drawn again) when another paragraph's wrapping changes.
  const blockCache = useRef(new WeakMap<readonly number[], PassageBlock[]>());
  const chunkCache = useRef(new WeakMap<PassageParagraph, PassageBlock[]>());
  const active = fallback.lines === lines ? fallback : noFallback;
  const widenedParagraph = caretLines ? caretParagraph : -1;

  const layout = useMemo<RowLayout>(() => {
    const blocks = blockCache.current;
    const chunks = chunkCache.current;
    return layoutRows(
      paragraphs,
      (index) => {
        const paragraph = paragraphs[index];
        const counts =
          lines && !active.paragraphs.has(index)
            ? index === widenedParagraph && caretLines
              ? caretLines
              : lines[index]
            : null;
        if (counts === null) {
          let flow = chunks.get(paragraph);
          if (!flow) chunks.set(paragraph, (flow = chunksOf(paragraph)));
          return {
            flow,
            measured: active.heights.get(index),
            lineCount: lines ? lines[index].length : 1,
          };
        }
        let drawn = blocks.get(counts);
        if (!drawn) blocks.set(counts, (drawn = blocksOf(paragraph, counts)));
        return { lines: drawn };
      },
      rowHeight,
    );
  }, [paragraphs, lines, widenedParagraph, caretLines, active, rowHeight]);

  return { layout, lines, metrics };
}
