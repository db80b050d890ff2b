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

export type PageEncoder = (page: SheetSurface) => Promise<Uint8Array>;

/** PNG bytes of a page canvas of the document. */
export const encodePng: PageEncoder = async (page) => {
  const canvas = page as unknown as HTMLCanvasElement;
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("The page could not be encoded as PNG");
  return new Uint8Array(await blob.arrayBuffer());
};

/** The PDF writer, loaded on first use so that it stays out of the start-up script. */
const loadPdfWriter = () => import("jspdf").then((module) => module.jsPDF);

export const pageNumberColour = [148, 163, 184] as const;

/** Puts each page picture on an A4 page of a new document, numbered "k / n" at its foot. */
export async function assemblePdf(
  pages: readonly SheetSurface[],
  encode: PageEncoder = encodePng,
): Promise<jsPDF> {
  const JsPdf = await loadPdfWriter();
  const doc = new JsPdf({ orientation: "portrait", unit: "mm", format: "a4" });
  const width = doc.internal.pageSize.getWidth();
  const height = doc.internal.pageSize.getHeight();
  for (const [index, page] of pages.entries()) {
    if (index > 0) doc.addPage();
    const png = await encode(page);
    // Flate keeps the text sharp and the page small; the alias spares hashing the picture.
    doc.addImage(png, "PNG", 0, 0, width, height, `page-${index + 1}`, "FAST");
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
