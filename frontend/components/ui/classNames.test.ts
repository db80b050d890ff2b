// @vitest-environment node
import { describe, expect, it } from "vitest";
import { classNames } from "./classNames";

describe("classNames", () => {
  it.each([
    [
      "dialog width 24rem becomes 28rem",
      ["w-full sm:max-w-sm", "sm:max-w-md"],
      "w-full sm:max-w-md",
    ],
    ["button height 2rem becomes 3rem", ["h-8 gap-1.5 px-2.5", "h-12"], "gap-1.5 px-2.5 h-12"],
    [
      "a text size drops an earlier line height",
      ["text-base leading-snug font-medium", "text-3xl font-bold"],
      "text-3xl font-bold",
    ],
    ["a different breakpoint is kept", ["max-w-sm", "sm:max-w-md"], "max-w-sm sm:max-w-md"],
    [
      "a different state is kept",
      ["bg-primary hover:bg-primary/80", "bg-muted"],
      "hover:bg-primary/80 bg-muted",
    ],
    ["empty values are dropped", ["a", "", null, undefined, false, "b"], "a b"],
  ] as const)("%s", (_name, values, expected) => {
    expect(classNames(...values)).toBe(expected);
  });

  it("keeps a line height that comes after the text size", () => {
    expect(classNames("leading-snug", "text-3xl", "leading-none")).toBe("text-3xl leading-none");
  });
});
