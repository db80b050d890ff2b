import type { Candidate } from "@/store";

/** One test run, carried in the navigation state under `demo`; never stored. */
export interface ExamSession {
  candidate: Candidate;
  /** The passage exactly as stored: no trimming, no change of line ends. */
  content: string;
  /** Test length in whole minutes. */
  minutes: number;
  paperName: string;
}

/** Navigation state of "/exam". */
export interface ExamRouteState {
  demo: ExamSession;
}

/** Navigation state of "/completed". */
export interface CompletedRouteState {
  demo: ExamSession;
  typedText: string;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

const candidateFields = [
  "roll_number",
  "name_english",
  "name_hindi",
  "language",
  "test_name",
  "batch_name",
] as const;

/**
 * The exam session in a history entry's state, or null when there is none. History state
 * survives reloads and can be anything, so its shape is checked before the screen trusts it.
 */
export function readExamSession(state: unknown): ExamSession | null {
  if (!isRecord(state) || !isRecord(state.demo)) return null;
  const { candidate, content, minutes, paperName } = state.demo;
  if (!isRecord(candidate)) return null;
  if (!candidateFields.every((field) => typeof candidate[field] === "string")) return null;
  if (typeof content !== "string" || typeof paperName !== "string") return null;
  if (typeof minutes !== "number" || !Number.isFinite(minutes) || minutes < 0) return null;
  return state.demo as unknown as ExamSession;
}
