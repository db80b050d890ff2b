// Word-by-word alignment of the typed text with the passage, for the exam screen's highlighting.
// Pure functions: every call works from its inputs alone.

export type PassageToken = { type: "newline" } | { type: "space" } | { type: "word"; text: string };

export type WordStatus = "pending" | "correct" | "incorrect" | "skipped";

export interface AlignmentResult {
  /** One entry per passage word. */
  statuses: WordStatus[];
  /** The typed word aligned with each passage word; null for pending and skipped words. */
  aligned: Array<string | null>;
  /** The passage word the next committed typed word is compared with first (M once all are passed). */
  currentWordIndex: number;
  /** The word still being typed, or null when the typed text ends at a word boundary. */
  currentLiveWord: string | null;
}

/** How many passage words after the current one a typed word may jump ahead to. */
export const lookAheadLimit = 20;

const lineFeed = 0x0a;

// Every whitespace character lies in the basic plane, so testing UTF-16 units gives the same answer
// as testing code points: a surrogate half is never whitespace and words keep their pairs whole.
// U+0085, U+180E and U+200B are deliberately not whitespace.
function isWhitespaceUnit(unit: number): boolean {
  if (unit <= 0x20) return unit === 0x20 || (unit >= 0x09 && unit <= 0x0d);
  if (unit < 0xa0) return false;
  return (
    unit === 0xa0 ||
    unit === 0x1680 ||
    (unit >= 0x2000 && unit <= 0x200a) ||
    unit === 0x2028 ||
    unit === 0x2029 ||
    unit === 0x202f ||
    unit === 0x205f ||
    unit === 0x3000 ||
    unit === 0xfeff
  );
}

export function tokenizePassage(passage: string): PassageToken[] {
  const tokens: PassageToken[] = [];
  let index = 0;
  while (index < passage.length) {
    const unit = passage.charCodeAt(index);
    if (unit === lineFeed) {
      tokens.push({ type: "newline" });
      index += 1;
    } else if (isWhitespaceUnit(unit)) {
      tokens.push({ type: "space" });
      index += 1;
    } else {
      const start = index;
      while (index < passage.length && !isWhitespaceUnit(passage.charCodeAt(index))) index += 1;
      tokens.push({ type: "word", text: passage.slice(start, index) });
    }
  }
  return tokens;
}

export function passageWords(tokens: readonly PassageToken[]): string[] {
  const words: string[] = [];
  for (const token of tokens) if (token.type === "word") words.push(token.text);
  return words;
}

/**
 * Aligns the whole typed text with the passage words. The typed words are read one after the
 * other from the text, and only until every passage word has been passed: words typed after
 * that change nothing (with no passage words, only the live word is looked for).
 */
export function alignTypedWords(words: readonly string[], typed: string): AlignmentResult {
  const count = words.length;
  const statuses: WordStatus[] = new Array<WordStatus>(count).fill("pending");
  const aligned: Array<string | null> = new Array<string | null>(count).fill(null);

  // The live word is the text after the last whitespace, unless the text ends at a boundary.
  let liveStart = typed.length;
  while (liveStart > 0 && !isWhitespaceUnit(typed.charCodeAt(liveStart - 1))) liveStart -= 1;
  const currentLiveWord = liveStart < typed.length ? typed.slice(liveStart) : null;

  // Every typed word before the live word is committed.
  let cursor = 0;
  let index = 0;
  while (cursor < count) {
    while (index < liveStart && isWhitespaceUnit(typed.charCodeAt(index))) index += 1;
    if (index >= liveStart) break;
    const start = index;
    while (index < liveStart && !isWhitespaceUnit(typed.charCodeAt(index))) index += 1;
    const word = typed.slice(start, index);

    if (words[cursor] === word) {
      statuses[cursor] = "correct";
      aligned[cursor] = word;
      cursor += 1;
      continue;
    }
    let match = -1;
    for (let ahead = 1; ahead <= lookAheadLimit && cursor + ahead < count; ahead += 1) {
      if (words[cursor + ahead] === word) {
        match = cursor + ahead;
        break;
      }
    }
    if (match >= 0) {
      for (let skipped = cursor; skipped < match; skipped += 1) statuses[skipped] = "skipped";
      statuses[match] = "correct";
      aligned[match] = word;
      cursor = match + 1;
    } else {
      statuses[cursor] = "incorrect";
      aligned[cursor] = word;
      cursor += 1;
    }
  }

  return { statuses, aligned, currentWordIndex: cursor, currentLiveWord };
}
