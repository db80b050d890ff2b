import type { ReactNode } from "react";
import { classNames } from "@/components/ui/classNames";

const edge = "pointer-events-none absolute -z-10 shadow-sm";

/**
 * A white exam card with the theme's small shadow. The web view paints in software, and there
 * a box shadow is blurred afresh over every repainted area inside its box: with the typing box
 * and the passage repainting at each keystroke, that cost many times the keystroke itself. So
 * the shadow is cast by four thin edge pieces behind the card, each clipped to its own side:
 * the look is the same, and repaints inside the card no longer reach a shadow.
 */
export function ExamCard({
  className,
  outerClassName,
  children,
}: {
  className?: string;
  /** Classes of the outer box, which takes the card's place in the layout. */
  outerClassName?: string;
  children?: ReactNode;
}) {
  return (
    <div className={classNames("relative isolate flex flex-col", outerClassName)}>
      <div
        aria-hidden="true"
        className={`${edge} inset-x-0 top-0 h-4 rounded-t-xl [clip-path:inset(-8px_-8px_0_-8px)]`}
      />
      <div
        aria-hidden="true"
        className={`${edge} inset-x-0 bottom-0 h-4 rounded-b-xl [clip-path:inset(0_-8px_-8px_-8px)]`}
      />
      <div
        aria-hidden="true"
        className={`${edge} top-4 bottom-4 left-0 w-2 [clip-path:inset(0_0_0_-8px)]`}
      />
      <div
        aria-hidden="true"
        className={`${edge} top-4 right-0 bottom-4 w-2 [clip-path:inset(0_-8px_0_0)]`}
      />
      <section
        className={classNames(
          "relative flex-1 rounded-xl border border-slate-200 bg-white",
          className,
        )}
      >
        {children}
      </section>
    </div>
  );
}
