import { CircleAlert, CircleCheck, X } from "lucide-react";

export type NoticeTone = "error" | "success";

export interface NoticeProps {
  /** Nothing is drawn while the message is empty, so a screen clears a notice by emptying it. */
  message?: string | null;
  /** "error" unless given; every other tone draws as a success. */
  tone?: NoticeTone;
  onDismiss?: () => void;
  /** Appended as given, without the override rule. */
  className?: string;
}

const toneClasses = {
  error: "border-red-200 bg-red-50 text-red-700",
  success: "border-green-200 bg-green-50 text-green-700",
};

export function Notice({ message, tone = "error", onDismiss, className }: NoticeProps) {
  if (!message) return null;
  const isError = tone === "error";
  const Icon = isError ? CircleAlert : CircleCheck;
  const classes = [
    "flex items-start gap-2 rounded-md border p-3 text-sm",
    isError ? toneClasses.error : toneClasses.success,
    className,
  ];
  return (
    <div role="alert" className={classes.filter(Boolean).join(" ")}>
      <Icon className="mt-0.5 size-4 shrink-0" />
      <span className="min-w-0 flex-1 wrap-break-word">{message}</span>
      {onDismiss && (
        <button
          type="button"
          aria-label="Dismiss"
          className="shrink-0 opacity-60 transition-opacity hover:opacity-100"
          onClick={onDismiss}
        >
          <X className="size-4" />
        </button>
      )}
    </div>
  );
}
