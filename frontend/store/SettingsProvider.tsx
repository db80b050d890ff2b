import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { saveSettings, type Settings } from "./settings";

export interface SettingsContextValue {
  settings: Settings;
  /** Saves the record, then shares it; on failure nothing is shared and the promise rejects. */
  updateSettings: (settings: Settings) => Promise<void>;
}

const SettingsContext = createContext<SettingsContextValue | null>(null);

export function SettingsProvider({
  initial,
  children,
}: {
  initial: Settings;
  children?: ReactNode;
}) {
  const [settings, setSettings] = useState<Settings>(initial);

  const updateSettings = useCallback(async (next: Settings) => {
    await saveSettings(next);
    setSettings(next);
  }, []);

  const value = useMemo(() => ({ settings, updateSettings }), [settings, updateSettings]);
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsContextValue {
  const value = useContext(SettingsContext);
  if (!value) throw new Error("useSettings needs a SettingsProvider around it.");
  return value;
}
