import { useEffect, useRef, useState } from "react";

interface CountdownOptions {
  /** Ticks while paused change nothing. */
  paused: boolean;
  /** Once set, no more ticks. */
  stopped: boolean;
  /** Called by every tick that leaves 0 seconds; the caller stops the countdown. */
  onZero: () => void;
}

/**
 * The remaining whole seconds of a test, counted down by one tick a second from `totalSeconds`.
 * The remaining time is a count of ticks, not a difference of clock readings: every change of
 * `paused` starts a fresh one-second period, so the part-second in progress is dropped.
 */
export function useCountdown(
  totalSeconds: number,
  { paused, stopped, onZero }: CountdownOptions,
): number {
  const [remaining, setRemaining] = useState(totalSeconds);
  // What the timer reads, so it never sees a stale redraw; a new `onZero` restarts nothing.
  const remainingRef = useRef(totalSeconds);
  const onZeroRef = useRef(onZero);
  useEffect(() => {
    onZeroRef.current = onZero;
  }, [onZero]);

  useEffect(() => {
    if (stopped) return;
    const timer = window.setInterval(() => {
      if (paused) return;
      const next = Math.max(0, remainingRef.current - 1);
      remainingRef.current = next;
      setRemaining(next);
      if (next === 0) onZeroRef.current();
    }, 1000);
    return () => window.clearInterval(timer);
  }, [paused, stopped]);

  return remaining;
}
