/*
 * Drives the sql service end to end through call and answerOf, using a fake host whose
 * configuration folder lies inside a temporary folder. The database file is checked afterwards
 * through a separate read-only connection. The fixture preloads kDb in setup and creates the
 * settings table, so each fixture test starts from an empty table. The tests cover setup checks,
 * Unicode round trips, column order, engine and argument errors, and concurrent loads and writes.
 * They also cover how close, exit and the limits end statements that would otherwise run without
 * end.
 */
#include "services/sql/sql_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "services/sql/sql_test_support.h"

namespace vornik::services::sql {
namespace {

using shell::Json;

// The "sqlite:" prefix is part of the name the commands take; the file it opens is configDir /
// "typingtest.db", as the fixture's file expects.
const std::string kDb = "sqlite:typingtest.db";
const std::string kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings (\n            setting_key TEXT PRIMARY KEY,\n"
    "            setting_value TEXT\n          )";
// The two upserts differ only in whitespace, so both write the same settings table through the
// same conflict rule.
const std::string kPreferenceUpsert =
    "INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2)\n       ON "
    "CONFLICT(setting_key) DO UPDATE SET setting_value = excluded.setting_value";
const std::string kPaperUpsert =
    "INSERT INTO settings (setting_key, setting_value) VALUES ($1, $2)\n     ON "
    "CONFLICT(setting_key) DO UPDATE SET setting_value = excluded.setting_value";
const std::string kSelectAll = "SELECT setting_key, setting_value FROM settings";
const std::string kSelectPaper = "SELECT setting_value FROM settings WHERE setting_key = $1";

Json preload(const std::string& name) { return {{"preload", Json::array({name})}}; }

// Every statement targets kDb; values default to the empty list, which the service treats like no
// values.
Json statement(const std::string& query, Json values = Json::array()) {
  return {{"db", kDb}, {"query", query}, {"values", std::move(values)}};
}

// Every windows-1252 control position U+0080..U+009F, as UTF-8.
std::string c1Controls() {
  // Each code yields the byte C2 followed by the code, so 0x85 becomes C2 85, and the whole text
  // is 32 characters in 64 bytes.
  std::string text;
  for (int code = 0x80; code <= 0x9F; ++code) {
    text += static_cast<char>(0xC2);
    text += static_cast<char>(code);
  }
  return text;
}

class SqlServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = service->setup(preload(kDb), host);
    ASSERT_TRUE(started) << started.error();
    // The answer [rowsAffected, lastInsertId] is [0, 0] because CREATE TABLE changes no rows and
    // inserts nothing.
    ASSERT_EQ(answerOf(call(*service, "execute", statement(kCreateTable))), Json::parse("[0, 0]"));
  }

  Json run(const std::string& command, Json args) {
    return answerOf(call(*service, command, std::move(args)));
  }

  TemporaryFolder folder;
  std::filesystem::path configDir = folder.path() / "config" / "com.vornik.demo";
  std::filesystem::path file = configDir / "typingtest.db";
  FakeServiceHost host{configDir};
  std::unique_ptr<shell::HostService> service = makeSqlService();
};

// The file and its journal mode are read through a connection of its own right after setup
// returns, so both must already exist by then, even though the parent folder was missing.
TEST(SqlServiceSetup, PreloadCreatesFolderAndWalFileBeforeSetupReturns) {
  TemporaryFolder folder;
  const auto configDir = folder.path() / "missing" / "com.vornik.demo";
  FakeServiceHost host(configDir);
  auto service = makeSqlService();
  auto started = service->setup(preload(kDb), host);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(std::filesystem::is_regular_file(configDir / "typingtest.db"));
  EXPECT_EQ(readText(configDir / "typingtest.db", "PRAGMA journal_mode"), "wal");
  service->exit();
}

TEST(SqlServiceSetup, FailsClearlyWhenTheFolderCannotBeCreated) {
  TemporaryFolder folder;
  // A regular file named config blocks creating config/com.vornik.demo, and the failure carries
  // the system's reason text.
  std::ofstream(folder.path() / "config") << "a regular file where the folder should be";
  const auto configDir = folder.path() / "config" / "com.vornik.demo";
  FakeServiceHost host(configDir);
  auto service = makeSqlService();
  auto started = service->setup(preload(kDb), host);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(),
            "failed to create the database folder " + configDir.string() + ": Not a directory");
}

TEST(SqlServiceSetup, RefusesMalformedSettingsAndNames) {
  TemporaryFolder folder;
  FakeServiceHost host(folder.path());
  const std::string badSettings = "invalid sql settings: preload must be a list of database names";
  // A text preload, an entry that is not text and settings given as a list all produce the one
  // settings message; a name with a folder part is refused by name.
  const std::pair<Json, std::string> cases[] = {
      {Json::parse(R"({"preload": "sqlite:typingtest.db"})"), badSettings},
      {Json::parse(R"({"preload": [7]})"), badSettings},
      {Json::parse(R"(["sqlite:typingtest.db"])"), badSettings},
      {preload("sqlite:../escape.db"),
       "invalid database name: sqlite:../escape.db (expected \"sqlite:\" followed by a file "
       "name without folders)"},
  };
  for (const auto& [settings, expected] : cases) {
    auto started = makeSqlService()->setup(settings, host);
    ASSERT_FALSE(started) << settings.dump();
    EXPECT_EQ(started.error(), expected);
  }
  // Null settings mean nothing to preload and still succeed.
  EXPECT_TRUE(makeSqlService()->setup(nullptr, host));
  // The refused escape name must not have created a file one level above the temporary folder.
  EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escape.db"));
}

TEST_F(SqlServiceTest, StoreStatementsRoundTripUnicodeUnchanged) {
  const std::string hindiName = "डेमो अभ्यर्थी";
  const std::string controls = c1Controls();
  const Json paper = {{"name", "पेपर " + controls}, {"content", hindiName + "\n\t\"" + controls}};
  const std::string paperText = paper.dump();

  // The first upsert inserts row 1 and the second row 2, so the answers are [1, 1] and [1, 2]. The
  // next two insert and then update english_font_size, and each counts one changed row.
  EXPECT_EQ(run("execute", statement(kPreferenceUpsert, {"organization_name", hindiName})),
            Json::parse("[1, 1]"));
  EXPECT_EQ(run("execute", statement(kPaperUpsert, {"demo_paper_hindi", paperText})),
            Json::parse("[1, 2]"));
  // The upsert replaces the value of an existing key.
  EXPECT_EQ(run("execute", statement(kPreferenceUpsert, {"english_font_size", "24"}))[0], 1);
  EXPECT_EQ(run("execute", statement(kPreferenceUpsert, {"english_font_size", controls}))[0], 1);

  // english_font_size holds the C1 controls written last, which shows the update replaced "24".
  const Json expectedAll = Json::array({
      {{"setting_key", "organization_name"}, {"setting_value", hindiName}},
      {{"setting_key", "demo_paper_hindi"}, {"setting_value", paperText}},
      {{"setting_key", "english_font_size"}, {"setting_value", controls}},
  });
  const Json all = run("select", statement(kSelectAll));
  EXPECT_EQ(all, expectedAll);
  // What the page receives is the answer's JSON text; it must carry the same characters.
  EXPECT_EQ(Json::parse(all.dump(-1, ' ', false, Json::error_handler_t::strict)), expectedAll);

  const Json one = run("select", statement(kSelectPaper, {"demo_paper_hindi"}));
  ASSERT_EQ(one, Json::array({{{"setting_value", paperText}}}));
  // The stored text parses back into the same object, so nothing along the way escaped or replaced
  // a character.
  EXPECT_EQ(Json::parse(one[0]["setting_value"].get<std::string>()), paper);
  // A key with no row answers the empty list, not null.
  EXPECT_EQ(run("select", statement(kSelectPaper, {"demo_paper_english"})), Json::array());
  // Read through a separate connection, the Hindi text is stored as plain UTF-8 rather than as
  // escaped JSON.
  EXPECT_EQ(readText(file,
                     "SELECT setting_value FROM settings WHERE setting_key = "
                     "'organization_name'"),
            hindiName);
}

TEST_F(SqlServiceTest, NullComesBackAsNull) {
  // A null value binds SQL NULL, which the select writes back as JSON null.
  run("execute", statement(kPreferenceUpsert, {"organization_name", nullptr}));
  EXPECT_EQ(run("select", statement(kSelectAll)),
            Json::parse(R"([{"setting_key":"organization_name","setting_value":null}])"));
}

TEST_F(SqlServiceTest, RowsKeepTheirColumnOrder) {
  const auto outcome =
      call(*service, "select", statement("SELECT 2 AS zeta, 1 AS alpha, 3 AS mid"));
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // The raw text is checked because parsing it into the Json type would sort the keys to alpha,
  // mid, zeta.
  const auto* text = std::get_if<shell::JsonText>(&outcome.value());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, R"([{"zeta":2,"alpha":1,"mid":3}])");
}

// The engine's result code and message arrive unchanged for execute and select alike.
TEST_F(SqlServiceTest, EngineFailureTextReachesThePageUnchanged) {
  EXPECT_EQ(run("execute", statement("SELEC 1")),
            "FAILED: error returned from database: (code: 1) near \"SELEC\": syntax error");
  EXPECT_EQ(run("select", statement("SELECT nope FROM settings")),
            "FAILED: error returned from database: (code: 1) no such column: nope");
}

TEST_F(SqlServiceTest, RefusesMalformedArgumentsAndUnknownDatabases) {
  // For execute, select and close the argument shape is checked before the database is looked up,
  // so an unloaded name is reported only once the arguments are well formed. load refuses a name
  // with a folder such as /tmp/elsewhere.db.
  const std::tuple<std::string, Json, std::string> cases[] = {
      {"execute", {{"query", "SELECT 1"}}, "invalid arguments of sql execute: db must be a text"},
      {"select", {{"db", kDb}}, "invalid arguments of sql select: query must be a text"},
      {"select",
       {{"db", kDb}, {"query", "SELECT 1"}, {"values", "x"}},
       "invalid arguments of sql select: values must be a list"},
      {"load", Json::object(), "invalid arguments of sql load: db must be a text"},
      {"load", {{"db", 5}}, "invalid arguments of sql load: db must be a text"},
      {"close", {{"db", 5}}, "invalid arguments of sql close: db must be a text"},
      {"execute", Json::array(), "invalid arguments of sql execute: db must be a text"},
      {"execute",
       {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}},
       "database sqlite:other.db is not loaded"},
      {"select",
       {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}},
       "database sqlite:other.db is not loaded"},
      {"close", {{"db", "sqlite:other.db"}}, "database sqlite:other.db is not loaded"},
      {"load",
       {{"db", "sqlite:/tmp/elsewhere.db"}},
       "invalid database name: sqlite:/tmp/elsewhere.db (expected \"sqlite:\" followed by a "
       "file name without folders)"},
  };
  for (const auto& [command, args, expected] : cases) {
    EXPECT_EQ(run(command, args), "FAILED: " + expected) << command << " " << args.dump();
  }
  // Values may be left out or null.
  EXPECT_EQ(run("select", {{"db", kDb}, {"query", "SELECT 1 AS one"}}),
            Json::parse(R"([{"one":1}])"));
  EXPECT_EQ(run("select", {{"db", kDb}, {"query", "SELECT 1 AS one"}, {"values", nullptr}}),
            Json::parse(R"([{"one":1}])"));
}

TEST_F(SqlServiceTest, LoadAnswersTheNameAndCloseForgetsIt) {
  EXPECT_EQ(run("load", {{"db", kDb}}), kDb);
  EXPECT_EQ(run("close", {{"db", kDb}}), true);
  // Closing the only connection lets the engine remove the write-ahead log file.
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  EXPECT_EQ(run("select", statement(kSelectAll)), "FAILED: database " + kDb + " is not loaded");
  EXPECT_EQ(run("load", {{"db", kDb}}), kDb);
  EXPECT_EQ(run("select", statement(kSelectAll)), Json::array());
  // An empty object has no db, so close ends every open database.
  EXPECT_EQ(run("close", Json::object()), true);
  EXPECT_EQ(run("select", statement(kSelectAll)), "FAILED: database " + kDb + " is not loaded");
}

TEST_F(SqlServiceTest, ParallelLoadsOfOneNameLeaveOneWorkingConnection) {
  std::vector<std::thread> loaders;
  std::atomic<int> answered{0};
  // Eight loads of one name race each other, and each must still answer the name.
  for (int i = 0; i < 8; ++i) {
    loaders.emplace_back([&] {
      if (run("load", {{"db", kDb}}) == kDb) ++answered;
    });
  }
  for (auto& loader : loaders) loader.join();
  EXPECT_EQ(answered, 8);

  EXPECT_EQ(run("execute", statement(kPreferenceUpsert, {"organization_name", "after"}))[0], 1);
  EXPECT_EQ(run("select", statement(kSelectAll)),
            Json::parse(R"([{"setting_key":"organization_name","setting_value":"after"}])"));
  // The engine removes the write-ahead log only when the last connection to the file closes,
  // so a connection left open by the race would keep it.
  EXPECT_EQ(run("close", {{"db", kDb}}), true);
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-shm"));
}

TEST_F(SqlServiceTest, ReplacingAConnectionLosesNoCommandInFlight) {
  // Four writers send 50 upserts each with distinct keys, 200 rows in all, while a fifth thread
  // reloads kDb 20 times. The final count of 200 shows that no write was lost or refused while
  // connections were replaced.
  constexpr int kWriters = 4;
  constexpr int kWritesEach = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int writer = 0; writer < kWriters; ++writer) {
    threads.emplace_back([&, writer] {
      for (int i = 0; i < kWritesEach; ++i) {
        const auto key = std::to_string(writer) + "-" + std::to_string(i);
        if (!call(*service, "execute", statement(kPreferenceUpsert, {key, "v"}))) ++failures;
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 20; ++i) {
      if (!call(*service, "load", {{"db", kDb}})) ++failures;
    }
  });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(run("select", statement("SELECT count(*) AS n FROM settings")),
            Json::array({{{"n", kWriters * kWritesEach}}}));
}

TEST_F(SqlServiceTest, ExitClosesEveryDatabaseAndLaterCommandsFailCleanly) {
  run("execute", statement(kPreferenceUpsert, {"organization_name", "kept"}));
  service->exit();
  // exit closed the connection, so the log is gone and the write is already in the main file.
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  EXPECT_EQ(readText(file, "SELECT setting_value FROM settings"), "kept");
  EXPECT_EQ(run("select", statement(kSelectAll)), "FAILED: database " + kDb + " is not loaded");
  // After exit the registry refuses new loads with its own message instead of reopening the file.
  EXPECT_EQ(run("load", {{"db", kDb}}), "FAILED: the database service has stopped");
}

// Starts a statement that never ends and waits until the engine runs it (a second statement
// queued behind it then waits too).
std::future<Json> startEndlessSelect(const shell::HostService& service) {
  // The recursive query has no end condition and count(*) needs every row, so the select never
  // produces a row by itself. The lambda holds the service by reference, so the service must
  // outlive the future.
  auto running = std::async(std::launch::async, [&service] {
    return answerOf(call(service, "select",
                         statement("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM "
                                   "r) SELECT count(*) FROM r")));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return running;
}

TEST_F(SqlServiceTest, CloseAndExitStopAStatementThatNeverEnds) {
  const std::string stopped =
      "FAILED: the statement was stopped: its database was closed while it ran";
  const std::string notRun = "FAILED: the statement did not run: its database was closed";
  // Three ways to end a database under a running statement: closing it by name, closing every
  // database, and exiting the service, which must come last.
  const std::pair<std::string, std::function<void()>> ends[] = {
      {"close",
       [&] {
         EXPECT_EQ(run("close", {{"db", kDb}}), true);
       }},
      {"close of every database", [&] { EXPECT_EQ(run("close", Json::object()), true); }},
      {"exit", [&] { service->exit(); }},
  };
  for (const auto& [how, end] : ends) {
    ASSERT_EQ(run("load", {{"db", kDb}}), kDb);  // exit comes last: no load after it
    auto endless = startEndlessSelect(*service);
    // The write is queued behind the endless select on the same database's worker.
    auto queued = std::async(std::launch::async, [&] {
      return run("execute", statement(kPreferenceUpsert, {"organization_name", "queued"}));
    });
    // The pause usually lets the write queue first; the check below also accepts it arriving after
    // the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    end();
    // Generous: "ends at all" is what counts; without the stop these would wait for ever.
    ASSERT_EQ(endless.wait_for(std::chrono::seconds(60)), std::future_status::ready) << how;
    ASSERT_EQ(queued.wait_for(std::chrono::seconds(60)), std::future_status::ready) << how;
    EXPECT_EQ(endless.get(), stopped) << how;
    const auto queuedAnswer = queued.get();
    // The write was queued behind the endless statement, or arrived after the close.
    EXPECT_TRUE(queuedAnswer == notRun ||
                queuedAnswer == "FAILED: database " + kDb + " is not loaded")
        << how << ": " << queuedAnswer;
    // No log file after each round shows that the connection really closed, even with a statement
    // running.
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal")) << how;
  }
  // Across all three rounds the queued write never ran, so the table is still empty.
  EXPECT_EQ(readText(file, "SELECT count(*) FROM settings"), "0");
}

TEST(SqlServiceLimits, LaterCommandsWaitOnlyForTheStatementTimeLimit) {
  TemporaryFolder folder;
  FakeServiceHost host(folder.path());
  Limits limits;
  // With a 300 ms statement limit the endless select is stopped by the limit alone, with no close,
  // and the SELECT 1 queued behind it then runs.
  limits.statementTime = std::chrono::milliseconds(300);
  auto service = makeSqlService(limits);
  ASSERT_TRUE(service->setup(preload(kDb), host));
  auto endless = startEndlessSelect(*service);
  // Queued behind the endless statement, it runs once that one has been stopped.
  EXPECT_EQ(answerOf(call(*service, "select", statement("SELECT 1 AS one"))),
            Json::parse(R"([{"one":1}])"));
  EXPECT_EQ(endless.get(),
            "FAILED: the statement was stopped after running for 300 ms, the limit for one "
            "statement");
  service->exit();
}

TEST_F(SqlServiceTest, AnAnswerTooLargeToCarryIsAnErrorAndTheServiceGoesOn) {
  // 50,000,000 bytes exceed the 32 MiB answer limit of 33,554,432 bytes, and the next query's
  // unbounded rows pass the 100000-row limit. Both are refused with a message instead of a partial
  // result.
  EXPECT_EQ(run("select", statement("SELECT randomblob(50000000) AS b")),
            "FAILED: the result is larger than 32 MiB, more than one answer may carry; select "
            "fewer rows or columns");
  EXPECT_EQ(run("select", statement("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                    "FROM r) SELECT n FROM r")),
            "FAILED: the result has more than 100000 rows, more than one answer may carry; "
            "select fewer rows");
  // The same connection still answers normally after both refusals.
  EXPECT_EQ(run("select", statement(kSelectAll)), Json::array());
  // An answer stopped at its limit leaves nothing that would keep the log from closing.
  EXPECT_TRUE(run("select", statement("SELECT zeroblob(50000000) AS b"))
                  .get<std::string>()
                  .starts_with("FAILED: the result is larger"));
  EXPECT_EQ(run("close", {{"db", kDb}}), true);
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
}

TEST_F(SqlServiceTest, RefusesAttachAndDurabilityPragmasWithoutTouchingOtherFolders) {
  const auto outside = folder.path() / "elsewhere.db";
  const std::vector<std::string> queries = {"ATTACH DATABASE '" + outside.string() + "' AS other",
                                            "VACUUM INTO '" + outside.string() + "'",
                                            "PRAGMA synchronous = OFF"};
  for (const auto& query : queries) {
    const auto answer = run("execute", statement(query));
    ASSERT_TRUE(answer.is_string()) << query;
    EXPECT_TRUE(answer.get<std::string>().starts_with(
        "FAILED: error returned from database: (code: 23) not authorized ("))
        << answer;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_EQ(readText(file, "PRAGMA journal_mode"), "wal");
}

}  // namespace
}  // namespace vornik::services::sql
