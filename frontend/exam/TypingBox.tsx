import { memo, useCallback, useEffect, useRef, type CSSProperties, type RefObject } from "react";
import { preventDefault } from "./blockedActions";

interface TypingBoxProps {
  boxRef: RefObject<HTMLTextAreaElement | null>;
  hindi: boolean;
  textStyle: CSSProperties;
  disabled: boolean;
  onType: (text: string) => void;
}

/**
 * The candidate's box. Left uncontrolled on purpose: the page never writes its text, and a
 * controlled box would have its whole text copied back into the element on every keystroke.
 * Layout alone gives it its height: its place takes what the card has left (at least 250 px),
 * and the box, positioned inside that place, fills it without its own content taking part in
 * the card's layout, so a keystroke lays out the box and nothing around it.
 */
export const TypingBox = memo(function TypingBox({
  boxRef,
  hindi,
  textStyle,
  disabled,
  onType,
}: TypingBoxProps) {
  return (
    <div className="relative min-h-[250px] flex-1">
      <textarea
        ref={boxRef}
        aria-label="Typing box"
        className={
          hindi
            ? "absolute inset-0 block size-full resize-none bg-transparent leading-relaxed text-foreground outline-none placeholder:text-foreground/50 disabled:opacity-50"
            : "absolute inset-0 block size-full resize-none bg-transparent font-mono leading-relaxed text-foreground outline-none placeholder:text-foreground/50 disabled:opacity-50"
        }
        style={textStyle}
        placeholder={hindi ? "Vkbi djsa ---" : "Start typing here..."}
        spellCheck={false}
        autoCorrect="off"
        autoCapitalize="off"
        disabled={disabled}
        onChange={(event) => onType(event.target.value)}
        onPaste={preventDefault}
        onCopy={preventDefault}
        onCut={preventDefault}
      />
    </div>
  );
});

/**
 * The typing box's focus: in the box when the screen opens, and back in it after a resume.
 * `focusSoon` waits for the redraw that enables the box (a disabled box takes no focus).
 */
export function useTypingBoxFocus() {
  const boxRef = useRef<HTMLTextAreaElement>(null);
  const timer = useRef<number | undefined>(undefined);

  useEffect(() => {
    boxRef.current?.focus();
    return () => window.clearTimeout(timer.current);
  }, []);

  const focusSoon = useCallback(() => {
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => boxRef.current?.focus(), 0);
  }, []);

  return { boxRef, focusSoon };
}
