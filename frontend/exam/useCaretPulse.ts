import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { startCaretPulse } from "./caretPulse";

/**
 * Pulses the caret character in `caretRef` for as long as the caller is shown. The pulse follows
 * the drawn caret: a redraw that moves it restarts the pulse on the new character at once.
 */
export function useCaretPulse(caretRef: RefObject<HTMLElement | null>) {
  const pulse = useRef<ReturnType<typeof startCaretPulse> | null>(null);
  useEffect(() => {
    const started = startCaretPulse(() =>
      caretRef.current?.hasAttribute("data-caret") ? caretRef.current : null,
    );
    pulse.current = started;
    return () => {
      started.stop();
      pulse.current = null;
    };
  }, [caretRef]);
  useLayoutEffect(() => pulse.current?.update());
}
