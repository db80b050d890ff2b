import {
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

// Each line of the passage (the text between two line feeds) is a block of its own, so a change
// inside it lays out and repaints only that block. Its words are grouped into chunks so that a
// keystroke compares a few dozen chunks instead of reconciling every word of a long passage;
// inside a changed chunk only the changed words redraw.
const wordsPerBlock = 64;

interface PassageBlock {
  tokens: readonly PassageToken[];
  firstWord: number;
  wordCount: number;
}

interface PassageLine {
  blocks: PassageBlock[];
  wordCount: number;
}

function splitIntoLines(tokens: readonly PassageToken[]): PassageLine[] {
  const lines: PassageLine[] = [];
  let line: PassageLine = { blocks: [], wordCount: 0 };
  let blockTokens: PassageToken[] = [];
  let firstWord = 0;
  let blockWords = 0;
  const closeBlock = () => {
    if (blockTokens.length > 0)
      line.blocks.push({ tokens: blockTokens, firstWord, wordCount: blockWords });
    firstWord += blockWords;
    blockTokens = [];
    blockWords = 0;
  };
  for (const token of tokens) {
    if (token.type === "newline") {
      closeBlock();
      lines.push(line);
      line = { blocks: [], wordCount: 0 };
      continue;
    }
    blockTokens.push(token);
    if (token.type === "word") {
      blockWords += 1;
      line.wordCount += 1;
      if (blockWords === wordsPerBlock) closeBlock();
    }
  }
  closeBlock();
  // Text after the last line feed shows only when it holds a word; blanks there are invisible.
  if (line.wordCount > 0) lines.push(line);
  return lines;
}

/** Everything a word's look depends on, for one redraw. */
interface MarkState {
  alignment: AlignmentResult;
  caret: CaretPosition | null;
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
}

function sameBlockLook(previous: BlockProps, next: BlockProps): boolean {
  if (previous.block !== next.block || previous.caretRef !== next.caretRef) return false;
  const { firstWord, wordCount } = next.block;
  for (let word = firstWord; word < firstWord + wordCount; word += 1) {
    const caret = caretOf(next.state, word);
    if (
      modeOf(previous.state, word) !== modeOf(next.state, word) ||
      typedOf(previous.state, word) !== typedOf(next.state, word) ||
      caretOf(previous.state, word) !== caret ||
      (caret >= 0 && previous.state.caret?.drawn !== next.state.caret?.drawn)
    ) {
      return false;
    }
  }
  return true;
}

const PassageBlockView = memo(function PassageBlockView({ block, state, caretRef }: BlockProps) {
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
  return <>{parts}</>;
}, sameBlockLook);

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
  const lines = useMemo(() => splitIntoLines(tokens), [tokens]);
  const alignment = useMemo(() => alignTypedWords(words, typed), [words, typed]);
  const caret = caretPosition(words, alignment);
  const state: MarkState = { alignment, caret };

  const [lineHeight, setLineHeight] = useState(defaultLineHeight);
  const boxRef = useRef<HTMLDivElement>(null);
  const textRef = useRef<HTMLDivElement>(null);
  const caretRef = useRef<HTMLSpanElement>(null);

  const textStyle: CSSProperties = hindi ? devlysStyle : englishStyle;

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

  return (
    <div
      ref={boxRef}
      data-testid="passage-box"
      className="overflow-auto scroll-smooth pr-2"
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
        {lines.map((line, lineIndex) => (
          <div key={lineIndex}>
            {line.blocks.map((block, index) => (
              <PassageBlockView key={index} block={block} state={state} caretRef={caretRef} />
            ))}
            {/* A line without words still takes its height, like an empty line of text. */}
            {line.wordCount === 0 && <br />}
          </div>
        ))}
      </div>
    </div>
  );
});
