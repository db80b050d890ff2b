import { useLayoutEffect, useRef } from "react";
import { formatClock } from "@/store";

export interface TimerRingProps {
  remainingSeconds: number;
  totalSeconds: number;
}

const radius = 42;
export const ringCircumference = 2 * Math.PI * radius;

/** The dash offset moves to each new value linearly over this time, the colour over half of it. */
export const sweepMs = 1000;
export const colourFadeMs = 500;
/**
 * The smallest step of the drawn dash offset, in drawing units (100 units = 96 px, so about half
 * a pixel). The arc's end moves under a pixel a second; drawing it at the display's frame rate
 * would repaint the ring 60 times a second for changes nobody sees (every repaint costs the web
 * view and the window about the same, whatever it shows), and every such repaint also widens the
 * repainted area of a keystroke's frame to the ring's corner. In half-pixel steps a second of a
 * five-minute exam is two steps, the first drawn with the new time (see `animate`).
 */
export const offsetStep = 0.5;
/** Steps never come closer than one frame at 60 Hz. */
const minStepMs = 1000 / 60;

/** Green above half the time, then yellow, orange and red; the bounds themselves fall below. */
export function ringColour(fraction: number): string {
  if (fraction > 0.5) return "#22c55e";
  if (fraction > 0.25) return "#eab308";
  if (fraction > 0.1) return "#f97316";
  return "#ef4444";
}

function ringOffset(remainingSeconds: number, totalSeconds: number): number {
  const fraction = totalSeconds > 0 ? remainingSeconds / totalSeconds : 0;
  return ringCircumference * (1 - fraction);
}

type Rgb = [number, number, number];

function rgbOf(hex: string): Rgb {
  const value = Number.parseInt(hex.slice(1), 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

function hexOf(rgb: Rgb): string {
  return `#${rgb.map((channel) => channel.toString(16).padStart(2, "0")).join("")}`;
}

/**
 * Moves `from` to `to` linearly over `durationMs` in `stepCount` drawn steps (at most one a
 * frame), calling `draw` only when the drawn value changes. Each step is drawn at the start of
 * its share of the time, the first at once: called where the change itself is drawn, it goes
 * into the same frame, and the steps stay within one step of the linear course. Returns a
 * function that stops the movement.
 */
function animate<T>(
  durationMs: number,
  stepCount: number,
  valueAt: (progress: number) => T,
  draw: (value: T) => void,
): () => void {
  const steps = Math.max(1, Math.min(stepCount, Math.floor(durationMs / minStepMs)));
  let step = 0;
  let timer: number | undefined;
  const start = performance.now();
  const next = () => {
    step += 1;
    draw(valueAt(step / steps));
    if (step >= steps) return;
    const due = start + (durationMs * step) / steps;
    timer = window.setTimeout(next, Math.max(0, due - performance.now()));
  };
  next();
  return () => window.clearTimeout(timer);
}

/**
 * Countdown ring: the arc covers the remaining fraction, clockwise from the top. Each change of
 * the remaining time sweeps the arc linearly over one second and fades a new colour in over
 * half a second, in steps no finer than the drawing shows.
 */
export function TimerRing({ remainingSeconds, totalSeconds }: TimerRingProps) {
  const offset = ringOffset(remainingSeconds, totalSeconds);
  const colour = ringColour(totalSeconds > 0 ? remainingSeconds / totalSeconds : 0);
  const arcRef = useRef<SVGCircleElement>(null);
  // What is drawn now; the element's attributes are written here, never by a redraw.
  const drawn = useRef({ offset, colour });
  const first = useRef(drawn.current);

  // At the commit of the new time, so that its first step is drawn in the same frame as the
  // clock's new text.
  useLayoutEffect(() => {
    const arc = arcRef.current;
    const from = drawn.current.offset;
    if (!arc || from === offset) return;
    const distance = offset - from;
    return animate(
      sweepMs,
      Math.ceil(Math.abs(distance) / offsetStep),
      (progress) => from + distance * progress,
      (value) => {
        drawn.current = { ...drawn.current, offset: value };
        arc.setAttribute("stroke-dashoffset", String(value));
      },
    );
  }, [offset]);

  useLayoutEffect(() => {
    const arc = arcRef.current;
    const from = rgbOf(drawn.current.colour);
    const to = rgbOf(colour);
    if (!arc || drawn.current.colour === colour) return;
    const levels = Math.max(...from.map((channel, index) => Math.abs(to[index] - channel)));
    return animate(
      colourFadeMs,
      levels,
      (progress) =>
        hexOf(
          from.map((channel, index) =>
            Math.round(channel + (to[index] - channel) * progress),
          ) as Rgb,
        ),
      (value) => {
        drawn.current = { ...drawn.current, colour: value };
        arc.setAttribute("stroke", value);
      },
    );
  }, [colour]);

  return (
    <div className="relative size-24 shrink-0" data-testid="timer-ring">
      <svg viewBox="0 0 100 100" className="size-full -rotate-90" aria-hidden="true">
        <circle cx="50" cy="50" r={radius} fill="none" stroke="#e2e8f0" strokeWidth="8" />
        <circle
          ref={arcRef}
          data-testid="timer-arc"
          cx="50"
          cy="50"
          r={radius}
          fill="none"
          stroke={first.current.colour}
          strokeWidth="8"
          strokeLinecap="round"
          strokeDasharray={ringCircumference}
          strokeDashoffset={first.current.offset}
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
