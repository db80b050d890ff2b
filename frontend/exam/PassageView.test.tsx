import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { PassageView } from "./PassageView";
import { wordMarks } from "./passageMarks";

// Counts how often a word works out its marks, that is how often a word is redrawn.
vi.mock("./passageMarks", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./passageMarks")>();
  return { ...actual, wordMarks: vi.fn(actual.wordMarks) };
});

const englishStyle = { fontSize: "24px" };
const devlysStyle = { fontFamily: "'Devlys 010', 'Kruti Dev 010', sans-serif", fontSize: "36px" };

function passageView(rawContent: string, typed: string, hindi = false) {
  return (
    <PassageView
      rawContent={rawContent}
      typed={typed}
      hindi={hindi}
      devlysStyle={devlysStyle}
      englishStyle={englishStyle}
    />
  );
}

function show(rawContent: string, typed: string, hindi = false) {
  return render(passageView(rawContent, typed, hindi));
}

const letters = { right: "R", wrong: "W", struck: "S", untyped: "U", current: "C" } as const;

// Each word as its marks, one letter per character, with "|" before the caret character.
function markedWords(container: HTMLElement): string[] {
  return [...container.querySelectorAll("[data-word]")].map((word) =>
    [...word.children]
      .map((char) => {
        const mark = letters[char.getAttribute("data-mark") as keyof typeof letters];
        return (char.hasAttribute("data-caret") ? "|" : "") + mark;
      })
      .join(""),
  );
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.mocked(wordMarks).mockClear();
});

describe("character marks", () => {
  const passage = "the cat sat on";

  it.each([
    ["nothing typed", "", ["|CCC", "UUU", "UUU", "UU"]],
    ["right after a typed blank", "the ", ["RRR", "|CCC", "UUU", "UU"]],
    ["live word shorter than the word", "the c", ["RRR", "R|CC", "UUU", "UU"]],
    ["live word as long as the word", "the cat", ["RRR", "RR|R", "UUU", "UU"]],
    ["live word as long, last letter wrong", "the cax", ["RRR", "RR|W", "UUU", "UU"]],
    ["live word longer than the word", "the catsss", ["RRR", "RR|R", "UUU", "UU"]],
    ["letters compared by position", "teh ", ["RWW", "|CCC", "UUU", "UU"]],
    ["incorrect word typed shorter", "the cx ", ["RRR", "RWU", "|CCC", "UU"]],
    ["incorrect word typed longer", "the cxtle ", ["RRR", "RWR", "|CCC", "UU"]],
    ["skipped word", "the sat ", ["RRR", "SSS", "RRR", "|CC"]],
    ["every word passed", "the cat sat on ", ["RRR", "RRR", "RRR", "RR"]],
    ["words typed past the end", "the cat sat on and more", ["RRR", "RRR", "RRR", "RR"]],
  ])("%s", (_name, typed, expected) => {
    const { container } = show(passage, typed);
    expect(markedWords(container)).toEqual(expected);
  });

  it("draws no caret once every word is passed", () => {
    const { container } = show(passage, "the cat sat on ");
    expect(container.querySelector("[data-caret]")).toBeNull();
  });

  it("compares characters as code points, not UTF-16 units", () => {
    const { container } = show("a\u{1F600}b x", "a\u{1F600}");
    expect(markedWords(container)).toEqual(["RR|C", "U"]);
    expect(container.querySelector("[data-caret]")?.textContent).toBe("b");
  });

  // How each mark and the caret look (colours, backgrounds, decorations, the caret's border) is
  // checked on the computed style in the real window: tests/e2e/exam.test.mjs.
});

describe("caret pulse", () => {
  it("fades the caret character to half and back every two seconds, restarting when it moves", () => {
    vi.useFakeTimers();
    try {
      const view = show("alpha beta", "al");
      const caretChar = () => view.container.querySelector<HTMLElement>("[data-caret]")!;
      const first = caretChar();
      // The strength at which the character's text, background and border are drawn.
      const strength = (element: HTMLElement) =>
        [element.style.color, element.style.backgroundColor, element.style.borderLeftColor].map(
          (colour) => (colour === "" ? "full" : (/(\d+(\.\d+)?)%/.exec(colour)?.[1] ?? "50")),
        );
      act(() => vi.advanceTimersByTime(1000));
      expect(strength(first)).toEqual(["50", "50", "50"]);
      act(() => vi.advanceTimersByTime(1000));
      expect(strength(first)).toEqual(["full", "full", "full"]);

      act(() => vi.advanceTimersByTime(1000));
      view.rerender(
        <PassageView
          rawContent="alpha beta"
          typed="alp"
          hindi={false}
          devlysStyle={devlysStyle}
          englishStyle={englishStyle}
        />,
      );
      // The old caret character gets its own look back at once; the new one starts at full.
      expect(strength(first)).toEqual(["full", "full", "full"]);
      expect(caretChar()).not.toBe(first);
      expect(strength(caretChar())).toEqual(["full", "full", "full"]);
      act(() => vi.advanceTimersByTime(500));
      expect(strength(caretChar())).toEqual(["75", "75", "75"]);
      // Only the caret character is ever touched.
      expect(view.container.querySelectorAll('[style*="color-mix"]')).toHaveLength(1);
      view.unmount();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("drawing the tokens", () => {
  it("shows a whitespace-only passage as blanks and line breaks, without a caret", () => {
    const { container } = show("  \n\n \t ", "abc ");
    expect(container.querySelectorAll("[data-word]")).toHaveLength(0);
    const lineBreaks = [...container.querySelectorAll("br")].filter(
      (lineBreak) => !lineBreak.closest("[data-row-probe]"),
    );
    expect(lineBreaks).toHaveLength(2);
    expect(container.querySelector("[data-caret]")).toBeNull();
  });

  it("draws carriage return and line feed line ends like line feeds alone", () => {
    const crlf = show("one two\r\nthree\r\n\r\nfour", "one t").container.innerHTML;
    const lf = show("one two\nthree\n\nfour", "one t").container.innerHTML;
    // The carriage return is a blank at the end of a line, which text flow never shows.
    expect(crlf.replaceAll(" </div>", "</div>").replaceAll(" <br>", "<br>")).toBe(lf);
  });

  it("shows several blanks, a tab or a no-break space as one ordinary gap", () => {
    const { container } = show("a  b\tc\u00a0d", "");
    const text = container.querySelector("[data-testid=passage-box] > div")!;
    // The tab and the no-break space become ordinary blanks; text flow shows the two blanks as
    // one gap and wraps only between words (computed in the real window: tests/e2e/exam.test.mjs).
    expect(text.textContent).toBe("a  b c d");
    expect(container.querySelectorAll("[data-word]")).toHaveLength(4);
  });

  it("uses the monospace list for English and the DevLys style for Hindi", () => {
    const english = show("abc", "").container.querySelector<HTMLElement>(
      "[data-testid=passage-box] > div",
    )!;
    // The monospace list itself is checked computed in the real window (tests/e2e/exam.test.mjs).
    expect(english.style.fontFamily).toBe("");
    expect(english.style.fontSize).toBe("24px");
    const hindi = show("Vkbi", "", true).container.querySelector<HTMLElement>(
      "[data-testid=passage-box] > div",
    )!;
    expect(hindi.style.fontFamily.replaceAll('"', "'")).toBe(devlysStyle.fontFamily);
    expect(hindi.style.fontSize).toBe("36px");
  });
});

describe("redrawing after a keystroke", () => {
  it("redraws and touches only the words whose marks changed", async () => {
    const passage = Array.from({ length: 200 }, (_, index) => `word${index}`).join(" ");
    const typedWords = Array.from({ length: 100 }, (_, index) =>
      index % 7 === 3 ? "wrong" : `word${index}`,
    );
    let typed = typedWords.join(" ") + " wo";
    const view = show(passage, typed);
    const wordElements = [...view.container.querySelectorAll("[data-word]")];

    for (const key of ["r", "d", "1", "0", "0", " ", "w"]) {
      const changed = new Set<Element>();
      const observer = new MutationObserver((records) => {
        for (const record of records) {
          const node =
            record.target instanceof Element ? record.target : record.target.parentElement;
          const word = node?.closest("[data-word]");
          if (word) changed.add(word);
          else changed.add(node!);
        }
      });
      observer.observe(view.container, {
        subtree: true,
        childList: true,
        attributes: true,
        characterData: true,
      });
      typed += key;
      vi.mocked(wordMarks).mockClear();
      view.rerender(passageView(passage, typed));
      await Promise.resolve();
      observer.disconnect();
      expect(vi.mocked(wordMarks).mock.calls.length).toBeLessThanOrEqual(2);
      expect(changed.size).toBeLessThanOrEqual(2);
      for (const element of changed) expect(wordElements).toContain(element);
    }
  });
});

describe("redrawing after an edit", () => {
  it("looks the same as a fresh drawing after every change, far-reaching ones included", () => {
    const passage = "the cat sat on the mat and the dog sat on the log";
    const draw = (typed: string) => passageView(passage, typed);
    const view = render(draw(""));
    // Typing on, a skipped word, going back into an earlier word, deleting all, and a jump.
    for (const typed of [
      "the cat sat",
      "the cat sat on mat ",
      "the cxt sat on mat ",
      "th",
      "",
      "the cat sat on the mat and the dog sat on the lo",
    ]) {
      view.rerender(draw(typed));
      const fresh = render(draw(typed));
      expect(markedWords(view.container)).toEqual(markedWords(fresh.container));
      fresh.unmount();
    }
    view.unmount();
  });
});

describe("box height and scrolling", () => {
  // The line height the page computes for the passage's text (jsdom computes none).
  function lineHeightOf(pixels: string) {
    const real = window.getComputedStyle;
    vi.spyOn(window, "getComputedStyle").mockImplementation((element, pseudo) => {
      const style = real(element, pseudo);
      if (element.parentElement?.dataset.testid === "passage-box") {
        return { ...style, lineHeight: pixels } as CSSStyleDeclaration;
      }
      return style;
    });
  }

  it("is five measured lines tall", () => {
    lineHeightOf("39px");
    const { getByTestId } = show("one two three", "");
    expect(getByTestId("passage-box").style.height).toBe("195px");
  });

  it("keeps the default line height when the measurement is not a positive length", () => {
    lineHeightOf("normal");
    const { getByTestId } = show("one two three", "");
    expect(getByTestId("passage-box").style.height).toBe("250px");
  });

  function trackScrolling() {
    const calls: ScrollToOptions[] = [];
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(10_000);
    Object.defineProperty(HTMLElement.prototype, "scrollTo", {
      configurable: true,
      value(options: ScrollToOptions) {
        calls.push(options);
      },
    });
    return calls;
  }

  afterEach(() => {
    delete (HTMLElement.prototype as { scrollTo?: unknown }).scrollTo;
  });

  it("centres the caret's line, measured from the top of the content", () => {
    lineHeightOf("39px");
    const calls = trackScrolling();
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
      this: HTMLElement,
    ) {
      // The content has scrolled 100 px up; the caret stands on its sixth line.
      const top = this.hasAttribute("data-caret") ? 5 * 39 - 100 : -100;
      return { top } as DOMRect;
    });
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(195);
    show("one two three", "one ");
    expect(calls.at(-1)).toEqual({ top: 5 * 39 - 195 / 2 + 39 / 2, behavior: "smooth" });
  });

  it("never scrolls a passage without words", () => {
    const calls = trackScrolling();
    const view = show(" \n \n", "");
    view.rerender(
      <PassageView
        rawContent={" \n \n"}
        typed="abc"
        hindi={false}
        devlysStyle={devlysStyle}
        englishStyle={englishStyle}
      />,
    );
    expect(calls).toEqual([]);
  });

  it("keeps the last character as the scroll target once every word is passed", () => {
    const calls = trackScrolling();
    const tops = new Map<string, number>();
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
      this: HTMLElement,
    ) {
      return { top: tops.get(this.textContent ?? "") ?? 0 } as DOMRect;
    });
    tops.set("z", 400);
    show("a b c z", "a b c z ");
    expect(calls.at(-1)?.top).toBe(400 - 0 / 2 + 50 / 2);
  });
});
