export {
  SheetComposer,
  sheetColors,
  sheetFontStack,
  type BoxOptions,
  type SheetSurface,
  type SignatureItem,
  type TextOptions,
} from "./composer";
export { buildAnswerSheet, sheetLabels, type AnswerSheetData } from "./layout";
export { renderAnswerSheetPdf } from "./pdf";
export {
  answerSheetFileName,
  pdfFilter,
  safeFileName,
  saveAnswerSheet,
  saveBytes,
  type FileFilter,
} from "./save";
