import { memo, type ReactNode, type RefObject } from "react";
import type { PassageBlock } from "./passageParagraphs";
import { caretOf, modeOf, typedOf, unchanged, type MarkState } from "./passageChanges";
import { PassageWord } from "./PassageWord";

interface BlockProps {
  block: PassageBlock;
  /** The paragraph the block belongs to. */
  paragraph: number;
  state: MarkState;
  caretRef: RefObject<HTMLSpanElement | null>;
}

/** A block's tokens: every whitespace character as one ordinary blank, every word marked. */
function drawTokens({ block, state, caretRef }: BlockProps): ReactNode[] {
  const parts: ReactNode[] = [];
  let word = block.firstWord;
  block.tokens.forEach((token, index) => {
    if (token.type === "space") {
      // Runs of blanks collapse to one gap, and a no-break space still lets the line wrap.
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
  return parts;
}

// Memo compares the props of two redraws in a row, so `changedFrom` and `changedTo` tell
// whether any of the block's words changed its look.
function sameBlockLook(previous: BlockProps, next: BlockProps): boolean {
  return (
    previous.block === next.block &&
    previous.paragraph === next.paragraph &&
    previous.caretRef === next.caretRef &&
    unchanged(next.state, next.block.firstWord, next.block.wordCount)
  );
}

/** One drawn line of a paragraph, a block of its own. */
export const PassageLine = memo(function PassageLine(props: BlockProps) {
  return (
    <div data-line="" data-paragraph={props.paragraph} data-first-word={props.block.firstWord}>
      {drawTokens(props)}
    </div>
  );
}, sameBlockLook);

const FlowChunk = memo(function FlowChunk(props: BlockProps) {
  return <>{drawTokens(props)}</>;
}, sameBlockLook);

interface FlowProps {
  blocks: readonly PassageBlock[];
  paragraph: number;
  state: MarkState;
  caretRef: RefObject<HTMLSpanElement | null>;
}

function sameFlowLook(previous: FlowProps, next: FlowProps): boolean {
  const first = next.blocks[0];
  const last = next.blocks[next.blocks.length - 1];
  return (
    previous.blocks === next.blocks &&
    previous.paragraph === next.paragraph &&
    previous.caretRef === next.caretRef &&
    unchanged(next.state, first.firstWord, last.firstWord + last.wordCount - first.firstWord)
  );
}

/** A paragraph in natural flow: one block, its words in chunks that redraw on their own. */
export const FlowParagraph = memo(function FlowParagraph({
  blocks,
  paragraph,
  state,
  caretRef,
}: FlowProps) {
  return (
    <div data-flow="" data-paragraph={paragraph} data-first-word={blocks[0].firstWord}>
      {blocks.map((block) => (
        <FlowChunk
          key={block.firstWord}
          block={block}
          paragraph={paragraph}
          state={state}
          caretRef={caretRef}
        />
      ))}
    </div>
  );
}, sameFlowLook);

/** A line without words: it still takes its height, like an empty line of text. */
export function EmptyLine() {
  return (
    <div>
      <br />
    </div>
  );
}
