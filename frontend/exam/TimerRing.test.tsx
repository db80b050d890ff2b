import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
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
});
