// The SQL service under attack through the real executable, one row per attack: statements that
// never end against "close" and restart, answers too large to carry, and statements that would
// reach files outside the configuration folder or undo the durability setting. The front end's
// own statements, read from its source, still work.
import assert from "node:assert/strict";
import { mkdir, readdir, readFile, realpath } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  executablePath,
  hasEnded,
  launchApp,
  processOf,
  REPO_ROOT,
  residentBytes,
  sleep,
  waitUntil,
} from "./lib/harness.mjs";

const db = "sqlite:typingtest.db";
const endlessCount =
  "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r";
const endlessRows =
  "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r";
const stoppedByClose = "the statement was stopped: its database was closed while it ran";
const tooLarge =
  "the result is larger than 32 MiB, more than one answer may carry; select fewer rows or columns";
const notAuthorized = /^error returned from database: \(code: 23\) not authorized \(.+\)$/;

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
      const peak = await residentBytes(app.pid, "VmHWM");
      t.diagnostic(`peak resident memory of the host: ${Math.round(peak / 2 ** 20)} MiB`);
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
