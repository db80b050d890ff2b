// The answer sheet's one layout: heading, details table, typed answer, declaration, signatures
// and footer, in this order, on the pages of a composer.
import { editionName } from "@/store/editionName";
import { devlysFontStack, isHindi } from "@/store";
import { SheetComposer, sheetColors, sheetFontStack, type SurfaceFactory } from "./composer";

/** Everything a sheet shows; made fresh for every save. Dates are ISO 8601 texts in UTC. */
export interface AnswerSheetData {
  organizationName: string;
  testName: string;
  testDate: string;
  completedOn: string;
  rollNumber: string;
  candidateName: string;
  candidateNameHindi: string;
  batchName: string;
  language: string;
  typedText: string;
}

export const sheetLabels = {
  en: {
    subtitle: "Typing Test Answer Sheet",
    date: "Date",
    time: "Time",
    roll: "Roll No.",
    name: "Name",
    medium: "Medium",
    batch: "Batch",
    typed: "Typed Answer",
    none: "(No text typed)",
    declarationTitle: "Candidate Declaration",
    declaration:
      "I hereby declare that the above typed matter is submitted by me and is correct to the best of my knowledge.",
    signature: "Signature",
    generated: "Generated on",
    english: "English",
    hindi: "Hindi",
  },
  hi: {
    subtitle: "टंकण परीक्षा उत्तर पत्रक",
    date: "दिनांक",
    time: "समय",
    roll: "अनुक्रमांक",
    name: "नाम",
    medium: "माध्यम",
    batch: "बैच",
    typed: "टंकित उत्तर",
    none: "(कोई पाठ टंकित नहीं किया गया)",
    declarationTitle: "अभ्यर्थी की घोषणा",
    declaration:
      "मैं घोषणा करता/करती हूँ कि उपर्युक्त टंकित सामग्री मेरे द्वारा प्रस्तुत की गई है तथा मेरी जानकारी के अनुसार सही है।",
    signature: "हस्ताक्षर",
    generated: "निर्मित",
    english: "English",
    hindi: "हिन्दी",
  },
} as const;

export type SheetLabels = (typeof sheetLabels)["en" | "hi"];

const locale = "en-IN";
export const englishBoxFamily = "'Courier New', monospace";

/** The calendar date in the computer's time zone, as 5/1/2026; empty stays empty. */
export function sheetDate(iso: string): string {
  return iso ? new Date(iso).toLocaleDateString(locale) : "";
}

/** The time in the computer's time zone, as 09:05 am; empty stays empty. */
export function sheetTime(iso: string): string {
  return iso
    ? new Date(iso).toLocaleTimeString(locale, { hour: "2-digit", minute: "2-digit" })
    : "";
}

/** The font of the answer box: DevLys only for typed Hindi text, which is stored DevLys-encoded. */
export function answerBoxFont(hindi: boolean, typedText: string) {
  if (!hindi) return { size: 15, family: englishBoxFamily };
  return { size: 22, family: typedText ? devlysFontStack : sheetFontStack };
}

/**
 * Lays the whole sheet out and returns its pages. `now` is the moment of the layout, printed in
 * the footer.
 */
export function buildAnswerSheet(
  data: AnswerSheetData,
  { createSurface, now = new Date() }: { createSurface?: SurfaceFactory; now?: Date } = {},
) {
  const hindi = isHindi(data.language);
  const labels: SheetLabels = hindi ? sheetLabels.hi : sheetLabels.en;
  const name = hindi ? data.candidateNameHindi || data.candidateName : data.candidateName;
  const sheet = new SheetComposer(createSurface);

  if (data.organizationName) {
    sheet.text(data.organizationName, {
      size: 14,
      color: sheetColors.soft,
      align: "center",
      gapAfter: 2,
    });
  }
  sheet.text(data.testName || "Typing Test", {
    size: 22,
    weight: 700,
    align: "center",
    lineHeight: 1.4,
  });
  sheet.text(labels.subtitle, { size: 13, color: sheetColors.muted, align: "center" });
  sheet.rule(6, 16);
  sheet.table([
    [labels.date, sheetDate(data.testDate)],
    [labels.time, sheetTime(data.completedOn)],
    [labels.roll, data.rollNumber],
    [labels.name, name],
    [labels.medium, hindi ? labels.hindi : labels.english],
    [labels.batch, data.batchName || "—"],
  ]);
  sheet.text(labels.typed, { size: 15, weight: 700, gapAfter: 4 });
  sheet.box(data.typedText || labels.none, {
    ...answerBoxFont(hindi, data.typedText),
    minHeight: 180,
  });
  sheet.ensure(160);
  sheet.text(labels.declarationTitle, { size: 11, weight: 700 });
  sheet.text(labels.declaration, { size: 10, color: sheetColors.soft });
  sheet.signatures([
    { caption: labels.signature },
    { caption: labels.name, value: name },
    { caption: labels.roll, value: data.rollNumber },
  ]);
  sheet.y += 12;
  sheet.text(`${labels.generated} ${now.toLocaleString(locale)} · ${editionName}`, {
    size: 10,
    color: sheetColors.faint,
    align: "center",
  });
  return sheet.pages;
}
