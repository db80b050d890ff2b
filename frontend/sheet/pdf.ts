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

/** RGB rows with the "Up" filter: each byte less the one above it, so blank rows are zeros. */
export function filteredRgbRows(rgba: Uint8ClampedArray, width: number, height: number) {
  const rowLength = 1 + 3 * width;
  const rows = new Uint8Array(rowLength * height);
  // Whole pixels compared at once: most of a page equals the row above, and its bytes stay 0.
  const pixels =
    rgba.byteOffset % 4 === 0
      ? new Uint32Array(rgba.buffer, rgba.byteOffset, width * height)
      : new Uint32Array(rgba.slice().buffer);
  for (let y = 0; y < height; y += 1) {
    const rowStart = y * rowLength;
    rows[rowStart] = 2;
    for (
      let x = 0, pixel = y * width, out = rowStart + 1;
      x < width;
      x += 1, pixel += 1, out += 3
    ) {
      if (y > 0 && pixels[pixel] === pixels[pixel - width]) continue;
      const here = pixel * 4;
      const above = y > 0 ? here - width * 4 : -1;
      rows[out] = rgba[here] - (above < 0 ? 0 : rgba[above]);
      rows[out + 1] = rgba[here + 1] - (above < 0 ? 0 : rgba[above + 1]);
      rows[out + 2] = rgba[here + 2] - (above < 0 ? 0 : rgba[above + 2]);
    }
  }
  return rows;
}

/** A zlib stream of the bytes, made by the platform's own compressor. */
export async function deflate(bytes: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([bytes as BlobPart])
    .stream()
    .pipeThrough(new CompressionStream("deflate"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/**
 * The page's samples, filtered and compressed without loss. Taking the samples directly spares
 * a PNG encoding that the PDF writer would only decode again.
 */
export const encodePage: PageEncoder = async (page) => {
  const ctx = page.getContext("2d");
  if (!ctx) throw new Error("Canvas is not available");
  const { data } = ctx.getImageData(0, 0, page.width, page.height);
  const rows = filteredRgbRows(data, page.width, page.height);
  return { width: page.width, height: page.height, stream: await deflate(rows) };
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

/** The PDF writer, loaded on first use so that it stays out of the start-up script. */
async function loadPdfWriter() {
  const { jsPDF } = await import("jspdf");
  const api = jsPDF.API as unknown as Record<string, unknown>;
  api[`process${pictureFormat}`] ??= storedPicture;
  return jsPDF;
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

/** The finished answer-sheet document of one record. */
export async function renderAnswerSheetPdf(data: AnswerSheetData): Promise<jsPDF> {
  await waitForSheetFonts();
  return assemblePdf(buildAnswerSheet(data));
}
