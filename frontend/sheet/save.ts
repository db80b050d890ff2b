// Saving the answer sheet: the PDF's bytes go where the user picks in the system's save dialog.
import { askSavePath, writeFileBytes, type FileFilter } from "@/store";
import type { AnswerSheetData } from "./layout";

export type { FileFilter };
import { renderAnswerSheetPdf } from "./pdf";

export interface SaveTarget {
  defaultName: string;
  filter?: FileFilter;
}

export const pdfFilter: FileFilter = { name: "PDF", extensions: ["pdf"] };

/**
 * A name as a safe part of a file name: blanks at the ends cut, each run of blanks one "_",
 * then everything but ASCII letters, digits, "_" and "-" removed; `fallback` when nothing is left.
 */
export function safeFileName(text: string, fallback: string): string {
  // JavaScript's whitespace (trim, \s) is exactly the blank class of typed text.
  const cleaned = text
    .trim()
    .replace(/\s+/g, "_")
    .replace(/[^A-Za-z0-9_-]/g, "");
  return cleaned || fallback;
}

/** The name the save dialog proposes: roll number (or "000"), "_", the cleaned name, ".pdf". */
export function answerSheetFileName(data: Pick<AnswerSheetData, "rollNumber" | "candidateName">) {
  return `${data.rollNumber || "000"}_${safeFileName(data.candidateName ?? "", "candidate")}.pdf`;
}

/**
 * Asks the user where to save through the host's save dialog, then has the host write the bytes
 * there. Resolves with the path written, or null when the dialog was cancelled.
 */
export async function saveBytes(
  content: Uint8Array | ArrayBuffer,
  { defaultName, filter }: SaveTarget,
): Promise<string | null> {
  const path = await askSavePath(defaultName, filter);
  if (path === null) return null;
  await writeFileBytes(path, content instanceof Uint8Array ? content : new Uint8Array(content));
  return path;
}

/** Composes the sheet's PDF, then saves it. Resolves with the path, or null when cancelled. */
export async function saveAnswerSheet(data: AnswerSheetData): Promise<string | null> {
  const doc = await renderAnswerSheetPdf(data);
  return saveBytes(doc.output("arraybuffer"), {
    defaultName: answerSheetFileName(data),
    filter: pdfFilter,
  });
}
