import { useLayoutEffect, useState, type RefObject } from "react";
import { measuredRowHeight } from "./passageMeasure";

/**
 * The height of a drawn row of the passage in px, read from `RowProbe` whenever the text's line
 * height or `wordWidths` change (a new passage, language or text size, or a font that finished
 * loading), and taken up before the frame is shown, so rows never show at an old height. Until
 * the probe is laid out, `lineHeight` stands in.
 */
export function useRowHeight(
  probeRef: RefObject<HTMLElement | null>,
  lineHeight: number,
  wordWidths: unknown,
): number {
  const [measured, setMeasured] = useState<number | null>(null);
  useLayoutEffect(() => {
    const probe = probeRef.current;
    const height = probe && measuredRowHeight(probe);
    if (height !== null) setMeasured(height);
  }, [probeRef, lineHeight, wordWidths]);
  return measured ?? lineHeight;
}
