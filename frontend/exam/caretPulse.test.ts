import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  nextPulseChange,
  pulseEase,
  pulseLevels,
  pulseOpacity,
  pulsePeriodMs,
  startCaretPulse,
} from "./caretPulse";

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

  it("finds the next change of the drawn step to the millisecond, wherever it stands", () => {
    for (let elapsed = 0; elapsed < 2 * pulsePeriodMs; elapsed += 37) {
      const next = nextPulseChange(elapsed);
      expect(pulseOpacity(next)).not.toBe(pulseOpacity(elapsed));
      for (let ms = elapsed + 1; ms < next; ms += 1) {
        expect(pulseOpacity(ms)).toBe(pulseOpacity(elapsed));
      }
    }
  });
});

describe("the drawn pulse", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // The strength a colour is drawn at: "color-mix(in srgb, <colour> N%, transparent)", where
  // 50% is the default and left out; no mix at all is full strength.
  function strengthOf(colour: string) {
    if (!colour.startsWith("color-mix")) return 1;
    const mix = /(\d+(\.\d+)?)%/.exec(colour);
    return mix ? Number(mix[1]) / 100 : 0.5;
  }

  // The opacities the caret's text is drawn at, with the time of each write, and the number of
  // timers the pulse set.
  function drawnPulse(periods: number) {
    const caret = document.createElement("span");
    document.body.append(caret);
    const timers = vi.spyOn(window, "setTimeout");
    const writes: Array<{ at: number; opacity: number }> = [];
    const observer = new MutationObserver(() => {});
    observer.observe(caret, { attributes: true, attributeFilter: ["style"] });
    const started = performance.now();
    const pulse = startCaretPulse(() => caret);
    for (let ms = 0; ms < periods * pulsePeriodMs; ms += 1) {
      vi.advanceTimersByTime(1);
      if (observer.takeRecords().length > 0) {
        writes.push({ at: performance.now() - started, opacity: strengthOf(caret.style.color) });
      }
    }
    pulse.stop();
    observer.disconnect();
    caret.remove();
    return { writes, timers: timers.mock.calls.length };
  }

  it("repaints once per step, one step at a time, on time, and sleeps in between", () => {
    const { writes, timers } = drawnPulse(2);
    // Every step down and up, in each of two periods: no write is repeated or skipped.
    expect(writes).toHaveLength(2 * 2 * pulseLevels);
    let previous = 1;
    for (const { at, opacity } of writes) {
      expect(Math.abs(opacity - previous)).toBeCloseTo(0.5 / pulseLevels);
      expect(opacity).toBeCloseTo(pulseOpacity(at));
      // Drawn within a millisecond of the moment the step is due.
      expect(pulseOpacity(at - 1)).toBeCloseTo(previous);
      previous = opacity;
    }
    // The page is woken only for the steps it draws (and once at the start).
    expect(timers).toBe(writes.length + 1);
    expect(vi.getTimerCount()).toBe(0);
  });
});
