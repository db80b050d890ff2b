import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TimerRing, ringCircumference } from "./TimerRing";

const green = "#22c55e";
const yellow = "#eab308";
const orange = "#f97316";
const red = "#ef4444";

function ring(remainingSeconds: number, totalSeconds: number) {
  render(<TimerRing remainingSeconds={remainingSeconds} totalSeconds={totalSeconds} />);
  const arc = screen.getByTestId("timer-arc");
  return {
    colour: arc.getAttribute("stroke"),
    offset: Number(arc.getAttribute("stroke-dashoffset")),
    clock: screen.getByTestId("timer-ring").textContent,
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("TimerRing", () => {
  // The bounds are strict: with 300 seconds the colour changes at 150, 75 and 30 seconds left.
  it.each([
    [300, 300, green],
    [151, 300, green],
    [150, 300, yellow],
    [76, 300, yellow],
    [75, 300, orange],
    [31, 300, orange],
    [30, 300, red],
    [0, 300, red],
    [61, 120, green],
    [60, 120, yellow],
    [5, 0, red],
  ])("shows %i of %i seconds in %s", (remaining, total, colour) => {
    expect(ring(remaining, total).colour).toBe(colour);
  });

  it.each([
    [300, 300, 0],
    [225, 300, 0.25],
    [75, 300, 0.75],
    [0, 300, 1],
    [10, 0, 1],
  ])(
    "draws %i of %i seconds with the arc %f of the way back to the top",
    (remaining, total, gone) => {
      expect(ring(remaining, total).offset).toBeCloseTo(ringCircumference * gone);
    },
  );

  it("shows the remaining time above the word left", () => {
    expect(ring(299, 300).clock).toBe("04:59left");
  });

  // How many times each of the arc's animated attributes is written while `change` runs.
  function writes(change: () => void) {
    const arc = screen.getByTestId("timer-arc");
    const observer = new MutationObserver(() => {});
    observer.observe(arc, { attributes: true, attributeFilter: ["stroke", "stroke-dashoffset"] });
    act(change);
    const records = observer.takeRecords();
    observer.disconnect();
    const count = (name: string) =>
      records.filter((record) => record.attributeName === name).length;
    return { offsets: count("stroke-dashoffset"), colours: count("stroke") };
  }

  it("sweeps each second in over one second in two half-pixel steps, the first with the new time", () => {
    const view = render(<TimerRing remainingSeconds={300} totalSeconds={300} />);
    const arc = screen.getByTestId("timer-arc");
    const drawnOffset = () => Number(arc.getAttribute("stroke-dashoffset"));
    const oneSecond = ringCircumference / 300;

    // Nothing moves: nothing is drawn, however long.
    expect(writes(() => vi.advanceTimersByTime(5000))).toEqual({ offsets: 0, colours: 0 });

    // The first half of the way is drawn in the same commit as the new time, so the clock's
    // text and the ring change in one frame.
    const first = writes(() =>
      view.rerender(<TimerRing remainingSeconds={299} totalSeconds={300} />),
    );
    expect(first.offsets).toBe(1);
    expect(drawnOffset()).toBeCloseTo(oneSecond / 2);
    // Half a drawing unit (half a pixel) at a time: the rest half-way through the second.
    expect(writes(() => vi.advanceTimersByTime(499))).toEqual({ offsets: 0, colours: 0 });
    expect(writes(() => vi.advanceTimersByTime(1))).toEqual({ offsets: 1, colours: 0 });
    expect(drawnOffset()).toBeCloseTo(oneSecond);
    expect(writes(() => vi.advanceTimersByTime(5000))).toEqual({ offsets: 0, colours: 0 });
  });

  it("fades a new colour in over half a second, one frame at a time at most", () => {
    const view = render(<TimerRing remainingSeconds={151} totalSeconds={300} />);
    const arc = screen.getByTestId("timer-arc");
    const start = writes(() =>
      view.rerender(<TimerRing remainingSeconds={150} totalSeconds={300} />),
    );
    expect(start.colours).toBe(1);
    const fade = writes(() => vi.advanceTimersByTime(250));
    expect(arc.getAttribute("stroke")).not.toBe(green);
    expect(arc.getAttribute("stroke")).not.toBe(yellow);
    expect(fade.colours).toBeLessThanOrEqual(16);
    act(() => vi.advanceTimersByTime(250));
    expect(arc.getAttribute("stroke")).toBe(yellow);
  });

  it("moves a large jump in at most one step a frame", () => {
    const view = render(<TimerRing remainingSeconds={300} totalSeconds={300} />);
    view.rerender(<TimerRing remainingSeconds={0} totalSeconds={300} />);
    const sweep = writes(() => vi.advanceTimersByTime(1000));
    expect(sweep.offsets).toBeLessThanOrEqual(60);
    expect(Number(screen.getByTestId("timer-arc").getAttribute("stroke-dashoffset"))).toBeCloseTo(
      ringCircumference,
    );
  });
});
