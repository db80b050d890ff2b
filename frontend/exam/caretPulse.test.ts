// @vitest-environment node
import { describe, expect, it } from "vitest";
import { opacityStep, pulseEase, pulseOpacity } from "./caretPulse";

describe("caret pulse", () => {
  it.each([
    [0, 1],
    [500, 0.75],
    [1000, 0.5],
    [1500, 0.75],
    [2000, 1],
    [3000, 0.5],
  ])("stands at opacity %f ms into the pulse: %f", (elapsed, opacity) => {
    expect(pulseOpacity(elapsed)).toBeCloseTo(opacity);
  });

  it("follows cubic-bezier(0.4, 0, 0.6, 1): slow at both ends, fast in the middle", () => {
    expect(pulseEase(0.1)).toBeLessThan(0.05);
    expect(pulseEase(0.9)).toBeGreaterThan(0.95);
    expect(pulseEase(0.5)).toBeCloseTo(0.5);
  });

  it("draws opacities in steps of 1/40 only", () => {
    for (let elapsed = 0; elapsed < 2000; elapsed += 7) {
      const steps = pulseOpacity(elapsed) / opacityStep;
      expect(steps).toBeCloseTo(Math.round(steps));
    }
  });
});
