export const languages = ["English", "Hindi"] as const;

export type Language = (typeof languages)[number];

/** Length of every test in minutes. */
export const testMinutes = 5;

export interface Candidate {
  roll_number: string;
  name_english: string;
  name_hindi: string;
  language: string;
  test_name: string;
  batch_name: string;
}

/** The edition's one candidate, as a fresh record each time. */
export function demoCandidate(language: string): Candidate {
  return {
    roll_number: "001",
    name_english: "Demo Candidate",
    name_hindi: "\u0921\u0947\u092e\u094b \u0905\u092d\u094d\u092f\u0930\u094d\u0925\u0940",
    language,
    test_name: "Demo Test",
    batch_name: "Demo Batch",
  };
}

export function isHindi(language: string): boolean {
  return language.toLowerCase() === "hindi";
}
