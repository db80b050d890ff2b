/**
 * The caret's pulse: the caret character fades to half opacity and back every two seconds, on
 * the curve cubic-bezier(0.4, 0, 0.6, 1), without end.
 *
 * It is drawn from a timer rather than by a running style animation: the web view paints in
 * software, and a running animation makes it lay out and repaint the page at every display
 * frame, even where the drawn change is invisible. Here the opacity moves in steps of 1/40,
 * about five colour levels of the caret's text on its background, and the page repaints the
 * caret's character only when a step is due (about twenty times a second). The opacity is
 * drawn by fading the character's colours (see `drawFade`).
 */
export const pulsePeriodMs = 2000;
export const opacityStep = 1 / 40;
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

/** The caret's opacity `elapsedMs` after its pulse began, rounded to the drawn step. */
export function pulseOpacity(elapsedMs: number): number {
  const half = pulsePeriodMs / 2;
  const phase = elapsedMs % pulsePeriodMs;
  // Down to half opacity in the first half of the period, back up in the second.
  const eased = phase < half ? pulseEase(phase / half) : 1 - pulseEase((phase - half) / half);
  const opacity = 1 - (1 - lowestOpacity) * eased;
  return Math.round(opacity / opacityStep) * opacityStep;
}

/** How often the pulse looks whether its drawn step has changed. */
const checkEveryMs = 25;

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
  const draw = (opacity: number) => {
    if (!element || !look || opacity === drawn) return;
    drawn = opacity;
    drawFade(element, look, opacity);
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
  };
  const timer = window.setInterval(() => {
    update();
    draw(pulseOpacity(performance.now() - start));
  }, checkEveryMs);
  return {
    update,
    stop: () => {
      window.clearInterval(timer);
      if (element) clearFade(element);
    },
  };
}
