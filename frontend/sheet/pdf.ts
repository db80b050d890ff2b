// The answer sheet as a PDF: wait for the sheet's fonts, lay it out, and put each page on an
// A4 page as one full-page picture with its page number.
import type { jsPDF } from "jspdf";
import { buildAnswerSheet, type AnswerSheetData } from "./layout";
import type { SheetSurface } from "./composer";

// Each load names a face the sheet draws with; its sample text pulls in the faces that cover
// Devanagari and basic Latin (the faces are split by character range).
const fontLoads = [
  ["400 16px 'Noto Sans Devanagari'", "अनुकम्पा Aa"],
  ["600 16px 'Noto Sans Devanagari'", "अनुकम्पा Aa"],
  ["700 16px 'Noto Sans Devanagari'", "अनुकम्पा Aa"],
  ["22px 'Devlys 010'", "Hkkjr"],
] as const;

/** Waits until the sheet's faces are loaded or known to be missing; never fails. */
export async function waitForSheetFonts(fonts: FontFaceSet | undefined = document.fonts) {
  if (!fonts) return;
  // A face that cannot be loaded leaves its texts to the next family of their list.
  await Promise.allSettled(fontLoads.map(([font, sample]) => fonts.load(font, sample)));
  await fonts.ready.catch(() => undefined);
}

/**
 * A page's picture as the PDF stores it: the RGB samples, each row led by the PNG "Up" filter
 * byte, in one zlib stream. The page is opaque, so no transparency is kept.
 */
export interface PagePicture {
  width: number;
  height: number;
  stream: Uint8Array;
}

export type PageEncoder = (page: SheetSurface) => Promise<PagePicture>;

/**
 * RGB rows with the "Up" filter: each byte less the one above it, so blank rows are zeros.
 * `above` holds the RGBA samples of the row above the first one; the page's top row has none.
 */
export function filteredRgbRows(
  rgba: Uint8ClampedArray,
  width: number,
  height: number,
  above?: Uint8ClampedArray,
) {
  const rowLength = 1 + 3 * width;
  const rows = new Uint8Array(rowLength * height);
  // The row above and this band as one run of samples; above the page's top row stands a row of
  // zeros, as the filter defines. Whole pixels are compared at once: most of a page equals the
  // row above, and its bytes stay 0.
  const samples = new Uint8Array(4 * width * (height + 1));
  if (above) samples.set(above);
  samples.set(rgba, 4 * width);
  const pixels = new Uint32Array(samples.buffer);
  for (let y = 0; y < height; y += 1) {
    const rowStart = y * rowLength;
    rows[rowStart] = 2;
    for (let x = 0, pixel = (y + 1) * width, out = rowStart + 1; x < width; x += 1) {
      if (pixels[pixel] !== pixels[pixel - width]) {
        const here = pixel * 4;
        const up = here - width * 4;
        rows[out] = samples[here] - samples[up];
        rows[out + 1] = samples[here + 1] - samples[up + 1];
        rows[out + 2] = samples[here + 2] - samples[up + 2];
      }
      pixel += 1;
      out += 3;
    }
  }
  return rows;
}

// Rows read, filtered and compressed at a time: a page never needs all its samples at once,
// and the web view's compressor is slow only when fed in small pieces.
const bandRows = 256;

/**
 * The page's samples, filtered and compressed without loss, band by band. Taking the samples
 * directly spares a PNG encoding that the PDF writer would only decode again.
 */
export const encodePage: PageEncoder = async (page) => {
  const ctx = page.getContext("2d");
  if (!ctx) throw new Error("Canvas is not available");
  const { width, height } = page;
  const compressor = new CompressionStream("deflate");
  const writer = compressor.writable.getWriter();
  const compressed = new Response(compressor.readable).arrayBuffer();
  // A failed write fails the reading side too; it is reported from there.
  compressed.catch(() => undefined);
  let above: Uint8ClampedArray | undefined;
  for (let top = 0; top < height; top += bandRows) {
    const rows = Math.min(bandRows, height - top);
    const { data } = ctx.getImageData(0, top, width, rows);
    await writer.write(filteredRgbRows(data, width, rows, above) as Uint8Array<ArrayBuffer>);
    above = data.slice((rows - 1) * width * 4);
  }
  await writer.close();
  return { width, height, stream: new Uint8Array(await compressed) };
};

// The writer learns one more picture format: a page picture, already compressed, stored as is.
const pictureFormat = "SHEETPAGE";
const pictures = new WeakMap<Uint8Array, PagePicture>();

interface WriterPicture {
  alias: string;
  index: number;
  data: string;
  width: number;
  height: number;
  bitsPerComponent: number;
  colorSpace: string;
  filter: string;
  decodeParameters: string;
}

function storedPicture(stream: Uint8Array, index: number, alias: string): WriterPicture {
  const picture = pictures.get(stream);
  if (!picture) throw new Error("Unknown page picture");
  // The writer keeps stream data as a string of byte values.
  let data = "";
  for (let start = 0; start < stream.length; start += 8192) {
    data += String.fromCharCode(...stream.subarray(start, start + 8192));
  }
  return {
    alias,
    index,
    data,
    width: picture.width,
    height: picture.height,
    bitsPerComponent: 8,
    colorSpace: "DeviceRGB",
    filter: "FlateDecode",
    decodeParameters: `/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns ${picture.width}`,
  };
}

let pdfWriter: Promise<typeof jsPDF> | null = null;

/**
 * The PDF writer, loaded once, on first use or ahead of it (`prepareAnswerSheet`), so that it
 * stays out of the start-up script. A load that failed is tried again next time.
 */
function loadPdfWriter(): Promise<typeof jsPDF> {
  pdfWriter ??= import("jspdf").then(
    ({ jsPDF: writer }) => {
      const api = writer.API as unknown as Record<string, unknown>;
      api[`process${pictureFormat}`] ??= storedPicture;
      return writer;
    },
    (failure: unknown) => {
      pdfWriter = null;
      throw failure;
    },
  );
  return pdfWriter;
}

/**
 * Gets what the first sheet would otherwise wait for ready ahead of it: the PDF writer and the
 * sheet's fonts. Never fails; a writer that cannot load fails the save itself.
 */
export async function prepareAnswerSheet(fonts: FontFaceSet | undefined = document.fonts) {
  await Promise.allSettled([loadPdfWriter(), waitForSheetFonts(fonts)]);
}

export const pageNumberColour = [148, 163, 184] as const;

/** Puts each page picture on an A4 page of a new document, numbered "k / n" at its foot. */
export async function assemblePdf(
  pages: readonly SheetSurface[],
  encode: PageEncoder = encodePage,
): Promise<jsPDF> {
  const JsPdf = await loadPdfWriter();
  const doc = new JsPdf({ orientation: "portrait", unit: "mm", format: "a4" });
  const width = doc.internal.pageSize.getWidth();
  const height = doc.internal.pageSize.getHeight();
  for (const [index, page] of pages.entries()) {
    if (index > 0) doc.addPage();
    const picture = await encode(page);
    pictures.set(picture.stream, picture);
    // The alias spares the writer hashing the picture to find repeats.
    doc.addImage(picture.stream, pictureFormat, 0, 0, width, height, `page-${index + 1}`);
    doc.setFont("helvetica", "normal");
    doc.setFontSize(8);
    doc.setTextColor(...pageNumberColour);
    doc.text(`${index + 1} / ${pages.length}`, width / 2, 291, { align: "center" });
  }
  return doc;
}

/**
 * Gives the pages' pixel memory back at once. A page is 14 MB of pixels; a canvas left to the
 * garbage collector holds them until it runs, which may be many sheets later, and the engine's
 * allocator keeps what was freed late rather than returning it.
 */
export function releasePages(pages: readonly SheetSurface[]) {
  for (const page of pages) {
    page.width = 0;
    page.height = 0;
  }
}

/** The finished answer-sheet document of one record. */
export async function renderAnswerSheetPdf(data: AnswerSheetData): Promise<jsPDF> {
  await waitForSheetFonts();
  const pages = buildAnswerSheet(data);
  try {
    return await assemblePdf(pages);
  } finally {
    // The document holds its own compressed copy of every page.
    releasePages(pages);
  }
}
