// Real canvases for the sheet's tests in Node (@napi-rs/canvas, real text shaping), with every
// drawing call recorded together with the state it was drawn in.
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { createCanvas, GlobalFonts } from "@napi-rs/canvas";
import type { SheetContext, SheetSurface, SurfaceFactory } from "@/sheet/composer";

const require = createRequire(import.meta.url);
const fontFiles = join(
  dirname(require.resolve("@fontsource/noto-sans-devanagari/package.json")),
  "files",
);

let fontsRegistered = false;
/** The sheet's own face, as the page would load it: Devanagari and Latin at 400 and 700. */
export function registerSheetFonts() {
  if (fontsRegistered) return;
  fontsRegistered = true;
  for (const subset of ["devanagari", "latin"]) {
    for (const weight of [400, 700]) {
      GlobalFonts.registerFromPath(
        join(fontFiles, `noto-sans-devanagari-${subset}-${weight}-normal.woff2`),
        "Noto Sans Devanagari",
      );
    }
  }
}

export interface DrawCall {
  page: number;
  op: "fillRect" | "strokeRect" | "fillText";
  args: unknown[];
  font: string;
  fillStyle: unknown;
  strokeStyle: unknown;
  textAlign: string;
  textBaseline: string;
  lineWidth: number;
}

export interface RecordingCanvas {
  createSurface: SurfaceFactory;
  calls: DrawCall[];
  /** The text drawing calls, in order. */
  texts(): (DrawCall & { text: string; x: number; y: number })[];
}

/**
 * Canvases whose contexts record every drawing call; `failAt` makes that page's context null.
 * Unless `pixels` is set, each page draws on a tiny canvas: measuring and recording need no
 * pixels, and whole pages would make the tests slow on a busy machine.
 */
export function recordingCanvas({
  failAt,
  pixels = false,
}: { failAt?: number; pixels?: boolean } = {}): RecordingCanvas {
  registerSheetFonts();
  const calls: DrawCall[] = [];
  let pages = 0;
  const createSurface: SurfaceFactory = (width, height) => {
    const canvas = pixels ? createCanvas(width, height) : createCanvas(8, 8);
    const page = ++pages;
    return {
      width,
      height,
      getContext: () => {
        if (page === failAt) return null;
        const ctx = canvas.getContext("2d");
        // The font text exactly as the composer set it (the canvas reads it back normalised).
        let fontText = ctx.font;
        const record =
          (op: DrawCall["op"]) =>
          (...args: unknown[]) => {
            calls.push({
              page,
              op,
              args,
              font: fontText,
              fillStyle: ctx.fillStyle,
              strokeStyle: ctx.strokeStyle,
              textAlign: ctx.textAlign,
              textBaseline: ctx.textBaseline,
              lineWidth: ctx.lineWidth,
            });
            (ctx[op] as (...a: unknown[]) => void)(...args);
          };
        const overrides = {
          fillRect: record("fillRect"),
          strokeRect: record("strokeRect"),
          fillText: record("fillText"),
        };
        return new Proxy(ctx, {
          get: (target, key) =>
            key in overrides
              ? overrides[key as keyof typeof overrides]
              : typeof target[key as keyof typeof target] === "function"
                ? (target[key as keyof typeof target] as (...a: unknown[]) => unknown).bind(target)
                : target[key as keyof typeof target],
          set: (target, key, value) => {
            if (key === "font") fontText = value;
            return Reflect.set(target, key, value);
          },
        }) as unknown as SheetContext;
      },
    } satisfies SheetSurface;
  };
  return {
    createSurface,
    calls,
    texts: () =>
      calls
        .filter((call) => call.op === "fillText")
        .map((call) => ({
          ...call,
          text: call.args[0] as string,
          x: call.args[1] as number,
          y: call.args[2] as number,
        })),
  };
}
