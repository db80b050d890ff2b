import type { AlignmentResult } from "./alignment";
import type { CaretPosition, WordMode } from "./passageMarks";

/** Everything a word's look depends on, for one redraw. */
export interface DrawnLook {
  alignment: AlignmentResult;
  caret: CaretPosition | null;
}

/**
 * What a redraw draws: the look of every word, and the words from `changedFrom` up to
 * `changedTo` (not included) that may look different than at the redraw before. Words outside
 * that range that were drawn before look the same; a keystroke changes one word or two.
 */
export interface MarkState extends DrawnLook {
  changedFrom: number;
  changedTo: number;
}

/**
 * The range of words, among those from `from` to `to` (the ones that are drawn), whose look
 * differs between two redraws, as [first, last + 1); an empty range when none does.
 */
export function changedWords(
  before: DrawnLook | null,
  now: DrawnLook,
  from: number,
  to: number,
): [number, number] {
  if (before === null) return [from, to];
  let first = to;
  let last = from;
  const touch = (word: number) => {
    if (word < from || word >= to) return;
    first = Math.min(first, word);
    last = Math.max(last, word + 1);
  };
  const [was, is] = [before.alignment, now.alignment];
  if (was !== is) {
    for (let word = from; word < to; word += 1) {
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
  return first < last ? [first, last] : [0, 0];
}

/** Whether none of the words from `first` (`count` of them) changed its look. */
export function unchanged(state: MarkState, first: number, count: number): boolean {
  return state.changedTo <= first || state.changedFrom >= first + count;
}

export function modeOf({ alignment }: DrawnLook, word: number): WordMode {
  return word === alignment.currentWordIndex ? "current" : alignment.statuses[word];
}

export function typedOf({ alignment }: DrawnLook, word: number): string | null {
  return word === alignment.currentWordIndex ? alignment.currentLiveWord : alignment.aligned[word];
}

export function caretOf({ caret }: DrawnLook, word: number): number {
  return caret !== null && caret.word === word ? caret.char : -1;
}
