export { getDatabase, ensureSchema, resetAllData, DatabaseHandle, type Row } from "./database";
export { defaultSettings, loadSettings, saveSettings, type Settings } from "./settings";
export { SettingsProvider, useSettings, type SettingsContextValue } from "./SettingsProvider";
export { builtInPapers, loadPaper, paperKey, savePaper, type QuestionPaper } from "./papers";
export {
  demoCandidate,
  isHindi,
  languages,
  testMinutes,
  type Candidate,
  type Language,
} from "./candidate";
export { devlysFontStack } from "./fonts";
export { formatClock } from "./formatClock";
export { errorMessage } from "./errorMessage";
export { readAppVersion } from "./appVersion";
export { askSavePath, writeFileBytes, type FileFilter } from "./savedFiles";
export {
  checkForUpdate,
  downloadAndInstall,
  restartApp,
  type DownloadEvent,
  type UpdateRecord,
} from "./updater";
