// A stand-in for the host's SQL service in unit tests: records every command and keeps the
// settings table in a map. It understands only the store's exact statements, so a statement
// whose text drifts by one character fails loudly instead of passing.

export interface HostCall {
  name: string;
  args: unknown;
}

interface StatementArgs {
  db: string;
  query: string;
  values: unknown[];
}

interface PlannedFailure {
  name: string;
  text: string;
  when: (args: unknown) => boolean;
}

const createTable =
  "CREATE TABLE IF NOT EXISTS settings (\n" +
  " ".repeat(12) +
  "setting_key TEXT PRIMARY KEY,\n" +
  " ".repeat(12) +
  "setting_value TEXT\n" +
  " ".repeat(10) +
  ")";
const upsertTail = "ON CONFLICT(setting_key) DO UPDATE SET setting_value = excluded.setting_value";
const upsertHead = "INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2)\n";

export const statements = {
  createTable,
  deleteAll: "DELETE FROM settings",
  selectAll: "SELECT setting_key, setting_value FROM settings",
  selectOne: "SELECT setting_value FROM settings WHERE setting_key = $1",
  upsertPreference: upsertHead + " ".repeat(7) + upsertTail,
  upsertPaper: upsertHead + " ".repeat(5) + upsertTail,
};

export const databaseName = "sqlite:typingtest.db";

export class FakeSqlHost {
  readonly calls: HostCall[] = [];
  /** The settings table; null stands for a NULL value. */
  readonly rows = new Map<string, string | null>();
  tableExists = false;
  private failures: PlannedFailure[] = [];

  /** Makes the next matching command fail with the given host text. */
  failOnce(name: string, text: string, when: (args: unknown) => boolean = () => true): void {
    this.failures.push({ name, text, when });
  }

  callsNamed(name: string): HostCall[] {
    return this.calls.filter((call) => call.name === name);
  }

  /** The query texts and values of every statement sent, in order. */
  statements(): Array<{ query: string; values: unknown[] }> {
    return this.calls
      .filter((call) => call.name === "plugin:sql|execute" || call.name === "plugin:sql|select")
      .map((call) => {
        const { query, values } = call.args as StatementArgs;
        return { query, values };
      });
  }

  readonly invoke = async (name: string, args?: unknown): Promise<unknown> => {
    this.calls.push({ name, args });
    await Promise.resolve(); // answer asynchronously, like the real host
    const failure = this.failures.findIndex((f) => f.name === name && f.when(args));
    if (failure >= 0) {
      const [planned] = this.failures.splice(failure, 1);
      throw planned.text;
    }
    switch (name) {
      case "plugin:sql|load":
        return (args as { db: string }).db;
      case "plugin:sql|execute":
        return this.execute(args as StatementArgs);
      case "plugin:sql|select":
        return this.select(args as StatementArgs);
      default:
        throw `Command ${name} not found`;
    }
  };

  private checkDatabase(args: StatementArgs): void {
    if (args.db !== databaseName) throw `database ${args.db} not loaded`;
    if (!Array.isArray(args.values)) throw "values must be a list";
    if (args.query !== statements.createTable && !this.tableExists) {
      throw "error returned from database: (code: 1) no such table: settings";
    }
  }

  private execute(args: StatementArgs): [number, number] {
    this.checkDatabase(args);
    const { query, values } = args;
    if (query === statements.createTable && values.length === 0) {
      this.tableExists = true;
      return [0, 0];
    }
    if (query === statements.deleteAll && values.length === 0) {
      const removed = this.rows.size;
      this.rows.clear();
      return [removed, 0];
    }
    if (
      (query === statements.upsertPreference || query === statements.upsertPaper) &&
      values.length === 2 &&
      values.every((value) => typeof value === "string")
    ) {
      this.rows.set(values[0] as string, values[1] as string);
      return [1, this.rows.size];
    }
    throw `unexpected execute: ${JSON.stringify(args)}`;
  }

  private select(args: StatementArgs): unknown[] {
    this.checkDatabase(args);
    const { query, values } = args;
    if (query === statements.selectAll && values.length === 0) {
      return [...this.rows].map(([key, value]) => ({ setting_key: key, setting_value: value }));
    }
    if (query === statements.selectOne && values.length === 1) {
      const key = values[0] as string;
      return this.rows.has(key) ? [{ setting_value: this.rows.get(key) }] : [];
    }
    throw `unexpected select: ${JSON.stringify(args)}`;
  }
}
