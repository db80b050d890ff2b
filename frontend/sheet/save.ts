// Saving the answer sheet: the PDF's bytes go where the user picks in the system's save dialog.
import { invoke } from "@/host/bridge";
import type { AnswerSheetData } from "./layout";
import { renderAnswerSheetPdf } from "./pdf";

export interface FileFilter {
  name: string;
  extensions: string[];
}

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
  const path = await invoke<string | null>("plugin:dialog|save", {
    options: { defaultPath: defaultName, ...(filter ? { filters: [filter] } : {}) },
  });
  if (typeof path !== "string") return null;
  const bytes = content instanceof Uint8Array ? content : new Uint8Array(content);
  await invoke("plugin:fs|write_file", bytes, {
    headers: {
      path: encodeURIComponent(path),
      // The write options as JSON text; there are none, and the service reads this as none.
      options: "undefined",
    },
  });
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
