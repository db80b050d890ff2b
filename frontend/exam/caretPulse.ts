/**
 * The caret's pulse: the caret character fades to half opacity and back every two seconds, on
 * the curve cubic-bezier(0.4, 0, 0.6, 1), without end.
 *
 * It is drawn from a timer rather than by a running style animation: the web view paints in
 * software, and a running animation makes it lay out and repaint the page at every display
 * frame, even where the drawn change is invisible. Here the opacity moves in `pulseLevels`
 * even steps from full to half strength and back, and the page wakes up and repaints the
 * caret's character only when the next step is due: every repaint costs the web view and the
 * window about the same whatever it shows, so the number of steps is what the pulse costs. The
 * opacity is drawn by fading the character's colours (see `drawFade`).
 */
export const pulsePeriodMs = 2000;
/**
 * Steps between full and half strength. Each changes the caret's colours by about ten levels
 * of 255 (its border, blue on white, moves 212 levels over the whole fade), which reads as a
 * smooth fade on a character of this size; it makes twenty repaints in a period of two seconds.
 */
export const pulseLevels = 10;
const lowestOpacity = 0.5;

// cubic-bezier(0.4, 0, 0.6, 1): x(t) and y(t) of the curve's parameter t.
const curveX = (t: number) => 3 * (1 - t) * (1 - t) * t * 0.4 + 3 * (1 - t) * t * t * 0.6 + t ** 3;
const curveY = (t: number) => 3 * (1 - t) * t * t + t ** 3;

/** The eased progress for a linear progress `x` between 0 and 1. */
export function pulseEase(x: number): number {
  let low = 0;
  let high = 1;
  for (let round = 0; round < 30; round += 1) {
    const middle = (low + high) / 2;
    if (curveX(middle) < x) low = middle;
    else high = middle;
  }
  return curveY((low + high) / 2);
}

const halfPeriodMs = pulsePeriodMs / 2;

/** How far down the drawn step is `elapsedMs` after the pulse began: 0 full, `pulseLevels` half. */
export function pulseLevel(elapsedMs: number): number {
  const phase = elapsedMs % pulsePeriodMs;
  // Down to half opacity in the first half of the period, back up in the second.
  const eased =
    phase < halfPeriodMs
      ? pulseEase(phase / halfPeriodMs)
      : 1 - pulseEase((phase - halfPeriodMs) / halfPeriodMs);
  return Math.round(eased * pulseLevels);
}

/** The caret's opacity `elapsedMs` after its pulse began, as drawn. */
export function pulseOpacity(elapsedMs: number): number {
  return 1 - ((1 - lowestOpacity) * pulseLevel(elapsedMs)) / pulseLevels;
}

/**
 * The first whole millisecond after `elapsedMs` at which the drawn step differs from the one at
 * `elapsedMs`. The step moves one way within each half period, so the change is found by halving
 * within the half where it happens.
 */
export function nextPulseChange(elapsedMs: number): number {
  const now = Math.floor(elapsedMs);
  const level = pulseLevel(now);
  let from = now;
  for (let half = 0; half < 3; half += 1) {
    const end = (Math.floor(from / halfPeriodMs) + 1) * halfPeriodMs;
    // The last millisecond of this half: the step there is the furthest it gets in this half.
    if (pulseLevel(end - 1) !== level) {
      let low = from;
      let high = end - 1;
      while (high - low > 1) {
        const middle = Math.floor((low + high) / 2);
        if (pulseLevel(middle) === level) low = middle;
        else high = middle;
      }
      return high;
    }
    if (pulseLevel(end) !== level) return end;
    from = end;
  }
  return now + pulsePeriodMs;
}

// The caret character's own colours at full strength, read from its mark and caret classes.
interface CaretLook {
  className: string;
  color: string;
  backgroundColor: string;
  borderLeftColor: string;
}

const fadedProperties = ["color", "background-color", "border-left-color"] as const;

function clearFade(element: HTMLElement) {
  for (const property of fadedProperties) element.style.removeProperty(property);
}

function lookOf(element: HTMLElement): CaretLook {
  clearFade(element);
  const style = getComputedStyle(element);
  return {
    className: element.className,
    color: style.color,
    backgroundColor: style.backgroundColor,
    borderLeftColor: style.borderLeftColor,
  };
}

const faded = (colour: string, opacity: number) =>
  `color-mix(in srgb, ${colour} ${Math.round(opacity * 1000) / 10}%, transparent)`;

/**
 * Draws the caret character at `opacity` by fading its text, background and border colours.
 * The same look as the element's opacity, but an element with an opacity below 1 gets a
 * painting layer of its own, made and dropped again each time the caret moves on, and that
 * cost more than the keystroke's own work. (Where the glyph overlaps its own mark background
 * the two differ by at most about 4 of 255 colour levels, at half strength.)
 */
function drawFade(element: HTMLElement, look: CaretLook, opacity: number) {
  if (opacity === 1) {
    clearFade(element);
    return;
  }
  element.style.setProperty("color", faded(look.color, opacity));
  element.style.setProperty("background-color", faded(look.backgroundColor, opacity));
  element.style.setProperty("border-left-color", faded(look.borderLeftColor, opacity));
}

/**
 * Pulses whatever element `caret()` returns. A new caret element starts its pulse at full
 * opacity, and the element it replaces gets its own look back. `update` takes a moved caret (or
 * a caret character whose mark changed) at once; `stop` ends the pulse.
 */
export function startCaretPulse(caret: () => HTMLElement | null): {
  update: () => void;
  stop: () => void;
} {
  let element: HTMLElement | null = null;
  let look: CaretLook | null = null;
  let start = 0;
  let drawn = 1;
  let timer: number | undefined;
  // Sleeps until the next step is due; a caret that stands still wakes the page twenty times in
  // a period, no more.
  const schedule = () => {
    window.clearTimeout(timer);
    timer = undefined;
    if (!element) return;
    const elapsed = performance.now() - start;
    timer = window.setTimeout(step, Math.max(0, nextPulseChange(elapsed) - elapsed));
  };
  const step = () => {
    timer = undefined;
    if (!element || !look) return;
    const opacity = pulseOpacity(performance.now() - start);
    if (opacity !== drawn) {
      drawn = opacity;
      drawFade(element, look, opacity);
    }
    schedule();
  };
  // Called after every redraw of the passage, so a moved caret starts afresh at once.
  const update = () => {
    const now = caret();
    if (now === element) {
      // The same character with another mark: fade its new colours from where the pulse is.
      if (now && look && now.className !== look.className) {
        look = lookOf(now);
        drawFade(now, look, drawn);
      }
      return;
    }
    if (element) clearFade(element);
    element = now;
    look = now ? lookOf(now) : null;
    start = performance.now();
    drawn = 1;
    schedule();
  };
  update();
  return {
    update,
    stop: () => {
      window.clearTimeout(timer);
      timer = undefined;
      if (element) clearFade(element);
      element = null;
    },
  };
}
