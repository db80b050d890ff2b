import {
  Fragment,
  memo,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from "react";
import {
  alignTypedWords,
  passageWords,
  tokenizePassage,
  type AlignmentResult,
  type PassageToken,
} from "./alignment";
import { startCaretPulse } from "./caretPulse";
import { caretPosition, type CaretPosition, type WordMode } from "./passageMarks";
import { PassageWord } from "./PassageWord";
import { sameLines, wrapTolerance, wrapWords, type WrapMetrics } from "./passageLines";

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

// Each line of the passage (the text between two line feeds) is a paragraph. Once the words
// have been measured, every drawn line of a paragraph is a block of its own (see
// `passageLines`), so a keystroke lays out and repaints that line only. Until then, and wherever
// the measured wrapping turns out not to match the drawing, a paragraph is one block and its
// words are grouped into chunks, so that a keystroke compares a few dozen chunks instead of
// reconciling every word of a long passage; inside a changed chunk only the changed words redraw.
const wordsPerChunk = 64;

interface PassageBlock {
  tokens: readonly PassageToken[];
  firstWord: number;
  wordCount: number;
}

interface PassageParagraph {
  tokens: readonly PassageToken[];
  firstWord: number;
  wordCount: number;
  /** The index in `tokens` of each of the paragraph's words. */
  wordTokens: readonly number[];
}

function splitIntoParagraphs(tokens: readonly PassageToken[]): PassageParagraph[] {
  const paragraphs: PassageParagraph[] = [];
  let paragraph: PassageToken[] = [];
  let wordTokens: number[] = [];
  let firstWord = 0;
  const close = () => {
    paragraphs.push({ tokens: paragraph, firstWord, wordCount: wordTokens.length, wordTokens });
    firstWord += wordTokens.length;
    paragraph = [];
    wordTokens = [];
  };
  for (const token of tokens) {
    if (token.type === "newline") {
      close();
      continue;
    }
    if (token.type === "word") wordTokens.push(paragraph.length);
    paragraph.push(token);
  }
  // Text after the last line feed shows only when it holds a word; blanks there are invisible.
  if (wordTokens.length > 0) close();
  return paragraphs;
}

/**
 * The paragraph cut into blocks of `counts[i]` words each. The blanks before the first word go
 * with the first block and those after a block's last word with that block, where they end a
 * line and take no room.
 */
function blocksOf(paragraph: PassageParagraph, counts: readonly number[]): PassageBlock[] {
  const blocks: PassageBlock[] = [];
  let word = 0;
  for (const [index, count] of counts.entries()) {
    const from = index === 0 ? 0 : paragraph.wordTokens[word];
    const next = word + count;
    const to = next < paragraph.wordCount ? paragraph.wordTokens[next] : paragraph.tokens.length;
    blocks.push({
      tokens: paragraph.tokens.slice(from, to),
      firstWord: paragraph.firstWord + word,
      wordCount: count,
    });
    word = next;
  }
  return blocks;
}

function chunkCounts(wordCount: number): number[] {
  const counts: number[] = [];
  for (let left = wordCount; left > 0; left -= wordsPerChunk) {
    counts.push(Math.min(left, wordsPerChunk));
  }
  return counts.length > 0 ? counts : [0];
}

/** How the paragraphs are drawn: as chunks inside one block each, or as one block per line. */
interface PassageLayout {
  byLine: boolean;
  paragraphs: readonly PassageBlock[][];
  /** By line: each paragraph's lines in groups of `linesPerGroup`. */
  groups: readonly PassageBlock[][][];
}

// Drawn lines stand in groups, each a block of its own: laying out or painting the text then
// visits a few dozen groups and the lines of one, not every line of a long passage.
const linesPerGroup = 32;

function groupsOf(lines: readonly PassageBlock[]): PassageBlock[][] {
  const groups: PassageBlock[][] = [];
  for (let first = 0; first < lines.length; first += linesPerGroup) {
    groups.push(lines.slice(first, first + linesPerGroup));
  }
  return groups;
}

/** The room the caret's border (`caretClasses`) takes in its word. */
const caretBorderPx = 2;

/**
 * Measures the drawn words, or null when the text is not laid out (hidden, or no layout at all).
 * The caret's word is measured without its border.
 */
function measureWords(text: HTMLElement, wordCount: number): WrapMetrics | null {
  const available = text.getBoundingClientRect().width;
  if (!(available > 0)) return null;
  const words = text.querySelectorAll<HTMLElement>("[data-word]");
  if (words.length !== wordCount) return null;
  const caretWord = text.querySelector("[data-caret]")?.closest("[data-word]") ?? null;
  const wordWidths: number[] = [];
  // With no two words ever on one line, no blank ever shows: every word wraps alone.
  let blank = Number.POSITIVE_INFINITY;
  let previous: DOMRect | null = null;
  for (const word of words) {
    const box = word.getBoundingClientRect();
    if (!(box.width > 0)) return null;
    wordWidths.push(box.width - (word === caretWord ? caretBorderPx : 0));
    if (previous && blank === Number.POSITIVE_INFINITY && Math.abs(box.top - previous.top) < 1) {
      blank = box.left - previous.right;
    }
    previous = box;
  }
  return { wordWidths, blank, available };
}

/** Everything a word's look depends on, for one redraw. */
interface MarkState {
  alignment: AlignmentResult;
  caret: CaretPosition | null;
  /**
   * The words from `changedFrom` up to `changedTo` (not included) may look different than at
   * the redraw before; no other word does. A keystroke changes one word or two.
   */
  changedFrom: number;
  changedTo: number;
}

type DrawnLook = Pick<MarkState, "alignment" | "caret">;

/** The range of words whose look differs between two redraws, as [from, to). */
function changedWords(before: DrawnLook | null, now: DrawnLook, wordCount: number): number[] {
  if (before === null) return [0, wordCount];
  let from = wordCount;
  let to = 0;
  const touch = (word: number) => {
    if (word < 0 || word >= wordCount) return;
    from = Math.min(from, word);
    to = Math.max(to, word + 1);
  };
  const [was, is] = [before.alignment, now.alignment];
  if (was !== is) {
    for (let word = 0; word < wordCount; word += 1) {
      if (was.statuses[word] !== is.statuses[word] || was.aligned[word] !== is.aligned[word]) {
        touch(word);
      }
    }
    if (
      was.currentWordIndex !== is.currentWordIndex ||
      was.currentLiveWord !== is.currentLiveWord
    ) {
      touch(was.currentWordIndex);
      touch(is.currentWordIndex);
    }
  }
  const [wasCaret, isCaret] = [before.caret, now.caret];
  if (
    wasCaret?.word !== isCaret?.word ||
    wasCaret?.char !== isCaret?.char ||
    wasCaret?.drawn !== isCaret?.drawn
  ) {
    touch(wasCaret?.word ?? -1);
    touch(isCaret?.word ?? -1);
  }
  return [from, to];
}

function modeOf({ alignment }: MarkState, word: number): WordMode {
  return word === alignment.currentWordIndex ? "current" : alignment.statuses[word];
}

function typedOf({ alignment }: MarkState, word: number): string | null {
  return word === alignment.currentWordIndex ? alignment.currentLiveWord : alignment.aligned[word];
}

function caretOf({ caret }: MarkState, word: number): number {
  return caret !== null && caret.word === word ? caret.char : -1;
}

interface BlockProps {
  block: PassageBlock;
  state: MarkState;
  caretRef: RefObject<HTMLSpanElement | null>;
  /** Drawn as a block of its own: one drawn line. */
  asLine: boolean;
}

// Memo compares the props of two redraws in a row, so `changedFrom` and `changedTo` tell
// whether any of the block's words changed its look.
function sameBlockLook(previous: BlockProps, next: BlockProps): boolean {
  if (
    previous.block !== next.block ||
    previous.caretRef !== next.caretRef ||
    previous.asLine !== next.asLine
  ) {
    return false;
  }
  const { firstWord, wordCount } = next.block;
  return next.state.changedTo <= firstWord || next.state.changedFrom >= firstWord + wordCount;
}

const PassageBlockView = memo(function PassageBlockView({
  block,
  state,
  caretRef,
  asLine,
}: BlockProps) {
  const parts: ReactNode[] = [];
  let word = block.firstWord;
  block.tokens.forEach((token, index) => {
    if (token.type === "space") {
      // Every whitespace character shows as one ordinary blank, so runs collapse to one gap
      // and a no-break space still lets the line wrap.
      parts.push(" ");
    } else if (token.type === "word") {
      const caret = caretOf(state, word);
      parts.push(
        <PassageWord
          key={index}
          text={token.text}
          mode={modeOf(state, word)}
          typed={typedOf(state, word)}
          caret={caret}
          caretDrawn={state.caret?.drawn ?? false}
          caretRef={caret >= 0 ? caretRef : undefined}
        />,
      );
      word += 1;
    }
  });
  return asLine ? <div data-line="">{parts}</div> : <>{parts}</>;
}, sameBlockLook);

interface GroupProps {
  lines: readonly PassageBlock[];
  state: MarkState;
  caretRef: RefObject<HTMLSpanElement | null>;
}

function sameGroupLook(previous: GroupProps, next: GroupProps): boolean {
  if (previous.lines !== next.lines || previous.caretRef !== next.caretRef) return false;
  const first = next.lines[0].firstWord;
  const last = next.lines[next.lines.length - 1];
  return next.state.changedTo <= first || next.state.changedFrom >= last.firstWord + last.wordCount;
}

const LineGroupView = memo(function LineGroupView({ lines, state, caretRef }: GroupProps) {
  return (
    <div>
      {lines.map((block) => (
        <PassageBlockView
          key={block.firstWord}
          block={block}
          state={state}
          caretRef={caretRef}
          asLine
        />
      ))}
    </div>
  );
}, sameGroupLook);

function measuredLineHeight(element: HTMLElement): number | null {
  const value = getComputedStyle(element).lineHeight;
  if (!value.endsWith("px")) return null;
  const pixels = Number.parseFloat(value);
  return Number.isFinite(pixels) && pixels > 0 ? pixels : null;
}

/**
 * The passage with every character marked by what has been typed so far, five lines tall,
 * keeping the caret's line in the middle.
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
  const drawn = useRef<DrawnLook | null>(null);
  const [changedFrom, changedTo] = changedWords(drawn.current, { alignment, caret }, words.length);
  const state: MarkState = { alignment, caret, changedFrom, changedTo };
  useLayoutEffect(() => {
    drawn.current = { alignment, caret };
  });

  const [lineHeight, setLineHeight] = useState(defaultLineHeight);
  const boxRef = useRef<HTMLDivElement>(null);
  const textRef = useRef<HTMLDivElement>(null);
  const caretRef = useRef<HTMLSpanElement>(null);

  const textStyle: CSSProperties = hindi ? devlysStyle : englishStyle;

  // The measured wrapping holds for one text, font and width; `remeasure` counts changes of the
  // width and fonts that finished loading.
  const [remeasure, setRemeasure] = useState(0);
  const layoutKey = useMemo(
    () => ({ paragraphs, hindi, remeasure, textStyle }),
    [paragraphs, hindi, remeasure, textStyle],
  );
  const [wrap, setWrap] = useState<{ key: object; metrics: WrapMetrics } | null>(null);
  // The text, font and width for which drawing by line did not match the measured wrapping.
  const [mismatch, setMismatch] = useState<object | null>(null);
  const metrics = wrap?.key === layoutKey && mismatch !== layoutKey ? wrap.metrics : null;

  const layout = useMemo<PassageLayout>(() => {
    const blocks = paragraphs.map((paragraph) =>
      blocksOf(
        paragraph,
        metrics
          ? wrapWords(metrics, paragraph.firstWord, paragraph.wordCount)
          : chunkCounts(paragraph.wordCount),
      ),
    );
    return {
      byLine: metrics !== null,
      paragraphs: blocks,
      groups: metrics ? blocks.map(groupsOf) : [],
    };
  }, [paragraphs, metrics]);
  // The caret's border widens its word, which may push it onto the next line.
  const caretWord = caret?.drawn ? caret.word : -1;
  const caretParagraph = useMemo(
    () =>
      paragraphs.findIndex(
        (paragraph) =>
          caretWord >= paragraph.firstWord && caretWord < paragraph.firstWord + paragraph.wordCount,
      ),
    [paragraphs, caretWord],
  );
  const caretBlocks = useMemo(() => {
    if (!metrics || caretParagraph < 0) return null;
    const paragraph = paragraphs[caretParagraph];
    const counts = wrapWords(
      metrics,
      paragraph.firstWord,
      paragraph.wordCount,
      caretWord,
      caretBorderPx,
    );
    const plain = layout.paragraphs[caretParagraph];
    const same = sameLines(
      counts,
      plain.map((block) => block.wordCount),
    );
    return same ? null : blocksOf(paragraph, counts);
  }, [metrics, paragraphs, caretParagraph, caretWord, layout]);

  const caretGroups = useMemo(() => caretBlocks && groupsOf(caretBlocks), [caretBlocks]);

  // Measures the words once they are drawn for a new text, font or width.
  useLayoutEffect(() => {
    const text = textRef.current;
    if (!text || wrap?.key === layoutKey) return;
    const measured = measureWords(text, words.length);
    if (measured) setWrap({ key: layoutKey, metrics: measured });
  }, [wrap?.key, layoutKey, words.length]);

  // A drawn line taller than a line of text is a line the web view wrapped where the measured
  // wrapping did not: then the paragraphs go back to one block each.
  useLayoutEffect(() => {
    const text = textRef.current;
    if (!text || !layout.byLine) return;
    for (const line of text.querySelectorAll<HTMLElement>("[data-line]")) {
      if (line.getBoundingClientRect().height > lineHeight * 1.5) {
        setMismatch(layoutKey);
        return;
      }
    }
  }, [layout, caretBlocks, lineHeight, layoutKey]);

  // A new width, or a font that finished loading, changes the wrapping.
  const measuredWidth = useRef<number | null>(null);
  measuredWidth.current = wrap?.metrics.available ?? null;
  useEffect(() => {
    const text = textRef.current;
    if (!text) return;
    const again = () => setRemeasure((count) => count + 1);
    const observer =
      typeof ResizeObserver === "function"
        ? new ResizeObserver(() => {
            const width = text.getBoundingClientRect().width;
            const before = measuredWidth.current;
            // Not measured yet (the text was not laid out), or measured at another width.
            if (before === null || Math.abs(width - before) > wrapTolerance) again();
          })
        : null;
    observer?.observe(text);
    const fonts = typeof document.fonts === "object" ? document.fonts : null;
    fonts?.addEventListener("loadingdone", again);
    return () => {
      observer?.disconnect();
      fonts?.removeEventListener("loadingdone", again);
    };
  }, []);

  // Measured before the first frame, so the box never shows at the default height.
  useLayoutEffect(() => {
    const text = textRef.current;
    if (!text) return;
    const measured = measuredLineHeight(text);
    if (measured !== null) setLineHeight(measured);
  }, [rawContent, hindi, textStyle.fontSize, textStyle.fontFamily]);

  // The pulse follows the drawn caret; a redraw that moves it restarts the pulse at once.
  const pulse = useRef<ReturnType<typeof startCaretPulse> | null>(null);
  useEffect(() => {
    const started = startCaretPulse(() =>
      caretRef.current?.hasAttribute("data-caret") ? caretRef.current : null,
    );
    pulse.current = started;
    return () => {
      started.stop();
      pulse.current = null;
    };
  }, []);
  useLayoutEffect(() => pulse.current?.update());

  const hasCaret = caret !== null;
  useEffect(() => {
    const box = boxRef.current;
    const text = textRef.current;
    const target = caretRef.current;
    if (!hasCaret || !box || !text || !target || typeof box.scrollTo !== "function") return;
    // Measured against the content, so the result does not depend on the current scroll.
    const caretTop = target.getBoundingClientRect().top - text.getBoundingClientRect().top;
    const wanted = caretTop - box.clientHeight / 2 + lineHeight / 2;
    // Most keystrokes leave the caret on its line: then the box already stands where it should,
    // and starting a scroll would only repaint it for nothing.
    const reachable = Math.min(Math.max(wanted, 0), box.scrollHeight - box.clientHeight);
    if (Math.abs(box.scrollTop - reachable) < 1) return;
    box.scrollTo({ top: wanted, behavior: "smooth" });
  }, [typed, alignment.currentWordIndex, lineHeight, hasCaret]);

  // The box is laid out on its own (strict containment, its height is fixed): a change inside it
  // never makes the web view lay out and repaint the cards around it.
  return (
    <div
      ref={boxRef}
      data-testid="passage-box"
      className="overflow-auto scroll-smooth pr-2 [contain:strict]"
      style={{ height: `${visibleLines * lineHeight}px` }}
    >
      <div
        ref={textRef}
        className={
          hindi
            ? "text-left leading-relaxed tracking-wide"
            : "text-left font-mono leading-relaxed tracking-wide"
        }
        style={textStyle}
      >
        {paragraphs.map((paragraph, index) => {
          // A line without words still takes its height, like an empty line of text.
          if (paragraph.wordCount === 0)
            return (
              <div key={index}>
                <br />
              </div>
            );
          const blocks =
            index === caretParagraph && caretBlocks ? caretBlocks : layout.paragraphs[index];
          if (!layout.byLine) {
            return (
              <div key={index}>
                {blocks.map((block, chunk) => (
                  <PassageBlockView
                    key={chunk}
                    block={block}
                    state={state}
                    caretRef={caretRef}
                    asLine={false}
                  />
                ))}
              </div>
            );
          }
          const groups =
            index === caretParagraph && caretGroups ? caretGroups : layout.groups[index];
          return (
            <Fragment key={index}>
              {groups.map((lines, group) => (
                <LineGroupView key={group} lines={lines} state={state} caretRef={caretRef} />
              ))}
            </Fragment>
          );
        })}
      </div>
    </div>
  );
});
