import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { flushSync } from "react-dom";

/**
 * Keeps the caret's line in the middle of the box: after every change of the typed text, of the
 * current word or of the line height, the box scrolls smoothly so that the caret's line (a drawn
 * row, `rowHeight` tall) is centred, as far as the box can scroll. Also returns where the box
 * stands (its scroll position, updated once it has moved by half of `margin` or more), for
 * drawing the rows near it.
 */
export function usePassageScroll({
  boxRef,
  textRef,
  caretRef,
  hasCaret,
  typed,
  currentWordIndex,
  lineHeight,
  rowHeight,
  margin,
}: {
  boxRef: RefObject<HTMLElement | null>;
  textRef: RefObject<HTMLElement | null>;
  caretRef: RefObject<HTMLElement | null>;
  hasCaret: boolean;
  typed: string;
  currentWordIndex: number;
  lineHeight: number;
  rowHeight: number;
  margin: number;
}): number {
  // Right after the redraw: nothing is left for after the frame, and the caret is measured where
  // the frame will show it.
  useLayoutEffect(() => {
    const box = boxRef.current;
    const text = textRef.current;
    const target = caretRef.current;
    if (!hasCaret || !box || !text || !target || typeof box.scrollTo !== "function") return;
    // Measured against the content, so the result does not depend on the current scroll.
    const caretTop = target.getBoundingClientRect().top - text.getBoundingClientRect().top;
    const wanted = caretTop - box.clientHeight / 2 + rowHeight / 2;
    // Most keystrokes leave the caret on its line: then the box already stands where it should,
    // and starting a scroll would only repaint it for nothing.
    const reachable = Math.min(Math.max(wanted, 0), box.scrollHeight - box.clientHeight);
    if (Math.abs(box.scrollTop - reachable) < 1) return;
    box.scrollTo({ top: wanted, behavior: "smooth" });
  }, [typed, currentWordIndex, lineHeight, rowHeight, hasCaret, boxRef, textRef, caretRef]);

  const [viewTop, setViewTop] = useState(0);
  const seen = useRef({ viewTop, margin });
  seen.current = { viewTop, margin };
  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const onScroll = () => {
      const top = box.scrollTop;
      // Drawn before the frame that shows the new position, so no row shows up late.
      if (Math.abs(top - seen.current.viewTop) * 2 >= seen.current.margin) {
        flushSync(() => setViewTop(top));
      }
    };
    box.addEventListener("scroll", onScroll, { passive: true });
    return () => box.removeEventListener("scroll", onScroll);
  }, [boxRef]);
  return viewTop;
}
