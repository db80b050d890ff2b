import type { AnswerSheetData } from "@/sheet/layout";

// The built-in candidate's answer sheet, saved at 09:05 in Kolkata on 5 January 2026.
export function sampleSheet(overrides: Partial<AnswerSheetData> = {}): AnswerSheetData {
  return {
    organizationName: "Vornik Centre",
    testName: "Indian Constitution",
    testDate: "2026-01-05T03:35:07.000Z",
    completedOn: "2026-01-05T03:35:07.000Z",
    rollNumber: "001",
    candidateName: "Demo Candidate",
    candidateNameHindi: "डेमो अभ्यर्थी",
    batchName: "Demo Batch",
    language: "English",
    typedText: "The quick brown fox.",
    ...overrides,
  };
}
