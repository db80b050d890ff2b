import { useLayoutEffect, type RefObject } from "react";
import { wrapTolerance, type WrapMetrics } from "./passageLines";

import type { RowLayout } from "./passageRows";
import type { FlowFallback } from "./usePassageRows";

/**
 * The web view places boxes on a grid of 1/64 px: two places read from the page may each be off
 * by that much from where the text's own flow computes them.
 */
const placeTolerance = wrapTolerance + 2 / 64;

/**
 * Two heights read from the page differ by a whole step of that grid or not at all: anything
 * below half a step is the same height. A row that is off by less than a pixel still moves the
 * text below it when it comes into the document.
 */
const sameHeight = (a: number, b: number) => Math.abs(a - b) < 1 / 128;

/**
 * Compares the drawn lines with what the text would flow to, after every redraw, and puts the
 * paragraphs where they could differ into natural flow. A drawn line differs when the web view
 * wrapped inside it or drew it at another height than a row's (too full: the measured widths put
 * a word on it that does not fit), when the first word of the line after it would have fitted on
 * it (too short), when that is too close to call, or when two of its words stand further apart
 * than a measured blank. The heights of paragraphs drawn in flow are measured once drawn.
 */
export function useLineCheck({
  textRef,
  layout,
  lines,
  metrics,
  rowHeight,
  fallback,
  setFallback,
}: {
  textRef: RefObject<HTMLElement | null>;
  layout: RowLayout;
  lines: object | null;
  metrics: WrapMetrics | null;
  /** The height of a drawn row (`useRowHeight`). */
  rowHeight: number;
  fallback: FlowFallback;
  setFallback: (fallback: FlowFallback) => void;
}) {
  useLayoutEffect(() => {
    const text = textRef.current;
    if (!text || !lines || !metrics) return;
    const current = fallback.lines === lines ? fallback : null;
    const mismatched = new Set<number>();
    let previous: { line: HTMLElement; box: DOMRect; paragraph: number } | null = null;
    for (const line of text.querySelectorAll<HTMLElement>(":scope > [data-line]")) {
      const paragraph = Number(line.dataset.paragraph);
      const box = line.getBoundingClientRect();
      const first = line.firstElementChild;
      if (!sameHeight(box.height, rowHeight) || !first) mismatched.add(paragraph);
      const second = first?.nextElementSibling;
      if (first && second) {
        const gap = second.getBoundingClientRect().left - first.getBoundingClientRect().right;
        if (Math.abs(gap - metrics.blank) > placeTolerance) mismatched.add(paragraph);
      }
      if (
        first &&
        previous &&
        previous.paragraph === paragraph &&
        previous.line.nextElementSibling === line
      ) {
        const end = previous.line.lastElementChild!.getBoundingClientRect().right;
        const needed =
          end - previous.box.left + metrics.blank + first.getBoundingClientRect().width;
        if (needed <= previous.box.width + placeTolerance) mismatched.add(paragraph);
      }
      previous = { line, box, paragraph };
    }
    const heights = new Map(current?.heights);
    for (const flow of text.querySelectorAll<HTMLElement>(":scope > [data-flow]")) {
      const paragraph = Number(flow.dataset.paragraph);
      const height = flow.getBoundingClientRect().height;
      const row = layout.rows.findIndex((candidate) => candidate.key === `f${paragraph}`);
      if (row >= 0 && !sameHeight(layout.tops[row + 1] - layout.tops[row], height)) {
        heights.set(paragraph, height);
      }
    }
    const known = current?.paragraphs ?? new Set<number>();
    const added = [...mismatched].some((paragraph) => !known.has(paragraph));
    if (
      added ||
      heights.size !== (current?.heights.size ?? 0) ||
      changedHeights(current, heights)
    ) {
      setFallback({ lines, paragraphs: new Set([...known, ...mismatched]), heights });
    }
  });
}

function changedHeights(current: FlowFallback | null, heights: ReadonlyMap<number, number>) {
  for (const [paragraph, height] of heights) {
    if (current?.heights.get(paragraph) !== height) return true;
  }
  return false;
}
