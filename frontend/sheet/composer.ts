// Paints the answer sheet onto raster pages: one write position, measured wrapping, and a new
// page whenever an element would pass the bottom margin. Units are half pixels: every size
// an element is given in units is drawn at twice that many pixels.
import { wrapText } from "./wrap";

export const sheetFontStack = "'Noto Sans Devanagari', 'Nirmala UI', Mangal, sans-serif";

export const sheetColors = {
  text: "#1e293b",
  muted: "#64748b",
  soft: "#475569",
  faint: "#94a3b8",
  line: "#cbd5e1",
  boxBg: "#f8fafc",
  headBg: "#1e293b",
} as const;

export type SheetColor = (typeof sheetColors)[keyof typeof sheetColors];

/** A4 at 192 pixels per inch. */
export const pageWidth = 1588;
export const pageHeight = 2246;
export const margin = 96;
export const contentWidth = pageWidth - 2 * margin;
export const bottomLimit = pageHeight - margin;
const centre = margin + contentWidth / 2;

/** What the composer draws with: the 2D context of a canvas, in a page or in Node. */
export interface SheetContext {
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  font: string;
  textBaseline: string;
  textAlign: string;
  fillRect(x: number, y: number, width: number, height: number): void;
  strokeRect(x: number, y: number, width: number, height: number): void;
  fillText(text: string, x: number, y: number): void;
  measureText(text: string): { width: number };
  getImageData(x: number, y: number, width: number, height: number): { data: Uint8ClampedArray };
}

export interface SheetSurface {
  width: number;
  height: number;
  getContext(
    type: "2d",
    options?: { alpha?: boolean; willReadFrequently?: boolean },
  ): SheetContext | null;
}

export type SurfaceFactory = (width: number, height: number) => SheetSurface;

/** A canvas of the page's document. */
export const documentSurface: SurfaceFactory = (width, height) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas as unknown as SheetSurface;
};

export interface TextOptions {
  size: number;
  weight?: number;
  color?: string;
  align?: "left" | "center";
  lineHeight?: number;
  gapAfter?: number;
}

export interface BoxOptions {
  size: number;
  family: string;
  minHeight: number;
}

export interface SignatureItem {
  caption: string;
  value?: string;
}

/** A CSS font text for a size in units. */
export function fontText(weight: number, size: number, family: string): string {
  return `${weight} ${size * 2}px ${family}`;
}

const tableFontSize = 12;
const tablePadding = 16;
const tableHeaderHeight = 68;
const tableLineStep = 36;
const boxPadding = 24;
const signatureGap = 32;
const signatureWidth = (contentWidth - 2 * signatureGap) / 3;
const signatureRowHeight = 88;

export class SheetComposer {
  readonly pages: SheetSurface[] = [];
  ctx!: SheetContext;
  y = margin;

  constructor(private readonly createSurface: SurfaceFactory = documentSurface) {
    this.newPage();
  }

  newPage(): void {
    const surface = this.createSurface(pageWidth, pageHeight);
    // Opaque: the page never shows through, so the picture needs no transparency.
    const ctx = surface.getContext("2d", { alpha: false, willReadFrequently: true });
    if (!ctx) throw new Error("Canvas is not available");
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, pageWidth, pageHeight);
    ctx.textBaseline = "top";
    this.pages.push(surface);
    this.ctx = ctx;
    this.y = margin;
  }

  /** Starts a new page unless `height` pixels fit above the bottom limit. */
  ensure(height: number): void {
    if (this.y + height > bottomLimit) this.newPage();
  }

  /** Lines of `text` no wider than `maxWidth`, in the font set on the current page. */
  wrap(text: string, maxWidth: number): string[] {
    return wrapText(text, maxWidth, (line) => this.ctx.measureText(line).width);
  }

  text(text: string, options: TextOptions): void {
    const { size, weight = 400, color = sheetColors.text, align = "left" } = options;
    const step = 2 * size * (options.lineHeight ?? 1.5);
    const font = fontText(weight, size, sheetFontStack);
    this.ctx.font = font;
    for (const line of this.wrap(text, contentWidth)) {
      this.ensure(step);
      // Set on every line: the line may be the first one on a fresh page.
      this.ctx.font = font;
      this.ctx.fillStyle = color;
      this.ctx.textAlign = align;
      this.ctx.fillText(line, align === "center" ? centre : margin, this.y);
      this.y += step;
    }
    this.ctx.textAlign = "left";
    this.y += 2 * (options.gapAfter ?? 0);
  }

  rule(before: number, after: number): void {
    this.y += 2 * before;
    this.ctx.fillStyle = sheetColors.line;
    this.ctx.fillRect(margin, this.y, contentWidth, 2);
    this.y += 2 * after;
  }

  /** One header row of labels over one row of values, never split across pages. */
  table(pairs: ReadonlyArray<readonly [string, string]>): void {
    const labelFont = fontText(600, tableFontSize, sheetFontStack);
    const valueFont = fontText(400, tableFontSize, sheetFontStack);
    const natural = pairs.map(([label, value]) => {
      this.ctx.font = labelFont;
      const labelWidth = this.ctx.measureText(label).width;
      this.ctx.font = valueFont;
      const valueWidth = this.ctx.measureText(value).width;
      return Math.max(labelWidth, valueWidth) + 2 * tablePadding;
    });
    const total = natural.reduce((sum, width) => sum + width, 0);
    const widths = natural.map((width) => (total > 0 ? (width / total) * contentWidth : 0));
    this.ctx.font = valueFont;
    const values = pairs.map(([, value], index) =>
      this.wrap(value, widths[index] - 2 * tablePadding),
    );
    const cellHeights = values.map((lines) =>
      Math.max(tableHeaderHeight, lines.length * tableLineStep + 2 * tablePadding),
    );
    // Cells of one or two lines fit the usual advance; a taller cell pushes what follows down
    // instead of running into it, keeping the two-line cell's gap of 4 px.
    const advance = Math.max(
      2 * tableHeaderHeight + 40,
      tableHeaderHeight + Math.max(...cellHeights) + 4,
    );
    this.ensure(Math.max(3 * tableHeaderHeight, advance));
    const { ctx, y } = this;
    let x = margin;
    pairs.forEach(([label], index) => {
      const width = widths[index];
      ctx.fillStyle = sheetColors.headBg;
      ctx.fillRect(x, y, width, tableHeaderHeight);
      ctx.font = labelFont;
      ctx.fillStyle = "#ffffff";
      ctx.fillText(label, x + tablePadding, y + tablePadding);

      ctx.strokeStyle = sheetColors.line;
      ctx.lineWidth = 2;
      ctx.strokeRect(x, y + tableHeaderHeight, width, cellHeights[index]);
      ctx.font = valueFont;
      ctx.fillStyle = sheetColors.text;
      values[index].forEach((line, k) => {
        ctx.fillText(
          line,
          x + tablePadding,
          y + tableHeaderHeight + tablePadding + k * tableLineStep,
        );
      });
      x += width;
    });
    this.y += advance;
  }

  /** A framed box of text, split into one framed segment per page when it is too long. */
  box(text: string, options: BoxOptions): void {
    // 3.2 x size, computed so that whole steps (15 -> 48) stay exact.
    const step = (options.size * 32) / 10;
    const font = fontText(400, options.size, options.family);
    this.ctx.font = font;
    const lines = this.wrap(text, contentWidth - 2 * boxPadding);
    let next = 0;
    let first = true;
    for (;;) {
      this.ensure(3 * step + 2 * boxPadding);
      const room = Math.max(1, Math.floor((bottomLimit - this.y - 2 * boxPadding) / step));
      const segment = lines.slice(next, next + room);
      next += segment.length;
      const last = next >= lines.length;
      let height = segment.length * step + 2 * boxPadding;
      if (first && last) height = Math.max(height, 2 * options.minHeight);

      const { ctx, y } = this;
      ctx.fillStyle = sheetColors.boxBg;
      ctx.fillRect(margin, y, contentWidth, height);
      ctx.strokeStyle = sheetColors.line;
      ctx.lineWidth = 2;
      ctx.strokeRect(margin, y, contentWidth, height);
      ctx.font = font;
      ctx.fillStyle = sheetColors.text;
      segment.forEach((line, k) =>
        ctx.fillText(line, margin + boxPadding, y + boxPadding + k * step),
      );
      this.y += height;
      if (last) break;
      this.newPage();
      first = false;
    }
    this.y += 20;
  }

  /** Signature lines with their captions, three to a row. */
  signatures(items: readonly SignatureItem[]): void {
    const font = fontText(400, 9, sheetFontStack);
    for (let start = 0; start < items.length; start += 3) {
      this.ensure(signatureRowHeight);
      const top = this.y;
      items.slice(start, start + 3).forEach((item, k) => {
        const x = margin + k * (signatureWidth + signatureGap);
        this.ctx.fillStyle = sheetColors.muted;
        this.ctx.fillRect(x, top + 52, signatureWidth, 2);
        const hasValue = item.value !== undefined && item.value !== "";
        this.ctx.font = font;
        this.ctx.fillStyle = hasValue ? sheetColors.text : sheetColors.muted;
        this.ctx.fillText(hasValue ? `${item.caption}: ${item.value}` : item.caption, x, top + 60);
      });
      this.y = top + signatureRowHeight;
    }
  }
}
