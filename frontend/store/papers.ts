import { getDatabase } from "./database";
import { selectSettingValue, upsertPaper } from "./statements";

export interface QuestionPaper {
  name: string;
  content: string;
}

const sampleContent =
  "What makes the Indian Constitution enduring is its balance of stability and adaptability. " +
  "It is partly rigid and partly flexible, allowing Parliament to amend provisions as social, " +
  "economic, and technological conditions evolve while protecting its basic structure. " +
  "More than a legal text, it is a living guide that sustains democratic values, protects " +
  "minority and individual freedoms, and keeps the nation moving forward.";

/** Built-in papers by lower-case language name; Hindi has none. */
export const builtInPapers: Readonly<Record<string, Readonly<QuestionPaper>>> = Object.freeze({
  english: Object.freeze({ name: "Sample paper - Indian Constitution", content: sampleContent }),
});

export function paperKey(language: string): string {
  return "demo_paper_" + language.toLowerCase();
}

function builtInPaper(language: string): QuestionPaper | null {
  const key = language.toLowerCase();
  // Own entries only: a language named "constructor" must not find Object's members.
  if (!Object.hasOwn(builtInPapers, key)) return null;
  return { ...builtInPapers[key] };
}

function parseStoredPaper(text: string): QuestionPaper | null {
  try {
    const value: unknown = JSON.parse(text);
    // Only records are papers; the fields themselves are taken as they come.
    if (typeof value === "object" && value !== null && !Array.isArray(value)) {
      return value as QuestionPaper;
    }
  } catch {
    // unreadable: fall back below
  }
  return null;
}

/** The stored paper of a language, else its built-in paper, else null. */
export async function loadPaper(language: string): Promise<QuestionPaper | null> {
  const database = await getDatabase();
  const rows = await database.select<{ setting_value: unknown }>(selectSettingValue, [
    paperKey(language),
  ]);
  const stored = rows[0]?.setting_value;
  const paper = typeof stored === "string" && stored !== "" ? parseStoredPaper(stored) : null;
  return paper ?? builtInPaper(language);
}

/** Stores a language's paper; content that is only white space is refused and nothing is written. */
export async function savePaper(language: string, paper: QuestionPaper): Promise<void> {
  // trim() cuts exactly the white space we count as empty (U+200B and U+0085 are content).
  if (paper.content.trim() === "") throw new Error("The question paper is empty.");
  const database = await getDatabase();
  const json = JSON.stringify({ name: paper.name, content: paper.content });
  await database.execute(upsertPaper, [paperKey(language), json]);
}
