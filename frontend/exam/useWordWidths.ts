import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useState,
  type CSSProperties,
  type RefObject,
} from "react";
import { distinctWords, readWordWidths, type WordWidths } from "./passageMeasure";

/**
 * The widths of the passage's words in the text's font, measured once per passage, language and
 * text style, and again whenever a font finishes loading. While `measuring` holds, the caller
 * draws `WordMeasure` with `distinct` inside the text element; the widths are read before the
 * frame is shown. Until widths are known, `widths` is null; a text that was not laid out (hidden)
 * is measured again by `retry` once it has a size.
 */
export function useWordWidths(
  textRef: RefObject<HTMLElement | null>,
  words: readonly string[],
  hindi: boolean,
  textStyle: CSSProperties,
) {
  const [generation, setGeneration] = useState(0);
  // A new object for every passage, style and font change: what a measurement holds for.
  const key = useMemo(
    () => ({ words, hindi, textStyle, generation }),
    [words, hindi, textStyle, generation],
  );
  const [measured, setMeasured] = useState<{
    key: object;
    widths: WordWidths | null;
    laidOut: boolean;
  } | null>(null);
  const measuring = measured?.key !== key;
  const distinct = useMemo(() => (measuring ? distinctWords(words) : null), [measuring, words]);

  useLayoutEffect(() => {
    if (!measuring) return;
    const text = textRef.current;
    const measure = text?.querySelector<HTMLElement>("[data-measure]");
    const laidOut = !!text && text.getBoundingClientRect().width > 0;
    const widths = laidOut && measure && distinct ? readWordWidths(measure, distinct) : null;
    setMeasured({ key, widths, laidOut });
  }, [measuring, key, distinct, textRef]);

  const retry = useCallback(() => setGeneration((count) => count + 1), []);
  useEffect(() => {
    const fonts = typeof document.fonts === "object" ? document.fonts : null;
    fonts?.addEventListener("loadingdone", retry);
    return () => fonts?.removeEventListener("loadingdone", retry);
  }, [retry]);

  // While measuring again, the last widths stay in use.
  return {
    widths: measured?.widths ?? null,
    measuring,
    distinct,
    notLaidOut: !measuring && measured?.laidOut === false,
    retry,
  };
}
