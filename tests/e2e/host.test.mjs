// The host as the page meets it: command routing and refusals, the version query, the page
// scripts, the first start's database (its files readable by their owner alone) and a start-up
// that cannot open its database.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { lstat, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchApp, runApp, waitUntil, xdotool } from "./lib/harness.mjs";

let app;
before(async () => {
  // Started with a umask that lets everyone read and write what it creates: the database's
  // files must come out private all the same.
  const umask = process.umask(0);
  try {
    app = await launchApp();
  } finally {
    process.umask(umask);
  }
});
after(() => app?.close());

// Sends one command the way the page bridge does; `key` replaces the run's key when given
// ("" sends none).
async function call(name, args = {}, options = {}) {
  const { ok, text } = await app.command(name, args, options);
  return { ok, body: text };
}

const db = "sqlite:typingtest.db";

test('a first start creates "com.vornik.demo/typingtest.db" with its table and titles the page', async () => {
  const file = join(app.profile.configDir, "typingtest.db");
  await waitUntil(() => existsSync(file), { what: "the database file" });
  const header = (await readFile(file)).subarray(0, 16).toString("latin1");
  assert.equal(header, "SQLite format 3\0");
  await waitUntil(async () => (await app.title()) === "Vornik Demo", { what: "the title" });
  const tables = await waitUntil(async () => {
    const answer = await call("plugin:sql|select", {
      db,
      query: "SELECT name FROM sqlite_master WHERE type = 'table'",
      values: [],
    });
    return answer.body.includes("settings") && answer;
  });
  assert.deepEqual(JSON.parse(tables.body), [{ name: "settings" }]);

  // The open database keeps its log and the log's index beside it.
  const modes = {};
  for (const name of ["", "typingtest.db", "typingtest.db-wal", "typingtest.db-shm"]) {
    const mode = (await lstat(join(app.profile.configDir, name))).mode & 0o7777;
    modes[name || "com.vornik.demo"] = mode.toString(8);
  }
  assert.deepEqual(modes, {
    "com.vornik.demo": "700",
    "typingtest.db": "600",
    "typingtest.db-wal": "600",
    "typingtest.db-shm": "600",
  });
});

test("routes granted commands and refuses the rest with the host's texts", async () => {
  const cases = [
    ["plugin:app|version", {}, { ok: true, body: '"0.2.0"' }],
    [
      "plugin:fs|read_file",
      { path: "/etc/passwd" },
      { ok: false, body: "Command plugin:fs|read_file not allowed by ACL" },
    ],
    [
      "plugin:process|exit",
      { code: 3 },
      { ok: false, body: "Command plugin:process|exit not allowed by ACL" },
    ],
    ["foo", {}, { ok: false, body: "Command foo not found" }],
  ];
  for (const [name, args, expected] of cases) {
    assert.deepEqual(await call(name, args), expected, name);
  }
});

test("does not execute a command sent without the run's key or with another key", async () => {
  const write = (value, key) =>
    call(
      "plugin:sql|execute",
      {
        db,
        query: "INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2)",
        values: [`probe-${value}`, value],
      },
      { key },
    );
  assert.equal((await write("none", "")).ok, false);
  assert.equal((await write("wrong", "0".repeat(32))).ok, false);
  assert.equal((await write("right")).ok, true);
  const rows = await call("plugin:sql|select", {
    db,
    query: "SELECT setting_value FROM settings WHERE setting_key LIKE 'probe-%'",
    values: [],
  });
  assert.deepEqual(JSON.parse(rows.body), [{ setting_value: "right" }]);
});

test("the page's alert shows no dialog and returns", async () => {
  const before = await xdotool("search", "--onlyvisible", "--pid", String(app.pid));
  const result = await app.execute(
    'const started = Date.now(); alert("x"); return Date.now() - started;',
  );
  assert.ok(result < 2000, `alert returned after ${result} ms`);
  await new Promise((resolve) => setTimeout(resolve, 500));
  const afterAlert = await xdotool("search", "--onlyvisible", "--pid", String(app.pid));
  assert.equal(afterAlert, before);
});

test("the page's confirm goes to the dialog service through the bridge, which refuses it", async () => {
  const answer = await app.executeAsync(
    `const done = arguments[0];
     confirm("Leave?").then((yes) => done({ yes }), (refusal) => done({ refusal: String(refusal) }));`,
  );
  assert.deepEqual(answer, { refusal: "Command plugin:dialog|message not allowed by ACL" });
});

test("a database that cannot be created stops the start-up with the sql failure and 101", async () => {
  const blocker = join(app.profile.root, "not-a-folder");
  await writeFile(blocker, "a regular file where the configuration folder should be");
  const run = await runApp({ env: { XDG_CONFIG_HOME: blocker } });
  assert.equal(run.code, 101);
  assert.equal(run.windowSeen, false);
  assert.match(
    run.stderr,
    /^error while running Vornik Demo: PluginInitialization\("sql", ".+"\)$/m,
  );
});
