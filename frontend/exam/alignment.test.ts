// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  alignTypedWords,
  lookAheadLimit,
  passageWords,
  tokenizePassage,
  type AlignmentResult,
  type PassageToken,
  type WordStatus,
} from "./alignment";

const catWords = ["the", "cat", "sat", "on", "the", "mat"];

// Builds an expected result from compact notes: "c" correct, "i" incorrect, "s" skipped, "p" pending.
function expected(
  marks: string,
  aligned: Array<string | null>,
  currentWordIndex: number,
  currentLiveWord: string | null,
): AlignmentResult {
  const names: Record<string, WordStatus> = {
    c: "correct",
    i: "incorrect",
    s: "skipped",
    p: "pending",
  };
  return {
    statuses: [...marks].map((mark) => names[mark]),
    aligned,
    currentWordIndex,
    currentLiveWord,
  };
}

const none = null;

describe("alignTypedWords on the cat passage", () => {
  it.each<[string, AlignmentResult]>([
    ["", expected("pppppp", [none, none, none, none, none, none], 0, none)],
    ["th", expected("pppppp", [none, none, none, none, none, none], 0, "th")],
    ["the ", expected("cppppp", ["the", none, none, none, none, none], 1, none)],
    ["the cat sa", expected("ccpppp", ["the", "cat", none, none, none, none], 2, "sa")],
    ["the sat ", expected("cscppp", ["the", none, "sat", none, none, none], 3, none)],
    ["the cta ", expected("cipppp", ["the", "cta", none, none, none, none], 2, none)],
    ["the the ", expected("cssscp", ["the", none, none, none, "the", none], 5, none)],
    ["The ", expected("ippppp", ["The", none, none, none, none, none], 1, none)],
    ["the cat sat on the mat and so ", expected("cccccc", catWords, 6, none)],
    ["   ", expected("pppppp", [none, none, none, none, none, none], 0, none)],
  ])("typed %j", (typed, result) => {
    expect(alignTypedWords(catWords, typed)).toEqual(result);
  });
});

// A passage of distinct words w0 ... w(n-1).
function numberedWords(count: number): string[] {
  return Array.from({ length: count }, (_, index) => `w${index}`);
}

function statusCounts(result: AlignmentResult): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const status of result.statuses) counts[status] = (counts[status] ?? 0) + 1;
  return counts;
}

describe("whitespace", () => {
  const separators = [
    0x09, 0x0b, 0x0c, 0x0d, 0x20, 0xa0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
    0x2006, 0x2007, 0x2008, 0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff,
  ];
  const joiners = [0x85, 0x180e, 0x200b, 0x200c, 0x200d, 0x2060, 0x1f, 0x21];

  it.each(separators)("code point %i is a space token", (code) => {
    expect(tokenizePassage(String.fromCodePoint(code))).toEqual([{ type: "space" }]);
  });

  it("makes a line feed a newline token", () => {
    expect(tokenizePassage("\n")).toEqual([{ type: "newline" }]);
  });

  it.each(joiners)("code point %i is part of a word", (code) => {
    const character = String.fromCodePoint(code);
    expect(tokenizePassage(`a${character}b`)).toEqual([{ type: "word", text: `a${character}b` }]);
  });
});

describe("alignTypedWords edge cases", () => {
  // A typed word may match up to twenty words after the current one, wherever that is.
  it.each<[string, Record<string, number>, number]>([
    ["w20 ", { skipped: 20, correct: 1, pending: 9 }, 21],
    ["w21 ", { incorrect: 1, pending: 29 }, 1],
    ["w0 w21 ", { correct: 2, skipped: 20, pending: 8 }, 22],
    ["w0 w22 ", { correct: 1, incorrect: 1, pending: 28 }, 2],
  ])("looks twenty words ahead and no further: typed %j", (typed, counts, next) => {
    const result = alignTypedWords(numberedWords(30), typed);
    expect(statusCounts(result)).toEqual(counts);
    expect(result.currentWordIndex).toBe(next);
  });

  it("stops the look-ahead at the last passage word", () => {
    const result = alignTypedWords(["a", "b", "c"], "c x y ");
    expect(result.statuses).toEqual(["skipped", "skipped", "correct"]);
    expect(result.aligned).toEqual([null, null, "c"]);
    expect(result.currentWordIndex).toBe(3);
  });

  it("takes the nearest of two occurrences ahead", () => {
    const result = alignTypedWords(["a", "b", "x", "c", "x"], "a x ");
    expect(result.statuses).toEqual(["correct", "skipped", "correct", "pending", "pending"]);
    expect(result.currentWordIndex).toBe(3);
  });

  it.each<[string, string, string[]]>([
    ["no-break space separates", "the\u00a0cat", ["the", "cat"]],
    ["zero-width space joins", "the\u200bcat", ["the\u200bcat"]],
    ["next line joins", "the\u0085cat", ["the\u0085cat"]],
    ["mongolian vowel separator joins", "the\u180ecat", ["the\u180ecat"]],
    ["byte order mark separates", "the\ufeffcat", ["the", "cat"]],
    ["ideographic space separates", "the\u3000cat", ["the", "cat"]],
  ])("passage: %s", (_name, passage, words) => {
    expect(passageWords(tokenizePassage(passage))).toEqual(words);
  });

  it.each<[string, string, number]>([
    ["no-break space ends a typed word", "the\u00a0", 1],
    ["zero-width space does not end a typed word", "the\u200b", 0],
  ])("typed: %s", (_name, typed, currentWordIndex) => {
    expect(alignTypedWords(catWords, typed).currentWordIndex).toBe(currentWordIndex);
  });

  it("gives CR LF line ends a space before each newline and the same words as LF", () => {
    const crlf = tokenizePassage("one two\r\nthree\r\n");
    expect(crlf).toEqual<PassageToken[]>([
      { type: "word", text: "one" },
      { type: "space" },
      { type: "word", text: "two" },
      { type: "space" },
      { type: "newline" },
      { type: "word", text: "three" },
      { type: "space" },
      { type: "newline" },
    ]);
    expect(passageWords(crlf)).toEqual(passageWords(tokenizePassage("one two\nthree\n")));
  });

  it("keeps leading, trailing and repeated whitespace as tokens", () => {
    expect(tokenizePassage(" \ta  \n")).toEqual<PassageToken[]>([
      { type: "space" },
      { type: "space" },
      { type: "word", text: "a" },
      { type: "space" },
      { type: "space" },
      { type: "newline" },
    ]);
    expect(tokenizePassage("")).toEqual([]);
  });

  it("keeps characters outside the basic plane whole inside words", () => {
    expect(passageWords(tokenizePassage("a\u{1F600}b c"))).toEqual(["a\u{1F600}b", "c"]);
    expect(alignTypedWords(["a\u{1F600}b"], "a\u{1F600}b ").statuses).toEqual(["correct"]);
  });

  it("reports the live word of a passage without words", () => {
    expect(alignTypedWords(passageWords(tokenizePassage(" \n ")), "ab cd")).toEqual({
      statuses: [],
      aligned: [],
      currentWordIndex: 0,
      currentLiveWord: "cd",
    });
  });

  it("ignores typed words after the end", () => {
    const result = alignTypedWords(["a", "b"], "a b c d e");
    expect(result.statuses).toEqual(["correct", "correct"]);
    expect(result.currentWordIndex).toBe(2);
    expect(result.currentLiveWord).toBe("e");
  });

  it("splits typed words at any run of whitespace", () => {
    const spaced = alignTypedWords(catWords, "\t the \n\n cat\r\n  sat ");
    expect(spaced).toEqual(alignTypedWords(catWords, "the cat sat "));
  });

  it("keeps a complete word live until whitespace follows it", () => {
    const result = alignTypedWords(catWords, "the cat");
    expect(result.statuses.slice(0, 2)).toEqual(["correct", "pending"]);
    expect(result.currentLiveWord).toBe("cat");
  });

  it("counts punctuation and letter case as part of a word", () => {
    expect(alignTypedWords(["cat.", "dog"], "cat ").statuses).toEqual(["incorrect", "pending"]);
    expect(alignTypedWords(["Cat", "cat"], "cat ").statuses).toEqual(["skipped", "correct"]);
  });
});

describe("alignTypedWords against the algorithm step by step", () => {
  // The algorithm as written out: every typed word split off first, then each committed one
  // taken in turn. The aligner reads the words in place and stops at the passage's end; both
  // must agree on every text.
  function stepByStep(words: readonly string[], typed: string): AlignmentResult {
    const typedWords = typed.split(whitespaceRun).filter((word) => word !== "");
    const atBoundary = typed === "" || whitespaceRun.test(typed.slice(-1));
    const live = atBoundary ? null : (typedWords.pop() ?? null);
    const statuses: WordStatus[] = words.map(() => "pending");
    const aligned: Array<string | null> = words.map(() => null);
    let cursor = 0;
    for (const word of typedWords) {
      if (cursor >= words.length) continue;
      let match = -1;
      for (let ahead = 0; ahead <= lookAheadLimit && cursor + ahead < words.length; ahead += 1) {
        if (words[cursor + ahead] === word) {
          match = cursor + ahead;
          break;
        }
      }
      if (match < 0) {
        statuses[cursor] = "incorrect";
        aligned[cursor] = word;
        cursor += 1;
        continue;
      }
      for (let skipped = cursor; skipped < match; skipped += 1) statuses[skipped] = "skipped";
      statuses[match] = "correct";
      aligned[match] = word;
      cursor = match + 1;
    }
    return { statuses, aligned, currentWordIndex: cursor, currentLiveWord: live };
  }
  const whitespaceRun =
    /[\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]+/u;

  it("gives the same result for random passages and typed texts", () => {
    let seed = 7;
    const random = (below: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % below;
    };
    const vocabulary = ["the", "cat", "sat", "on", "a", "mat", "The", "cat.", "\u{1F600}x", "मत"];
    const blanks = [" ", "  ", "\t", "\n", "\u00a0", "\r\n", "\u3000"];
    for (let round = 0; round < 300; round += 1) {
      const words = Array.from({ length: random(60) }, () => vocabulary[random(10)]);
      let typed = "";
      for (let word = 0, typedWords = random(80); word < typedWords; word += 1) {
        // Mostly the passage's own words in order (right, skipped, or typed past its end).
        const next = words[word + random(3)];
        typed += next !== undefined && random(3) > 0 ? next : vocabulary[random(10)].slice(0, 3);
        if (random(8) > 0 || word + 1 < typedWords) typed += blanks[random(blanks.length)];
      }
      if (random(3) === 0) typed = blanks[random(blanks.length)] + typed;
      expect(alignTypedWords(words, typed)).toEqual(stepByStep(words, typed));
    }
  });
});
