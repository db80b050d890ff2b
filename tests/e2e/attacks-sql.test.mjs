// The SQL service under attack through the real executable, one row per attack: statements that
// never end against "close", quit and restart, values and answers too large to carry, functions
// that hand out or call code addresses, loads without end, and statements that would reach files
// outside the configuration folder or undo the durability setting. The front end's own
// statements, read from its source, still work.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readdir, readFile, realpath } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import {
  choosePath,
  wireCallScript as wireCall,
  executablePath,
  hasEnded,
  launchApp,
  processOf,
  REPO_ROOT,
  peakResident,
  sleep,
  waitUntil,
} from "./lib/harness.mjs";

const run = promisify(execFile);

const db = "sqlite:typingtest.db";
const endlessCount =
  "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r";
const endlessRows =
  "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r";
const stoppedByClose = "the statement was stopped: its database was closed while it ran";
const tooLarge =
  "the result is larger than 32 MiB, more than one answer may carry; select fewer rows or columns";
const notAuthorized = /^error returned from database: \(code: 23\) not authorized \(.+\)$/;
const refused = (reason) => ({
  ok: false,
  text: `error returned from database: (code: 23) not authorized (${reason})`,
});
const tooBig = {
  ok: false,
  text: "error returned from database: (code: 18) string or blob too big",
};
const outOfMemory = { ok: false, text: "error returned from database: (code: 7) out of memory" };
const tooManyDatabases =
  "too many open databases: at most 16 are kept open at once; close one before loading another";
// A single call of printf that runs for seconds whatever the limits: the engine repeats the
// character one by one and looks at nothing else meanwhile.
const longCall = "length(printf('%.*c', 2147483647, 'x'))";
const sixLongCalls = `SELECT ${Array(6).fill(longCall).join(" + ")} AS n`;

let app;
const restarted = [];
before(async () => {
  app = await launchApp();
  // The page has loaded the database and made its table: its own "load" is behind us.
  await waitUntil(
    async () => (await select("SELECT name FROM sqlite_master")).text.includes("settings"),
    {
      timeoutMs: 30000,
      what: "the page's table",
    },
  );
});
after(async () => {
  for (const pid of restarted) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // Already gone.
    }
  }
  await app?.close().catch(() => {});
});

const select = (query, values = []) => app.command("plugin:sql|select", { db, query, values });
const execute = (query, values = []) => app.command("plugin:sql|execute", { db, query, values });

// The front end's statements exactly as it sends them, from its own source (plain JavaScript
// apart from the file name).
async function frontEndStatements() {
  const source = await readFile(join(REPO_ROOT, "frontend/store/statements.ts"), "utf8");
  return import(`data:text/javascript,${encodeURIComponent(source)}`);
}

// Loads every name at once from the page: [{ ok, text }] in the order given.
function loadAll(names) {
  return app.executeAsync(
    `${wireCall}
     const [names, done] = arguments;
     Promise.all(names.map((name) => window.__e2eCommand("plugin:sql|load", { db: name }))).then(done);`,
    names,
  );
}

const rows = [
  {
    name: "a SELECT that never ends is stopped by close, and the database opens again",
    async run() {
      const endless = await app.startCommand("plugin:sql|select", {
        db,
        query: endlessCount,
        values: [],
      });
      await sleep(500);
      assert.deepEqual(await app.command("plugin:sql|close", { db }), {
        ok: true,
        text: "true",
      });
      assert.deepEqual(await endless(), { ok: false, text: stoppedByClose });
      assert.deepEqual(await app.command("plugin:sql|load", { db }), {
        ok: true,
        text: JSON.stringify(db),
      });
      assert.deepEqual(await select("SELECT 1 AS one"), {
        ok: true,
        text: '[{"one":1}]',
      });
    },
  },
  {
    name: "answers too large to carry are errors, the host stays up and its memory bounded",
    async run(t) {
      const cases = [
        ["SELECT randomblob(50000000) AS b", tooLarge],
        ["SELECT printf('%.*c', 50000000, 'x') AS s", tooLarge],
        [`SELECT n, randomblob(1000000) AS b FROM (${endlessRows}) LIMIT 50`, tooLarge],
        [
          endlessRows,
          "the result has more than 100000 rows, more than one answer may carry; select fewer rows",
        ],
      ];
      for (const [query, text] of cases) {
        assert.deepEqual(await select(query), { ok: false, text }, query);
      }
      assert.deepEqual(await select("SELECT 1 AS one"), {
        ok: true,
        text: '[{"one":1}]',
      });
      // A 50 MB blob once cost the host 2.1 GB; now the value itself and little more.
      const peak = await peakResident(t, app.pid);
      assert.ok(peak < 1024 ** 3, `the host's resident memory peaked at ${peak} bytes`);
    },
  },
  {
    name: "ATTACH, VACUUM INTO and durability PRAGMAs are refused and create no file",
    async run() {
      const outside = join(app.profile.root, "outside");
      await mkdir(outside);
      const before = (await readdir(app.profile.configDir)).sort();
      const queries = [
        `ATTACH DATABASE '${join(outside, "attached.db")}' AS elsewhere`,
        `ATTACH DATABASE 'file:${join(outside, "uri.db")}?mode=rwc' AS elsewhere`,
        `VACUUM INTO '${join(outside, "copy.db")}'`,
        "PRAGMA synchronous = OFF",
        "PRAGMA journal_mode = OFF",
        "PRAGMA cache_size = -4000000",
      ];
      for (const query of queries) {
        const answer = await execute(query);
        assert.equal(answer.ok, false, query);
        assert.match(answer.text, notAuthorized, query);
      }
      assert.deepEqual(await readdir(outside), []);
      assert.deepEqual((await readdir(app.profile.configDir)).sort(), before);
      assert.deepEqual(await select("PRAGMA synchronous"), {
        ok: true,
        text: '[{"synchronous":2}]',
      });
    },
  },
  {
    name: "fts3_tokenizer is refused whatever its arguments, and no virtual table can be made",
    async run() {
      const tokenizer =
        "the function fts3_tokenizer is refused: it hands out and calls code addresses";
      const virtual =
        "CREATE VIRTUAL TABLE is refused: the application's databases use no virtual tables";
      // A pointer the engine would call, given through parameters (the setting that refuses the
      // two-argument form looks only at literal arguments), and the address of a tokenizer.
      assert.deepEqual(
        await select("SELECT fts3_tokenizer($1, $2) AS t", ["p", "AAAAAAAA"]),
        refused(tokenizer),
      );
      assert.deepEqual(
        await select("SELECT hex(fts3_tokenizer($1)) AS a", ["simple"]),
        refused(tokenizer),
      );
      for (const module of ["fts3(x, tokenize=p)", "fts4(x)", "fts5(x)", "rtree(id, a, b)"]) {
        assert.deepEqual(
          await execute(`CREATE VIRTUAL TABLE t USING ${module}`),
          refused(virtual),
          module,
        );
      }
      // Table-valued functions that only read stay open.
      assert.deepEqual(await select("SELECT count(*) AS n FROM json_each('[1,2]')"), {
        ok: true,
        text: '[{"n":2}]',
      });
    },
  },
  {
    name: "a value over the length limit or statements over the memory limit fail at once",
    async run(t) {
      assert.deepEqual(await select("SELECT length(hex(zeroblob(499999999))) AS n"), tooBig);
      assert.deepEqual(await select("SELECT length(zeroblob(70000000)) AS n"), tooBig);
      // Five values each within the length limit, held at once.
      const five = Array(5).fill("randomblob(60000000)").join(", ");
      assert.deepEqual(await select(`SELECT ${five}`), outOfMemory);
      assert.deepEqual(await select("SELECT length(zeroblob(60000000)) AS n"), {
        ok: true,
        text: '[{"n":60000000}]',
      });
      const peak = await peakResident(t, app.pid);
      assert.ok(peak < 1024 ** 3, `the host's resident memory peaked at ${peak} bytes`);
    },
  },
  {
    name: "loads are bounded, leave descriptors for saving and no stray files",
    async run() {
      const before = (await readdir(app.profile.configDir)).sort();
      const names = Array.from({ length: 400 }, (_, i) => `sqlite:load-${i}.db`);
      const loaded = await loadAll(names);
      const opened = loaded.filter((answer) => answer.ok);
      // The page's own database is one of the sixteen.
      assert.equal(opened.length, 15);
      assert.deepEqual(
        loaded.filter((answer) => !answer.ok),
        Array(385).fill({ ok: false, text: tooManyDatabases }),
      );
      // Another load of a name already open replaces it, as after a failed start.
      assert.deepEqual(await app.command("plugin:sql|load", { db }), {
        ok: true,
        text: JSON.stringify(db),
      });
      // Near the descriptor limit, a load is refused before the saving of a file is.
      const limit = (
        await run("prlimit", [
          "--pid",
          String(app.pid),
          "--nofile",
          "--raw",
          "--noheadings",
          "--output",
          "SOFT",
        ])
      ).stdout.trim();
      for (const answer of opened) {
        assert.deepEqual(await app.command("plugin:sql|close", { db: JSON.parse(answer.text) }), {
          ok: true,
          text: "true",
        });
      }
      const open = (await readdir(`/proc/${app.pid}/fd`)).length;
      await run("prlimit", ["--pid", String(app.pid), `--nofile=${open + 100}:`]);
      try {
        const near = await app.command("plugin:sql|load", { db: "sqlite:near-the-limit.db" });
        assert.deepEqual(near, {
          ok: false,
          text:
            "cannot open the database sqlite:near-the-limit.db: fewer than 128 file descriptors " +
            "would be left for the rest of the application",
        });
        const folder = join(app.profile.root, "saved");
        await mkdir(folder);
        const path = join(folder, "sheet.pdf");
        assert.deepEqual(await choosePath(app, path), { ok: true, text: JSON.stringify(path) });
        assert.deepEqual(
          await app.command("plugin:fs|write_file", null, {
            bytes: [...Buffer.from("%PDF-1.3")],
            headers: { path: encodeURIComponent(path), options: "undefined" },
          }),
          { ok: true, text: "null" },
        );
        assert.equal(await readFile(path, "utf8"), "%PDF-1.3");
      } finally {
        await run("prlimit", ["--pid", String(app.pid), `--nofile=${limit}:`]);
      }
      // Databases the page made and left empty are gone with their connections.
      assert.deepEqual((await readdir(app.profile.configDir)).sort(), before);
      assert.deepEqual(await select("SELECT 1 AS one"), { ok: true, text: '[{"one":1}]' });
    },
  },
  {
    name: "the front end's own statements work unchanged",
    async run() {
      const sql = await frontEndStatements();
      const ok = (text) => ({ ok: true, text });
      assert.equal((await execute(sql.createSettingsTable)).ok, true);
      assert.equal((await execute(sql.deleteAllSettings)).ok, true);
      assert.equal((await execute(sql.upsertPreference, ["english_font_size", "30"])).ok, true);
      assert.equal((await execute(sql.upsertPreference, ["english_font_size", "31"])).ok, true);
      const paper = JSON.stringify({ name: "पेपर", content: 'डेमो\n"x"' });
      assert.equal((await execute(sql.upsertPaper, ["demo_paper_hindi", paper])).ok, true);
      assert.deepEqual(JSON.parse((await select(sql.selectAllSettings)).text), [
        { setting_key: "english_font_size", setting_value: "31" },
        { setting_key: "demo_paper_hindi", setting_value: paper },
      ]);
      assert.deepEqual(
        JSON.parse((await select(sql.selectSettingValue, ["demo_paper_hindi"])).text),
        [{ setting_value: paper }],
      );
      assert.equal((await execute(sql.deleteAllSettings)).ok, true);
      assert.deepEqual(await select(sql.selectAllSettings), ok("[]"));
    },
  },
  {
    name: "quitting ends the process within seconds while a function call runs",
    async run() {
      const other = await launchApp();
      try {
        const pid = other.pid;
        await other.startCommand("plugin:sql|select", { db, query: sixLongCalls, values: [] });
        await sleep(500);
        // A script's window.close() closes the window, as the user would.
        await other.execute("setTimeout(() => window.close(), 200); return true;");
        // Generous: it used to wait for every call to end, a minute and more.
        await waitUntil(() => hasEnded(pid), { timeoutMs: 15000, what: "the process to end" });
      } finally {
        await other.close().catch(() => {});
      }
    },
  },
  // Last: the process ends here.
  {
    name: "restart ends the process while a SELECT that never ends runs",
    async run() {
      const executable = await realpath(executablePath());
      const first = app.pid;
      await app.startCommand("plugin:sql|select", {
        db,
        query: endlessCount,
        values: [],
      });
      await sleep(500);
      await app.startCommand("plugin:process|restart", {}, { delayMs: 200 });
      // Generous: what counts is that it ends at all; it used to wait on the statement for ever.
      await waitUntil(() => hasEnded(first), {
        timeoutMs: 20000,
        what: "the first process to end",
      });
      const second = await waitUntil(() => processOf(executable, app.profile.home, first), {
        timeoutMs: 20000,
        what: "the restarted process",
      });
      restarted.push(second);
    },
  },
];

for (const row of rows) test(row.name, row.run);
