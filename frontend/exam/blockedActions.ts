import { useEffect } from "react";

/** Cancels what the browser would do with an event; serves DOM and React events alike. */
export function preventDefault(event: { preventDefault(): void }) {
  event.preventDefault();
}

// A drag is a copy by other means: passage text dragged onto the typing box would be typed.
const blockedEvents = ["copy", "cut", "paste", "contextmenu", "dragstart"] as const;

/**
 * Copy, cut, paste, the context menu and dragging do nothing anywhere while the caller is shown.
 */
export function useBlockedActions() {
  useEffect(() => {
    for (const name of blockedEvents) document.addEventListener(name, preventDefault);
    return () => {
      for (const name of blockedEvents) document.removeEventListener(name, preventDefault);
    };
  }, []);
}
