import { getDatabase } from "./database";
import { selectAllSettings, upsertPreference } from "./statements";

export interface Settings {
  organization_name: string;
  english_font_size: number;
  hindi_font_size: number;
}

export const defaultSettings: Readonly<Settings> = Object.freeze({
  organization_name: "",
  english_font_size: 24,
  hindi_font_size: 36,
});

interface SettingRow {
  [column: string]: unknown;
  setting_key: string;
  setting_value: string | null;
}

// A NULL value reads as the empty text.
function storedText(value: unknown): string {
  if (value === null || value === undefined) return "";
  return typeof value === "string" ? value : String(value);
}

// Number() trims exactly the white space we want (tabs, line ends, the Unicode space separators
// and U+FEFF), reads an empty remainder as 0, and accepts decimals and unsigned 0x/0o/0b numbers.
function storedSize(values: Map<string, string>, key: keyof Settings, fallback: number): number {
  const text = values.get(key);
  if (text === undefined) return fallback;
  const size = Number(text);
  return Number.isFinite(size) ? size : fallback;
}

/** Reads the preferences; missing or unreadable sizes fall back to the defaults. Never writes. */
export async function loadSettings(): Promise<Settings> {
  const database = await getDatabase();
  const rows = await database.select<SettingRow>(selectAllSettings);
  const values = new Map<string, string>();
  for (const row of rows) values.set(storedText(row.setting_key), storedText(row.setting_value));
  return {
    organization_name: values.get("organization_name") ?? defaultSettings.organization_name,
    english_font_size: storedSize(values, "english_font_size", defaultSettings.english_font_size),
    hindi_font_size: storedSize(values, "hindi_font_size", defaultSettings.hindi_font_size),
  };
}

/** Writes the fields one after another; a failure stops there and leaves earlier fields written. */
export async function saveSettings(settings: Settings): Promise<void> {
  const database = await getDatabase();
  const fields: Array<keyof Settings> = [
    "organization_name",
    "english_font_size",
    "hindi_font_size",
  ];
  for (const field of fields) {
    await database.execute(upsertPreference, [field, String(settings[field])]);
  }
}
