import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { useCountdown } from "./useCountdown";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it("keeps its second running when the caller passes a new onZero on every redraw", () => {
  const calls: string[] = [];
  const { result, rerender } = renderHook(
    ({ name }) =>
      useCountdown(2, { paused: false, stopped: false, onZero: () => calls.push(name) }),
    { initialProps: { name: "first" } },
  );
  act(() => vi.advanceTimersByTime(600));
  rerender({ name: "second" });
  act(() => vi.advanceTimersByTime(400));
  expect(result.current).toBe(1);

  rerender({ name: "third" });
  act(() => vi.advanceTimersByTime(1000));
  expect(result.current).toBe(0);
  expect(calls).toEqual(["third"]);
});
