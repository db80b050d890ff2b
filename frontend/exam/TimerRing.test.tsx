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

  it("sweeps each second in over one second in a few sub-pixel steps, and otherwise draws nothing", () => {
    const view = render(<TimerRing remainingSeconds={300} totalSeconds={300} />);
    const arc = screen.getByTestId("timer-arc");
    const drawnOffset = () => Number(arc.getAttribute("stroke-dashoffset"));
    const oneSecond = ringCircumference / 300;

    // Nothing moves: nothing is drawn, however long.
    expect(writes(() => vi.advanceTimersByTime(5000))).toEqual({ offsets: 0, colours: 0 });

    view.rerender(<TimerRing remainingSeconds={299} totalSeconds={300} />);
    expect(drawnOffset()).toBe(0);
    act(() => vi.advanceTimersByTime(500));
    // Half-way through the second, the arc is drawn half-way, to the nearest step.
    expect(drawnOffset()).toBeCloseTo(oneSecond / 2, 0);
    const rest = writes(() => vi.advanceTimersByTime(500));
    expect(drawnOffset()).toBeCloseTo(oneSecond);
    // A quarter of a drawing unit (a quarter pixel) at a time: four steps for 0.88 units, two of
    // them in the second half.
    expect(rest.offsets).toBe(2);
    expect(writes(() => vi.advanceTimersByTime(5000))).toEqual({ offsets: 0, colours: 0 });
  });

  it("fades a new colour in over half a second, one frame at a time at most", () => {
    const view = render(<TimerRing remainingSeconds={151} totalSeconds={300} />);
    const arc = screen.getByTestId("timer-arc");
    view.rerender(<TimerRing remainingSeconds={150} totalSeconds={300} />);
    expect(arc.getAttribute("stroke")).toBe(green);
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
