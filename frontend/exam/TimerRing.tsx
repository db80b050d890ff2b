import { formatClock } from "../store";

export interface TimerRingProps {
  remainingSeconds: number;
  totalSeconds: number;
}

const radius = 42;
export const ringCircumference = 2 * Math.PI * radius;

/** Green above half the time, then yellow, orange and red; the bounds themselves fall below. */
export function ringColour(fraction: number): string {
  if (fraction > 0.5) return "#22c55e";
  if (fraction > 0.25) return "#eab308";
  if (fraction > 0.1) return "#f97316";
  return "#ef4444";
}

/** Countdown ring: the arc covers the remaining fraction, clockwise from the top. */
export function TimerRing({ remainingSeconds, totalSeconds }: TimerRingProps) {
  const fraction = totalSeconds > 0 ? remainingSeconds / totalSeconds : 0;
  const colour = ringColour(fraction);
  return (
    <div className="relative size-24 shrink-0" data-testid="timer-ring">
      <svg viewBox="0 0 100 100" className="size-full -rotate-90" aria-hidden="true">
        <circle cx="50" cy="50" r={radius} fill="none" stroke="#e2e8f0" strokeWidth="8" />
        <circle
          data-testid="timer-arc"
          cx="50"
          cy="50"
          r={radius}
          fill="none"
          stroke={colour}
          strokeWidth="8"
          strokeLinecap="round"
          strokeDasharray={ringCircumference}
          strokeDashoffset={ringCircumference * (1 - fraction)}
          style={{ transition: "stroke-dashoffset 1s linear, stroke 0.5s linear" }}
        />
      </svg>
      <div className="absolute inset-0 flex flex-col items-center justify-center">
        <span className="text-sm leading-none font-bold text-slate-800">
          {formatClock(remainingSeconds)}
        </span>
        <span className="mt-0.5 text-[10px] text-muted-foreground">left</span>
      </div>
    </div>
  );
}
