import {
  memo,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from "react";
import { flushSync } from "react-dom";
import { alignTypedWords, passageWords, tokenizePassage } from "./alignment";
import { changedWords, type DrawnLook, type MarkState } from "./passageChanges";
import { caretPosition } from "./passageMarks";
import { measuredLineHeight, RowProbe, WordMeasure } from "./passageMeasure";
import { splitIntoParagraphs } from "./passageParagraphs";
import { heightOf, rowOfWord, rowsIn, type PassageRow } from "./passageRows";
import { EmptyLine, FlowParagraph, PassageLine } from "./PassageRows";
import { useCaretPulse } from "./useCaretPulse";
import { useLineCheck } from "./useLineCheck";
import { caretBorderPx, noFallback, usePassageRows, type FlowFallback } from "./usePassageRows";
import { usePassageScroll } from "./usePassageScroll";
import { useRowHeight } from "./useRowHeight";
import { useWordWidths } from "./useWordWidths";

export interface PassageViewProps {
  rawContent: string;
  /** The whole text of the typing box. */
  typed: string;
  hindi: boolean;
  /** Font list and size of DevLys-encoded Hindi text. */
  devlysStyle: CSSProperties;
  /** Size of English text; the family is the theme's monospace list. */
  englishStyle: CSSProperties;
}

export const visibleLines = 5;
export const defaultLineHeight = 50;

/**
 * Lines drawn above and below the visible ones: more than a smooth scroll to the caret's next
 * line passes over, so that it never shows a line that is not drawn yet.
 */
const marginLines = 8;

/**
 * The passage with every character marked by what has been typed so far, five lines tall,
 * keeping the caret's line in the middle.
 *
 * Once the words are measured, each drawn line is a block of its own (so a keystroke lays out
 * and repaints one line), and only the lines near the visible ones and near the caret are in the
 * document, the rest stood in for by empty space of their height: the cost of a keystroke does
 * not grow with the passage. Where the measured lines could differ from the text's own flow, the
 * paragraph is drawn in natural flow (`useLineCheck`); without measurements (text not laid out)
 * every paragraph is.
 */
export const PassageView = memo(function PassageView({
  rawContent,
  typed,
  hindi,
  devlysStyle,
  englishStyle,
}: PassageViewProps) {
  const tokens = useMemo(() => tokenizePassage(rawContent), [rawContent]);
  const words = useMemo(() => passageWords(tokens), [tokens]);
  const paragraphs = useMemo(() => splitIntoParagraphs(tokens), [tokens]);
  const alignment = useMemo(() => alignTypedWords(words, typed), [words, typed]);
  const caret = caretPosition(words, alignment);
  const textStyle: CSSProperties = hindi ? devlysStyle : englishStyle;

  const boxRef = useRef<HTMLDivElement>(null);
  const textRef = useRef<HTMLDivElement>(null);
  const caretRef = useRef<HTMLSpanElement>(null);
  const probeRef = useRef<HTMLDivElement>(null);

  // Measured before the first frame, so the box never shows at the default height.
  const [lineHeight, setLineHeight] = useState(defaultLineHeight);
  useLayoutEffect(() => {
    const text = textRef.current;
    if (!text) return;
    const measured = measuredLineHeight(text);
    if (measured !== null) setLineHeight(measured);
  }, [rawContent, hindi, textStyle.fontSize, textStyle.fontFamily]);

  const { widths, measuring, distinct, notLaidOut, retry } = useWordWidths(
    textRef,
    words,
    hindi,
    textStyle,
  );
  // The box is five line heights tall; rows stand where the web view draws them.
  const rowHeight = useRowHeight(probeRef, lineHeight, widths);

  const available = useTextWidth(textRef, widths, notLaidOut, retry);

  const [fallback, setFallback] = useState<FlowFallback>(noFallback);
  const caretWord = caret?.drawn ? caret.word : -1;
  const { layout, lines, metrics } = usePassageRows({
    paragraphs,
    words,
    widths,
    available,
    rowHeight,
    caretWord,
    fallback,
  });
  useLineCheck({ textRef, layout, lines, metrics, rowHeight, fallback, setFallback });

  const boxHeight = visibleLines * lineHeight;
  const margin = marginLines * rowHeight;
  const viewTop = usePassageScroll({
    boxRef,
    textRef,
    caretRef,
    hasCaret: caret !== null,
    typed,
    currentWordIndex: alignment.currentWordIndex,
    lineHeight,
    rowHeight,
    margin,
  });

  // The rows near the visible ones, and near where the box scrolls to for the caret.
  const height = heightOf(layout);
  const caretRow = caret ? rowOfWord(layout, caret.word) : -1;
  const bands: Array<[number, number]> = [[viewTop - margin, viewTop + boxHeight + margin]];
  if (caretRow >= 0) {
    const centred = layout.tops[caretRow] - boxHeight / 2 + rowHeight / 2;
    const target = Math.max(0, Math.min(centred, height - boxHeight));
    bands.push([target - margin, target + boxHeight + margin]);
  }
  const ranges: Array<readonly [number, number]> = metrics
    ? rowsIn(layout, bands)
    : [[0, layout.rows.length]];

  // Only the drawn words are compared with the redraw before: the others are not in the document.
  const drawnWords = wordsOf(layout, ranges, words.length);
  const drawn = useRef<DrawnLook | null>(null);
  const [changedFrom, changedTo] = changedWords(
    drawn.current,
    { alignment, caret },
    drawnWords[0],
    drawnWords[1],
  );
  const state: MarkState = { alignment, caret, changedFrom, changedTo };
  useLayoutEffect(() => {
    drawn.current = { alignment, caret };
  });

  useCaretPulse(caretRef);

  const parts: ReactNode[] = [];
  let top = 0;
  for (const [from, to] of ranges) {
    if (layout.tops[from] > top) parts.push(gap(`gap-${from}`, layout.tops[from] - top));
    for (let index = from; index < to; index += 1) {
      parts.push(drawRow(layout.rows[index], state, caretRef));
    }
    top = layout.tops[to];
  }
  // Room for the rest, as wide as the widest word, which the box scrolls sideways to show.
  const widest = useMemo(() => widestOf(metrics?.wordWidths ?? []) + caretBorderPx, [metrics]);
  const sideways = metrics !== null && widest > available;
  if (height > top || sideways)
    parts.push(gap("gap-end", height - top, sideways ? widest : undefined));

  // The box is laid out on its own (strict containment, its height is fixed): a change inside it
  // never makes the web view lay out and repaint the cards around it.
  return (
    <div
      ref={boxRef}
      data-testid="passage-box"
      className="overflow-auto scroll-smooth pr-2 [contain:strict]"
      style={{ height: `${boxHeight}px` }}
    >
      <div
        ref={textRef}
        className={
          hindi
            ? "relative text-left leading-relaxed tracking-wide"
            : "relative text-left font-mono leading-relaxed tracking-wide"
        }
        style={textStyle}
      >
        {measuring && distinct && <WordMeasure words={distinct} />}
        <RowProbe ref={probeRef} />
        {parts}
      </div>
    </div>
  );
});

/**
 * The width the text takes: read with the word widths (before their first use) and again
 * whenever the text changes size (a new window width, a scroll bar that comes or goes), before
 * the frame that shows it. A text that could not be measured (not laid out) is measured once it
 * has a size.
 */
function useTextWidth(
  textRef: RefObject<HTMLElement | null>,
  widths: unknown,
  notLaidOut: boolean,
  retry: () => void,
): number {
  const [available, setAvailable] = useState(0);
  useLayoutEffect(() => {
    setAvailable(textRef.current?.getBoundingClientRect().width ?? 0);
  }, [textRef, widths]);
  useLayoutEffect(() => {
    const text = textRef.current;
    if (!text || typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(() => {
      const width = text.getBoundingClientRect().width;
      if (notLaidOut && width > 0) retry();
      else flushSync(() => setAvailable(width));
    });
    observer.observe(text);
    return () => observer.disconnect();
  }, [textRef, notLaidOut, retry]);
  return available;
}

function widestOf(widths: readonly number[]): number {
  let widest = 0;
  for (const width of widths) widest = Math.max(widest, width);
  return widest;
}

function gap(key: string, height: number, width?: number) {
  return <div key={key} data-gap="" style={{ height: `${height}px`, width }} />;
}

function drawRow(row: PassageRow, state: MarkState, caretRef: RefObject<HTMLSpanElement | null>) {
  switch (row.kind) {
    case "empty":
      return <EmptyLine key={row.key} />;
    case "flow":
      return (
        <FlowParagraph
          key={row.key}
          blocks={row.blocks}
          paragraph={row.paragraph}
          state={state}
          caretRef={caretRef}
        />
      );
    case "line":
      return (
        <PassageLine
          key={row.key}
          block={row.block}
          paragraph={row.paragraph}
          state={state}
          caretRef={caretRef}
        />
      );
  }
}

/** The passage words the drawn rows hold, as [first, last + 1). */
function wordsOf(
  layout: { firstWords: readonly number[]; rows: readonly PassageRow[] },
  ranges: ReadonlyArray<readonly [number, number]>,
  wordCount: number,
): [number, number] {
  if (ranges.length === 0) return [0, 0];
  const first = layout.firstWords[ranges[0][0]];
  const end = ranges[ranges.length - 1][1];
  return [first, end < layout.rows.length ? layout.firstWords[end] : wordCount];
}
