// @vitest-environment node
import { describe, expect, it } from "vitest";
import { downloadPercent, isUpdateInHand, type UpdateStatus } from "./updateState";

describe("isUpdateInHand", () => {
  it.each<[UpdateStatus, boolean]>([
    ["idle", false],
    ["checking", false],
    ["available", true],
    ["none", false],
    ["downloading", true],
    ["installing", true],
    ["error", false],
  ])("%s: %s", (status, inHand) => {
    expect(isUpdateInHand(status)).toBe(inHand);
  });
});

describe("downloadPercent", () => {
  it.each([
    [0, 1000, 0],
    [333, 1000, 33],
    [666, 1000, 67],
    [1000, 1000, 100],
    [1, 200, 1], // 0.5 rounds up
    [1, 3, 33],
    [2, 3, 67],
    [1500, 1000, 100], // more than announced
  ])("%d of %d bytes is %d%%", (received, expected, percent) => {
    expect(downloadPercent(received, expected)).toBe(percent);
  });
});
