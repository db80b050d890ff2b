// @vitest-environment node
import { describe, expect, it } from "vitest";
import { wrapText } from "./wrap";

// Ten pixels a code point, except that "b c" kerns 10 px narrower: only a measure of the whole
// string sees that.
const measure = (text: string) => [...text].length * 10 - (text.includes("b c") ? 10 : 0);

describe("wrapText", () => {
  it.each([
    ["empty text: one empty line", "", 100, [""]],
    ["two line feeds: an empty line between", "ab\n\ncd", 100, ["ab", "", "cd"]],
    ["CR LF is one break", "ab\r\ncd", 100, ["ab", "cd"]],
    ["CR LF twice", "ab\r\n\r\ncd", 100, ["ab", "", "cd"]],
    ["a lone CR stays in the line", "ab\rcd", 100, ["ab\rcd"]],
    ["a lone CR is a blank at a break", "abcd\refgh", 50, ["abcd", "efgh"]],
    ["leading blanks stay as indentation", "  ab cd", 50, ["  ab", "cd"]],
    ["trailing blanks go", "ab \t ", 100, ["ab"]],
    ["a blank-only line is empty", "ab\n   \ncd", 100, ["ab", "", "cd"]],
    ["a blank run at the break disappears", "abcd      ef", 60, ["abcd", "ef"]],
    ["other blanks separate words", "ab\u00a0cd\u3000ef", 50, ["ab\u00a0cd", "ef"]],
    ["measured whole, not as a sum of runs", "ab cd", 40, ["ab cd"]],
    ["a long run starting a line breaks by code points", "abcdefghij", 40, ["abcd", "efgh", "ij"]],
    ["a long run after text starts the next line", "ab cdefghij", 40, ["ab", "cdef", "ghij"]],
    ["a code point wider than the line stands alone", "abc", 5, ["a", "b", "c"]],
    ["code points, not UTF-16 units", "😀😀😀", 20, ["😀😀", "😀"]],
    ["greedy filling", "aa bb cc dd", 50, ["aa bb", "cc dd"]],
  ])("%s", (_name, text, width, lines) => {
    expect(wrapText(text, width, measure)).toEqual(lines);
  });
});
