import { memo, type Ref } from "react";
import { caretClasses, markClasses, wordClasses, wordMarks, type WordMode } from "./passageMarks";

export interface PassageWordProps {
  text: string;
  mode: WordMode;
  /** The live word when current, else the aligned typed word (null when none). */
  typed: string | null;
  /** Index of the caret character in this word, -1 when the caret is elsewhere. */
  caret: number;
  /** Whether the caret is drawn; once the passage is finished it is only a scroll target. */
  caretDrawn: boolean;
  caretRef?: Ref<HTMLSpanElement>;
}

/**
 * One passage word as an unbreakable run of marked characters. Memoised on its props, which
 * fully determine its marks, so a keystroke redraws only the words whose marks changed.
 */
export const PassageWord = memo(function PassageWord({
  text,
  mode,
  typed,
  caret,
  caretDrawn,
  caretRef,
}: PassageWordProps) {
  const chars = Array.from(text);
  const marks = wordMarks(chars, mode, typed);
  return (
    // An inline block: a caret moving inside the word leaves its width, and so the line, unchanged.
    <span data-word="" className={mode === "skipped" ? wordClasses.skipped : wordClasses.other}>
      {chars.map((char, index) => {
        const isCaret = index === caret;
        const drawCaret = isCaret && caretDrawn;
        return (
          <span
            key={index}
            ref={isCaret ? caretRef : undefined}
            data-mark={marks[index]}
            data-caret={drawCaret ? "" : undefined}
            className={
              drawCaret ? `${markClasses[marks[index]]} ${caretClasses}` : markClasses[marks[index]]
            }
          >
            {char}
          </span>
        );
      })}
    </span>
  );
});
