import { useRef } from "react";
import * as DialogPrimitive from "@radix-ui/react-dialog";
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
 * First step of the reset: a plain card over the page, modal like the dialogs (the focus stays
 * inside it, the page behind takes no input), without their look. Only "Cancel" closes it:
 * there is no close callback, so clicks beside the card and Escape do nothing, and a stray key
 * cannot skip the question.
 */
export function ResetOverlay({ text, onTextChange, onCancel }: ResetOverlayProps) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <DialogPrimitive.Root open>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 flex items-center justify-center bg-black/30 p-4">
          <DialogPrimitive.Content
            className="w-full max-w-sm space-y-3 rounded-lg bg-white p-5 shadow-lg outline-none"
            onOpenAutoFocus={(event) => {
              event.preventDefault();
              input.current?.focus();
            }}
            // The confirmation that follows takes the focus; nothing here gives it back.
            onCloseAutoFocus={(event) => event.preventDefault()}
          >
            <DialogPrimitive.Title asChild>
              <p className="font-semibold text-slate-800">{`Type ${resetWord} to confirm`}</p>
            </DialogPrimitive.Title>
            <DialogPrimitive.Description asChild>
              <p className="text-sm text-muted-foreground">
                {`This deletes all data in ${editionName} on this computer.`}
              </p>
            </DialogPrimitive.Description>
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
          </DialogPrimitive.Content>
        </DialogPrimitive.Overlay>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
