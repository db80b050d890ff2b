import { useEffect } from "react";

/** Cancels what the browser would do with an event; serves DOM and React events alike. */
export function preventDefault(event: { preventDefault(): void }) {
  event.preventDefault();
}

const blockedEvents = ["copy", "cut", "paste", "contextmenu"] as const;

/** Copy, cut, paste and the context menu do nothing anywhere while the caller is shown. */
export function useBlockedActions() {
  useEffect(() => {
    for (const name of blockedEvents) document.addEventListener(name, preventDefault);
    return () => {
      for (const name of blockedEvents) document.removeEventListener(name, preventDefault);
    };
  }, []);
}
