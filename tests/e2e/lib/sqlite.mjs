// Reads the application's database with the sqlite3 tool, beside the running application.
import { runTool } from "./processes.mjs";

// The rows of `query` as objects keyed by column name.
export async function sqliteRows(file, query) {
  const { code, stdout, stderr } = await runTool("sqlite3", ["-json", file, query]);
  if (code !== 0) throw new Error(`sqlite3 ${file}: ${stderr.trim()}`);
  return stdout.trim() ? JSON.parse(stdout) : [];
}
