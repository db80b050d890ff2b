import { useEffect, useId, useRef } from "react";
import { Button } from "@/components/ui/Button";
import { Input } from "@/components/ui/Input";
import { editionName } from "@/store/editionName";

/** The word that must be typed, exactly, before the reset can be confirmed. */
export const resetWord = "RESET";

export interface ResetOverlayProps {
  text: string;
  onTextChange: (text: string) => void;
  onCancel: () => void;
}

/**
 * First step of the reset. Only "Cancel" closes it: clicks beside the card and Escape do
 * nothing, so a stray key cannot skip the question.
 */
export function ResetOverlay({ text, onTextChange, onCancel }: ResetOverlayProps) {
  const input = useRef<HTMLInputElement>(null);
  const titleId = useId();
  useEffect(() => input.current?.focus(), []);
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-labelledby={titleId}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/30 p-4"
    >
      <div className="w-full max-w-sm space-y-3 rounded-lg bg-white p-5 shadow-lg">
        <p id={titleId} className="font-semibold text-slate-800">
          {`Type ${resetWord} to confirm`}
        </p>
        <p className="text-sm text-muted-foreground">
          {`This deletes all data in ${editionName} on this computer.`}
        </p>
        <Input
          ref={input}
          value={text}
          placeholder={resetWord}
          aria-label="Reset confirmation word"
          onChange={(event) => onTextChange(event.target.value)}
        />
        <div className="flex justify-end">
          <Button variant="outline" onClick={onCancel}>
            Cancel
          </Button>
        </div>
      </div>
    </div>
  );
}
