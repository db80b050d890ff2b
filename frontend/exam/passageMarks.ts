import type { AlignmentResult, WordStatus } from "./alignment";

/** How one passage character is drawn. */
export type CharMark = "right" | "wrong" | "struck" | "untyped" | "current";

/** A word is either the one being typed now or shown by its alignment status. */
export type WordMode = WordStatus | "current";

// Every character carries an underline, and every word a line through it, drawn in a
// transparent colour where the mark shows none: a keystroke then changes only colours, which the
// web view repaints in place, instead of decorations, which make it lay out and repaint the whole
// line the character stands in.
export const markClasses: Record<CharMark, string> = {
  right: "text-green-600 underline decoration-transparent",
  wrong: "bg-red-50 text-red-600 underline decoration-transparent",
  struck: "text-amber-600 underline decoration-transparent",
  untyped: "text-slate-400 underline decoration-transparent",
  current: "bg-blue-50 text-slate-700 underline",
};

/** A skipped word is struck through as a whole; the line takes the struck characters' colour. */
export const wordClasses = {
  skipped: "inline-block whitespace-nowrap line-through decoration-amber-600",
  other: "inline-block whitespace-nowrap line-through decoration-transparent",
} as const;

/** The caret's border; its pulse is drawn by `startCaretPulse`. */
export const caretClasses = "border-l-2 border-solid border-blue-500";

/**
 * Marks of one passage word's characters (code points). `typed` is the live word for the
 * current word and the aligned typed word otherwise; characters are compared by position only.
 */
export function wordMarks(
  passageChars: readonly string[],
  mode: WordMode,
  typed: string | null,
): CharMark[] {
  if (mode === "skipped") return passageChars.map(() => "struck");
  if (mode === "pending") return passageChars.map(() => "untyped");
  const typedChars = typed === null ? [] : Array.from(typed);
  const tail: CharMark = mode === "current" ? "current" : "untyped";
  return passageChars.map((char, index) => {
    if (index >= typedChars.length) return tail;
    return typedChars[index] === char ? "right" : "wrong";
  });
}

/** Where the caret stands: a passage word and a character within it. */
export interface CaretPosition {
  word: number;
  char: number;
  /** False once every word is passed: the position is then only the scroll target. */
  drawn: boolean;
}

export function caretPosition(
  words: readonly string[],
  alignment: AlignmentResult,
): CaretPosition | null {
  if (words.length === 0) return null;
  const { currentWordIndex, currentLiveWord } = alignment;
  if (currentWordIndex >= words.length) {
    const last = words.length - 1;
    return { word: last, char: codePointCount(words[last]) - 1, drawn: false };
  }
  const length = codePointCount(words[currentWordIndex]);
  const live = currentLiveWord === null ? 0 : codePointCount(currentLiveWord);
  return { word: currentWordIndex, char: Math.min(live, length - 1), drawn: true };
}

/** Number of code points: a surrogate pair counts once. */
export function codePointCount(text: string): number {
  let count = 0;
  for (let index = 0; index < text.length; index += 1) {
    const unit = text.charCodeAt(index);
    const next = text.charCodeAt(index + 1);
    if (unit >= 0xd800 && unit <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) index += 1;
    count += 1;
  }
  return count;
}
