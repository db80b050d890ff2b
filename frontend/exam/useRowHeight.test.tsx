import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { PassageView } from "./PassageView";

// The drawn lines are compared with the text's own flow in the real window
// (tests/e2e/passage.test.mjs); here they are taken as drawn.
vi.mock("./useLineCheck", () => ({ useLineCheck: () => {} }));

// A page laid out the way the web view lays out the passage's text at a fractional line height:
// the text's line height is `line` px, a drawn line `row` px. The text is 300 px wide, a word
// 40 px, a blank 4 px: six words to a line.
const page = { line: "22.75px", row: 22 };
const wordWidth = 40;
const blank = 4;

beforeEach(() => {
  page.line = "22.75px";
  page.row = 22;
  const real = window.getComputedStyle;
  vi.spyOn(window, "getComputedStyle").mockImplementation((element, pseudo) => {
    const style = real(element, pseudo);
    return element.parentElement?.dataset.testid === "passage-box"
      ? ({ ...style, lineHeight: page.line } as CSSStyleDeclaration)
      : style;
  });
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
    this: HTMLElement,
  ) {
    if (this.parentElement?.dataset.testid === "passage-box") return rect(0, 300, 0);
    if (this.hasAttribute("data-row-probe")) return rect(0, 0, page.row);
    if (this.hasAttribute("data-word") && this.closest("[data-measure]")) {
      // Words of four letters measured side by side on one line, one blank apart.
      const index = Array.prototype.indexOf.call(this.parentElement!.children, this);
      return rect(index * (wordWidth + blank), wordWidth, page.row);
    }
    return rect(0, 0, 0);
  });
});

afterEach(() => vi.restoreAllMocks());

function rect(left: number, width: number, height: number): DOMRect {
  return { left, right: left + width, width, top: 0, bottom: height, height } as DOMRect;
}

// 300 words of four letters: 50 lines.
const passage = Array.from({ length: 300 }, (_, index) => `w${String(index).padStart(3, "0")}`);

function view(fontSize: string, typed = "") {
  return (
    <PassageView
      rawContent={passage.join(" ")}
      typed={typed}
      hindi={false}
      devlysStyle={{ fontSize: "36px" }}
      englishStyle={{ fontSize }}
    />
  );
}

// The passage's height as laid out: the drawn lines at the height of a drawn row, and the room
// standing in for the others.
function layout(container: HTMLElement) {
  const lines = container.querySelectorAll("[data-line]").length;
  const standIn = [...container.querySelectorAll<HTMLElement>("[data-gap]")].reduce(
    (sum, gap) => sum + Number.parseFloat(gap.style.height),
    0,
  );
  const box = container.querySelector<HTMLElement>("[data-testid=passage-box]")!;
  return { lines, standIn, box: box.style.height };
}

describe("rows at the height the web view draws them", () => {
  it("stands in for the lines not in the document at the drawn row height", () => {
    const { container } = render(view("14px"));
    const { lines, standIn, box } = layout(container);
    // Some lines are drawn, most are not.
    expect(lines).toBeGreaterThan(5);
    expect(lines).toBeLessThan(30);
    expect(standIn).toBe((50 - lines) * 22);
    // The box stays five line heights tall.
    expect(box).toBe("113.75px");
  });

  it("learns the drawn height again for a new text size, and when a font finishes loading", () => {
    const fonts = new EventTarget();
    Object.defineProperty(document, "fonts", { configurable: true, value: fonts });
    try {
      const { container, rerender } = render(view("14px"));
      page.line = "27.625px";
      page.row = 27;
      rerender(view("17px"));
      const sized = layout(container);
      expect(sized.standIn).toBe((50 - sized.lines) * 27);
      expect(sized.box).toBe("138.125px");

      page.row = 28;
      act(() => void fonts.dispatchEvent(new Event("loadingdone")));
      const loaded = layout(container);
      expect(loaded.standIn).toBe((50 - loaded.lines) * 28);
    } finally {
      delete (document as { fonts?: unknown }).fonts;
    }
  });

  it("centres the caret's line by the drawn row height", () => {
    const calls: ScrollToOptions[] = [];
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(10_000);
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(114);
    Object.defineProperty(HTMLElement.prototype, "scrollTo", {
      configurable: true,
      value(options: ScrollToOptions) {
        calls.push(options);
      },
    });
    try {
      // The caret's box 300 px below the top of the content.
      const measure = vi.mocked(HTMLElement.prototype.getBoundingClientRect);
      const laidOut = measure.getMockImplementation()!;
      measure.mockImplementation(function (this: HTMLElement) {
        return this.hasAttribute("data-caret")
          ? { ...rect(0, 10, 22), top: 300 }
          : laidOut.call(this);
      });
      render(view("14px", "w000 "));
      expect(calls.at(-1)).toEqual({ top: 300 - 114 / 2 + 22 / 2, behavior: "smooth" });
    } finally {
      delete (HTMLElement.prototype as { scrollTo?: unknown }).scrollTo;
    }
  });
});
