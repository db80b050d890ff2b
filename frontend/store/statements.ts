// The store's SQL, byte for byte as the database has always received it.

const upsertHead = "INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2)\n";
const upsertTail = "ON CONFLICT(setting_key) DO UPDATE SET setting_value = excluded.setting_value";

export const createSettingsTable =
  "CREATE TABLE IF NOT EXISTS settings (\n" +
  "            setting_key TEXT PRIMARY KEY,\n" +
  "            setting_value TEXT\n" +
  "          )";

export const deleteAllSettings = "DELETE FROM settings";

export const selectAllSettings = "SELECT setting_key, setting_value FROM settings";

export const selectSettingValue = "SELECT setting_value FROM settings WHERE setting_key = $1";

export const upsertPreference = upsertHead + "       " + upsertTail;

export const upsertPaper = upsertHead + "     " + upsertTail;
