import { defaultSettings, type Settings } from "@/store";

interface SizeRule {
  fallback: number;
  min: number;
  max: number;
}

export const englishSize: SizeRule = {
  fallback: defaultSettings.english_font_size,
  min: 14,
  max: 48,
};
export const hindiSize: SizeRule = { fallback: defaultSettings.hindi_font_size, min: 18, max: 64 };

// Whole pixels, halves rounded up; 0 or not a number takes the default; then kept in range.
function cleanSize(value: number, rule: SizeRule): number {
  let size = Math.round(value);
  if (size === 0 || Number.isNaN(size)) size = rule.fallback;
  return Math.min(rule.max, Math.max(rule.min, size));
}

/** The record that a save stores: the name trimmed, the sizes whole and in range. */
export function cleanSettings(draft: Settings): Settings {
  return {
    organization_name: draft.organization_name.trim(),
    english_font_size: cleanSize(draft.english_font_size, englishSize),
    hindi_font_size: cleanSize(draft.hindi_font_size, hindiSize),
  };
}

// The record's fields in their own order, whatever order the object was built in.
function settingsJson(settings: Settings): string {
  return JSON.stringify({
    organization_name: settings.organization_name,
    english_font_size: settings.english_font_size,
    hindi_font_size: settings.hindi_font_size,
  });
}

/** A value changed and changed back is not a change. */
export function isDirty(draft: Settings, shared: Settings): boolean {
  return settingsJson(draft) !== settingsJson(shared);
}
