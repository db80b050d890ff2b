import type { PassageToken } from "./alignment";

/** The text between two line feeds, with its words numbered across the whole passage. */
export interface PassageParagraph {
  tokens: readonly PassageToken[];
  firstWord: number;
  wordCount: number;
  /** The index in `tokens` of each of the paragraph's words. */
  wordTokens: readonly number[];
}

/** A run of a paragraph's tokens holding `wordCount` words from passage word `firstWord`. */
export interface PassageBlock {
  tokens: readonly PassageToken[];
  firstWord: number;
  wordCount: number;
}

export function splitIntoParagraphs(tokens: readonly PassageToken[]): PassageParagraph[] {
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
export function blocksOf(paragraph: PassageParagraph, counts: readonly number[]): PassageBlock[] {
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

// A paragraph in natural flow is drawn in chunks of this many words, so that a keystroke
// compares a few dozen chunks instead of reconciling every word of a long paragraph.
const wordsPerChunk = 64;

/** The paragraph's words in chunks for drawing in natural flow. */
export function chunksOf(paragraph: PassageParagraph): PassageBlock[] {
  const counts: number[] = [];
  for (let left = paragraph.wordCount; left > 0; left -= wordsPerChunk) {
    counts.push(Math.min(left, wordsPerChunk));
  }
  return blocksOf(paragraph, counts.length > 0 ? counts : [0]);
}
