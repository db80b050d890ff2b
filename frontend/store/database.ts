import { invoke } from "@/host/bridge";
import { sharedAttempt } from "./sharedAttempt";
import { createSettingsTable, deleteAllSettings } from "./statements";

const connectionText = "sqlite:typingtest.db";

export type Row = Record<string, unknown>;

/** The database the host loaded for this run; every statement goes to it by name. */
export class DatabaseHandle {
  constructor(readonly name: string) {}

  async execute(query: string, values: string[] = []): Promise<void> {
    await invoke("plugin:sql|execute", { db: this.name, query, values });
  }

  select<T extends Row = Row>(query: string, values: string[] = []): Promise<T[]> {
    return invoke<T[]>("plugin:sql|select", { db: this.name, query, values });
  }
}

/** The run's database: loaded once, shared by overlapping callers, asked for again after a failure. */
export const getDatabase: () => Promise<DatabaseHandle> = sharedAttempt(async () => {
  const name = await invoke<string>("plugin:sql|load", { db: connectionText });
  return new DatabaseHandle(name);
});

/** Creates the settings table when missing, once per run. */
export const ensureSchema: () => Promise<void> = sharedAttempt(async () => {
  const database = await getDatabase();
  await database.execute(createSettingsTable);
});

/** Deletes every preference and stored paper; the table stays. */
export async function resetAllData(): Promise<void> {
  const database = await getDatabase();
  await database.execute(deleteAllSettings);
}
