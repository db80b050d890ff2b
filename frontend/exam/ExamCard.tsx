import type { ReactNode } from "react";
import { classNames } from "@/components/ui/classNames";

/** A white exam card: 14 px corners, a slate-200 border and the theme's small shadow. */
export function ExamCard({ className, children }: { className?: string; children?: ReactNode }) {
  return (
    <section
      className={classNames("rounded-xl border border-slate-200 bg-white shadow-sm", className)}
    >
      {children}
    </section>
  );
}
