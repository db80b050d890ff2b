import type { ComponentProps, MouseEvent } from "react";
import { classNames } from "./classNames";

const controlSelector = "button, input, select, textarea";

export function Label({ className, onMouseDown, ...props }: ComponentProps<"label">) {
  return (
    <label
      data-slot="label"
      className={classNames(
        "flex items-center gap-2 text-sm leading-none font-medium select-none",
        className,
      )}
      onMouseDown={(event: MouseEvent<HTMLLabelElement>) => {
        onMouseDown?.(event);
        // A double click selects no label text, but still works inside a control in the label.
        const target = event.target as Element;
        if (target.closest(controlSelector)) return;
        if (!event.defaultPrevented && event.detail > 1) event.preventDefault();
      }}
      {...props}
    />
  );
}
