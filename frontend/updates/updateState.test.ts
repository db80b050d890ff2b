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
    // Exact halves round up, also where received / expected × 100 is not exact in binary.
    [145, 1000, 15],
    [57, 200, 29],
    [1, 200, 1],
    [35, 1000, 4],
    [870_000_000, 6_000_000_000, 15], // 14.5% of a 5.6 GiB download
    // Pieces of 333, 333 and 334 bytes of 1,000.
    [333, 1000, 33],
    [666, 1000, 67],
    [1000, 1000, 100],
    [1, 3, 33],
    [2, 3, 67],
    [149, 1000, 15],
    [144, 1000, 14],
    // Just under a half where the figures need more than a double's 53 bits.
    [377_176_468_792_279, 1_125_899_906_842_624, 33],
    [1500, 1000, 100], // more than announced
    [1.5, 3, 50], // not whole bytes: a host fault, still a percent
  ])("%d of %d bytes: %d percent", (received, expected, percent) => {
    expect(downloadPercent(received, expected)).toBe(percent);
  });
});
