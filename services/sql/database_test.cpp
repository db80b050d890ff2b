/*
 * Tests databaseFile's name rules and Database from end to end: opening, binding JSON values,
 * failure texts, the one-statement and no-transaction rules, the time, answer, value and memory
 * limits, interrupting from another thread, and the authorizer's refusals. Most cases run on the
 * DatabaseTest fixture's test.db in a temporary folder. Limit tests open their own connection with
 * tuned Limits through openWith. readText looks at a file by its path rather than through the
 * Database under test, so its checks show what reached the file itself.
 */
#include "services/sql/database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "services/sql/database_name.h"
#include "services/sql/sql_test_support.h"

namespace vornik::services::sql {
namespace {

using nlohmann::json;

// The prefix match is case-sensitive, and the rest must be a non-empty bare name other than . or
// ..; every refusal carries the raw name in the same fixed text.
TEST(DatabaseName, ResolvesOnlyPlainFileNamesInsideTheFolder) {
  const std::filesystem::path folder = "/home/a/.config/com.vornik.demo";
  auto resolved = databaseFile("sqlite:typingtest.db", folder);
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(*resolved, folder / "typingtest.db");

  // The explicit length of 13 keeps the embedded NUL, which a plain literal would drop when the
  // string is built.
  const std::vector<std::string> refusedNames = {"typingtest.db",
                                                 "sqlite:",
                                                 "sqlite:.",
                                                 "sqlite:..",
                                                 "sqlite:../typingtest.db",
                                                 "sqlite:/etc/passwd",
                                                 "sqlite:sub/typingtest.db",
                                                 "sqlite:..\\x.db",
                                                 std::string("sqlite:a\0b.db", 13),
                                                 "SQLITE:typingtest.db"};
  for (const auto& name : refusedNames) {
    auto refused = databaseFile(name, folder);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), "invalid database name: " + name +
                                   " (expected \"sqlite:\" followed by a file name without "
                                   "folders)");
  }
}

class DatabaseTest : public ::testing::Test {
 protected:
  // An ASSERT failure in SetUp ends the test if the file cannot be opened; otherwise the database
  // is moved out of the Result.
  void SetUp() override {
    auto opened = Database::open(folder.path() / "test.db");
    ASSERT_TRUE(opened) << opened.error();
    database = std::move(opened).value();
  }

  // A failure comes back as the JSON string "FAILED: " plus the error, so one EXPECT_EQ against a
  // json expectation covers both rows and refusals.
  json selectOne(const std::string& query, const json& values) {
    auto rows = database->select(query, values);
    if (!rows) return "FAILED: " + rows.error();
    return json::parse(*rows);
  }

  TemporaryFolder folder;
  std::unique_ptr<Database> database;
};

// A statement that never ends, and one that never ends while it writes.
const std::string kEndless =
    "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r";
// Inserts into t, which every test that uses it creates first; like kEndless, it ends only when
// the time limit or an interrupt stops it.
const std::string kEndlessWrite =
    "INSERT INTO t WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
    "SELECT n FROM r";
// Rows without end, as fast as the engine makes them.
const std::string kEndlessRows =
    "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r";

// Uses EXPECT rather than ASSERT because the helper returns a value; it answers null when open
// fails.
std::unique_ptr<Database> openWith(const std::filesystem::path& file, const Limits& limits) {
  auto opened = Database::open(file, limits);
  EXPECT_TRUE(opened) << opened.error();
  return opened ? std::move(opened).value() : nullptr;
}

// Open makes both the nested folders and the file; the journal mode is read from the file by its
// path, and foreign keys through the new connection.
TEST(DatabaseOpen, CreatesFolderAndFileInWalModeWithForeignKeys) {
  TemporaryFolder folder;
  const auto file = folder.path() / "missing" / "com.vornik.demo" / "typingtest.db";
  auto opened = Database::open(file);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(readText(file, "PRAGMA journal_mode"), "wal");
  auto foreignKeys = (*opened)->select("PRAGMA foreign_keys", json::array());
  ASSERT_TRUE(foreignKeys) << foreignKeys.error();
  EXPECT_EQ(*foreignKeys, R"([{"foreign_keys":1}])");
}

// The refusal comes from open itself, not from a later statement, and uses the same "(code: N)
// text" form as statement failures.
TEST(DatabaseOpen, RefusesAFileThatIsNotADatabase) {
  TemporaryFolder folder;
  const auto file = folder.path() / "typingtest.db";
  std::ofstream(file) << "these are not the bytes of a database, and there are enough of them to "
                         "fill a header of one hundred bytes: 0123456789012345678901234567890";
  auto opened = Database::open(file);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "error returned from database: (code: 26) file is not a database");
}

// Text "42" stays text, booleans come back as 1 and 0, objects and arrays come back as their
// compact JSON text, and the embedded NUL survives because the length is passed. 9007199254740993
// is one more than 2^53, so it comes back exact only because it is bound as a 64-bit integer.
TEST_F(DatabaseTest, BindsEachJsonValueTypeAndReadsItBack) {
  struct Case {
    json value;
    json expected;
  };
  const Case cases[] = {
      {"text", "text"},
      {"", ""},
      {"42", "42"},  // text stays text
      {42, 42},
      {-7, -7},
      {9007199254740993LL, 9007199254740993LL},
      {2.5, 2.5},
      {nullptr, nullptr},
      {true, 1},
      {false, 0},
      {json::parse(R"({"name":"a"})"), R"({"name":"a"})"},
      {json::array({1, 2}), "[1,2]"},
      {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(selectOne("SELECT $1 AS v", json::array({value})), json::array({{{"v", expected}}}))
        << value.dump();
  }
}

// Values are chosen by the number in the parameter's name: "$2 AS a, $1 AS b" with ["one","two"]
// gives a = "two", and "$1" used twice reuses the first value. Extra values are ignored and
// quote-laden text stays data. Missing values, named or zero parameters and a non-list all fail.
TEST_F(DatabaseTest, NumbersParametersByTheirNumberNotTheirPlace) {
  struct Case {
    std::string query;
    json values;
    json expected;
  };
  const Case cases[] = {
      {"SELECT $2 AS a, $1 AS b", {"one", "two"}, json::parse(R"([{"a":"two","b":"one"}])")},
      {"SELECT $1 AS a, $1 AS b", {"x"}, json::parse(R"([{"a":"x","b":"x"}])")},
      {"SELECT ? AS a, ? AS b", {"p", "q"}, json::parse(R"([{"a":"p","b":"q"}])")},
      {"SELECT ?2 AS a", {"p", "q"}, json::parse(R"([{"a":"q"}])")},
      {"SELECT 1 AS a", {"unused"}, json::parse(R"([{"a":1}])")},
      {"SELECT $1 AS a", json::array({"'); DROP TABLE t; --"}),
       json::parse(R"([{"a":"'); DROP TABLE t; --"}])")},
      {"SELECT $2 AS a", {"only one"}, "FAILED: no value for query parameter $2 (1 given)"},
      {"SELECT $1 AS a", json::array(), "FAILED: no value for query parameter $1 (0 given)"},
      {"SELECT :name AS a",
       {"x"},
       "FAILED: unsupported query parameter :name (parameters are numbered: $1, $2, ...)"},
      {"SELECT $0 AS a",
       {"x"},
       "FAILED: unsupported query parameter $0 (parameters are numbered: $1, $2, ...)"},
      {"SELECT $1 AS a", json::object(), "FAILED: the query values must be a list"},
  };
  for (const auto& [query, values, expected] : cases) {
    EXPECT_EQ(selectOne(query, values), expected) << query;
  }
}

// The codes are extended ones, so the two constraint failures read 1555 and 1299 rather than one
// shared code; the failed COMMIT shows that no transaction is left open between commands.
TEST_F(DatabaseTest, EngineFailuresCarryTheExtendedCodeAndTheEngineText) {
  ASSERT_TRUE(
      database->execute("CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT NOT NULL)", json::array()));
  ASSERT_TRUE(database->execute("INSERT INTO t VALUES ('a', 'b')", json::array()));
  struct Case {
    std::string query;
    json values;
    std::string expected;
  };
  const Case cases[] = {
      {"SELEC 1", json::array(), "(code: 1) near \"SELEC\": syntax error"},
      {"SELECT * FROM missing", json::array(), "(code: 1) no such table: missing"},
      {"INSERT INTO t VALUES ($1, $2)", {"a", "c"}, "(code: 1555) UNIQUE constraint failed: t.k"},
      {"INSERT INTO t VALUES ($1, $2)",
       {"z", nullptr},
       "(code: 1299) NOT NULL constraint failed: t.v"},
      {"COMMIT", json::array(), "(code: 1) cannot commit - no transaction is active"},
  };
  for (const auto& [query, values, expected] : cases) {
    auto written = database->execute(query, values);
    ASSERT_FALSE(written) << query;
    EXPECT_EQ(written.error(), "error returned from database: " + expected);
  }
}

// Columns keep the select list's order (b before a) rather than a sorted order; NULL reads as
// null, a real as a number, and a blob as an array of byte values.
TEST_F(DatabaseTest, RowsKeepColumnOrderAndEngineOrder) {
  ASSERT_TRUE(database->execute("CREATE TABLE t (b TEXT, a TEXT)", json::array()));
  ASSERT_TRUE(database->execute("INSERT INTO t VALUES ('2', '1'), ('4', '3')", json::array()));
  auto rows =
      database->select("SELECT b, a, NULL AS z, 1.5 AS m FROM t ORDER BY b DESC", json::array());
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(*rows, R"([{"b":"4","a":"3","z":null,"m":1.5},{"b":"2","a":"1","z":null,"m":1.5}])");
  auto blob = database->select("SELECT x'00ff10' AS bytes", json::array());
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(*blob, R"([{"bytes":[0,255,16]}])");
}

// rowsAffected counts only the statement just run, so CREATE after the three-row insert answers 0.
// lastInsertId keeps the connection's last inserted id, 3, through statements that insert nothing,
// including a query that is only a comment.
TEST_F(DatabaseTest, ExecuteAnswersRowsChangedByThisStatementAndLastRowId) {
  struct Step {
    std::string query;
    std::int64_t rows;
    std::int64_t lastId;
  };
  const Step steps[] = {
      {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)", 0, 0},
      {"INSERT INTO t (v) VALUES ('a'), ('b'), ('c')", 3, 3},
      {"CREATE TABLE u (x)", 0, 3},  // not the previous statement's 3 again
      {"UPDATE t SET v = 'z' WHERE id > 1", 2, 3},
      {"DELETE FROM t WHERE id = 99", 0, 3},
      {"  -- nothing but a comment", 0, 3},
  };
  for (const auto& [query, rows, lastId] : steps) {
    auto written = database->execute(query, json::array());
    ASSERT_TRUE(written) << query << ": " << written.error();
    EXPECT_EQ(written->rowsAffected, rows) << query;
    EXPECT_EQ(written->lastInsertId, lastId) << query;
  }
}

// Each query starts with a valid statement; the count of 0 below shows that the refusal comes
// before that first INSERT runs.
TEST_F(DatabaseTest, RefusesASecondStatementBeforeRunningAnything) {
  ASSERT_TRUE(database->execute("CREATE TABLE t (v TEXT)", json::array()));
  for (const std::string query :
       {"INSERT INTO t VALUES ('x'); DROP TABLE t", "INSERT INTO t VALUES ('x');;DROP TABLE t",
        "INSERT INTO t VALUES ('x'); garbage"}) {
    auto written = database->execute(query, json::array());
    ASSERT_FALSE(written) << query;
    EXPECT_EQ(written.error(),
              "the query holds more than one statement; send one statement per command");
  }
  EXPECT_EQ(selectOne("SELECT count(*) AS n FROM t", json::array()), json::parse(R"([{"n":0}])"));
  // A trailing comment and an empty statement after the semicolon do not count as a second
  // statement.
  EXPECT_TRUE(database->execute("INSERT INTO t VALUES ('x'); -- done\n ; ", json::array()));
}

// BEGIN and SAVEPOINT are refused; readText then finds the later insert in the file, so that
// insert committed by itself.
TEST_F(DatabaseTest, NoTransactionOutlivesItsCommand) {
  ASSERT_TRUE(database->execute("CREATE TABLE t (v TEXT)", json::array()));
  for (const std::string query : {"BEGIN", "SAVEPOINT s"}) {
    auto begun = database->execute(query, json::array());
    ASSERT_FALSE(begun) << query;
    EXPECT_EQ(begun.error(),
              "a transaction cannot span commands; every statement commits by itself");
  }
  ASSERT_TRUE(database->execute("INSERT INTO t VALUES ('kept')", json::array()));
  EXPECT_EQ(readText(folder.path() / "test.db", "SELECT v FROM t"), "kept");
}

// The length of 22 keeps the NUL inside the query; the whole query is refused rather than cut at
// the NUL.
TEST_F(DatabaseTest, RefusesAQueryWithANulCharacter) {
  auto written = database->execute(std::string("SELECT 1;\0DROP TABLE x", 22), json::array());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "the query contains a NUL character");
}

// With a 200 ms limit, the endless read and the endless insert both fail with the same text naming
// the limit. The count of 0 afterwards shows that the insert was rolled back and that the
// connection still works.
TEST(DatabaseLimits, AStatementThatOutrunsTheTimeLimitStopsAndChangesNothing) {
  TemporaryFolder folder;
  Limits limits;
  limits.statementTime = std::chrono::milliseconds(200);
  auto database = openWith(folder.path() / "test.db", limits);
  ASSERT_TRUE(database->execute("CREATE TABLE t (n INTEGER)", json::array()));
  const std::string stopped =
      "the statement was stopped after running for 200 ms, the limit for one statement";
  auto read = database->select(kEndless, json::array());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), stopped);
  auto write = database->execute(kEndlessWrite, json::array());
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error(), stopped);
  // The connection goes on, and the stopped write left nothing behind.
  EXPECT_EQ(database->select("SELECT count(*) AS n FROM t", json::array()).value(), R"([{"n":0}])");
}

TEST(DatabaseLimits, InterruptStopsTheRunningStatementAndRefusesLaterOnes) {
  TemporaryFolder folder;
  auto database = openWith(folder.path() / "test.db", {});
  ASSERT_TRUE(database->execute("CREATE TABLE t (n INTEGER)", json::array()));
  // Each query gets a new connection to the same file, because an interrupted Database refuses
  // everything after the interrupt.
  for (const auto& query : {kEndless, kEndlessWrite}) {
    auto fresh = openWith(folder.path() / "test.db", {});
    // The statement runs on another thread while interrupt is called from this one.
    auto running =
        std::async(std::launch::async, [&] { return fresh->execute(query, json::array()); });
    // Whenever the interrupt lands, before or while the statement runs, it ends it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fresh->interrupt();
    // The 30-second wait keeps a statement that ignored the interrupt from hanging the test.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready) << query;
    const auto ended = running.get();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), "the statement was stopped: its database was closed while it ran");
    // The running statement and a later one fail with different texts: one was stopped while it
    // ran, the other never ran at all.
    auto later = fresh->execute("INSERT INTO t VALUES (1)", json::array());
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "the statement did not run: its database was closed");
  }
  // The interrupted endless insert left no rows in the file.
  EXPECT_EQ(readText(folder.path() / "test.db", "SELECT count(*) FROM t"), "0");
}

// With bounds of 100 rows and 4096 bytes, LIMIT 100 passes and LIMIT 101 fails. zeroblob(1500)
// writes "0," per byte: 7 + 2999 + 3 = 3009 bytes, while 2100 bytes give 4209. printf of 4090 x's
// makes 7 + 4090 + 3 = 4100 bytes; 4000 x's make 4010. char(1) is escaped as six bytes, 6000 in
// all. Endless 60-character rows take about 69 bytes each, so they reach the byte bound near row
// 59, before the row bound.
TEST(DatabaseLimits, AnswersPastTheRowOrByteLimitFailWithoutChangingAnything) {
  TemporaryFolder folder;
  Limits limits;
  limits.answerRows = 100;
  limits.answerBytes = 4096;
  auto database = openWith(folder.path() / "test.db", limits);
  ASSERT_TRUE(database->execute("CREATE TABLE t (n INTEGER)", json::array()));
  const std::string tooManyRows =
      "the result has more than 100 rows, more than one answer may carry; select fewer rows";
  const std::string tooLarge =
      "the result is larger than 4096 bytes, more than one answer may carry; select fewer rows "
      "or columns";
  struct Case {
    std::string query;
    std::string expected;  // empty: the rows come back
  };
  const Case cases[] = {
      {"SELECT n FROM (" + kEndlessRows + ") LIMIT 100", ""},
      {kEndlessRows, tooManyRows},
      {"SELECT n FROM (" + kEndlessRows + ") LIMIT 101", tooManyRows},
      {"SELECT zeroblob(1500) AS b", ""},          // "0," for each byte
      {"SELECT randomblob(1500) AS b", tooLarge},  // up to "255," for each
      {"SELECT zeroblob(2100) AS b", tooLarge},
      {"SELECT printf('%.*c', 4090, 'x') AS s", tooLarge},
      {"SELECT printf('%.*c', 4000, 'x') AS s", ""},
      {"SELECT printf('%.*c', 1000, char(1)) AS s", tooLarge},  // six bytes each as JSON
      {"SELECT printf('%.*c', 60, 'x') AS s FROM (" + kEndlessRows + ")", tooLarge},
      // Every row is written before the first comes back; stopping the answer undoes them.
      {"INSERT INTO t SELECT n FROM (" + kEndlessRows + ") LIMIT 500 RETURNING n", tooManyRows},
  };
  // An empty expectation means the rows must come back and must still fit within answerBytes.
  for (const auto& [query, expected] : cases) {
    auto rows = database->select(query, json::array());
    if (expected.empty()) {
      ASSERT_TRUE(rows) << query << ": " << rows.error();
      EXPECT_LE(rows->size(), limits.answerBytes);
    } else {
      ASSERT_FALSE(rows) << query;
      EXPECT_EQ(rows.error(), expected) << query;
    }
  }
  // The RETURNING insert that overran the row bound was undone, so t is still empty.
  EXPECT_EQ(database->select("SELECT count(*) AS n FROM t", json::array()).value(), R"([{"n":0}])");
}

// 50,000,000 bytes is under the default 64 MiB value length, so the value is made and the 32 MiB
// answer bound refuses it.
TEST(DatabaseLimits, AFiftyMegabyteValueIsRefusedWithTheDefaultLimits) {
  TemporaryFolder folder;
  auto database = openWith(folder.path() / "test.db", {});
  for (const std::string query :
       {"SELECT zeroblob(50000000) AS b", "SELECT printf('%.*c', 50000000, 'x') AS s"}) {
    auto rows = database->select(query, json::array());
    ASSERT_FALSE(rows) << query;
    EXPECT_EQ(rows.error(),
              "the result is larger than 32 MiB, more than one answer may carry; select fewer "
              "rows or columns");
  }
}

// With valueBytes at 1 MiB (1,048,576), exactly that many bytes pass and one more fails with code
// 18. hex and the doubling replace turn 600,000 bytes into 1,200,000, which is over the bound.
TEST(DatabaseLimits, AValueOverTheLengthLimitFailsAtOnce) {
  TemporaryFolder folder;
  Limits limits;
  limits.valueBytes = 1 << 20;
  auto database = openWith(folder.path() / "test.db", limits);
  const std::string tooBig = "error returned from database: (code: 18) string or blob too big";
  struct Case {
    std::string query;
    std::string expected;  // the rows, or the failure
  };
  const Case cases[] = {
      {"SELECT length(zeroblob(1048576)) AS n", R"([{"n":1048576}])"},
      {"SELECT length(zeroblob(1048577)) AS n", tooBig},
      // Without the limit this made a value of a gigabyte before anything looked at it.
      {"SELECT length(hex(zeroblob(499999999))) AS n", tooBig},
      {"SELECT length(hex(zeroblob(600000))) AS n", tooBig},
      {"SELECT length(randomblob(2000000)) AS n", tooBig},
      {"SELECT length(replace(printf('%.*c', 600000, 'x'), 'x', 'yy')) AS n", tooBig},
      // printf gives up on a text over the limit and answers NULL.
      {"SELECT length(printf('%.*c', 2000000, 'x')) AS n", R"([{"n":null}])"},
  };
  for (const auto& [query, expected] : cases) {
    auto rows = database->select(query, json::array());
    EXPECT_EQ(rows ? *rows : rows.error(), expected) << query;
  }
}

// Sets the engine's memory bound for one test and puts the one before back.
class EngineMemoryBound {
 public:
  // sqlite3_hard_heap_limit64 with a negative argument reads the current bound without changing
  // it, so the destructor can put that bound back even when the test fails.
  explicit EngineMemoryBound(std::int64_t bytes) : before_(sqlite3_hard_heap_limit64(-1)) {
    EXPECT_TRUE(limitEngineMemory(bytes));
  }
  ~EngineMemoryBound() { (void)limitEngineMemory(before_); }
  EngineMemoryBound(const EngineMemoryBound&) = delete;
  EngineMemoryBound& operator=(const EngineMemoryBound&) = delete;

 private:
  std::int64_t before_;
};

// Under a 48 MiB bound (50,331,648 bytes), three 20,000,000-byte blobs in one row need 60,000,000
// bytes, and so does the concatenated insert, though each value is under the 64 MiB length limit.
// Both fail with code 7, t stays empty, and a single 20 MB blob still fits.
TEST(DatabaseLimits, StatementsOverTheEngineMemoryBoundFailAndTheConnectionGoesOn) {
  TemporaryFolder folder;
  auto database = openWith(folder.path() / "test.db", {});
  ASSERT_TRUE(database->execute("CREATE TABLE t (v BLOB)", json::array()));
  const EngineMemoryBound bound(std::int64_t{48} << 20);
  const std::string outOfMemory = "error returned from database: (code: 7) out of memory";
  // Each value is within the length limit; together they are not within the bound.
  auto held = database->select(
      "SELECT length(a) + length(b) + length(c) AS n FROM (SELECT randomblob(20000000) AS a, "
      "randomblob(20000000) AS b, randomblob(20000000) AS c) ORDER BY 1",
      json::array());
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), outOfMemory);
  auto stored = database->execute(
      "INSERT INTO t VALUES (randomblob(30000000) || randomblob(30000000))", json::array());
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), outOfMemory);
  EXPECT_EQ(database->select("SELECT count(*) AS n FROM t", json::array()).value(), R"([{"n":0}])");
  EXPECT_EQ(database->select("SELECT length(randomblob(20000000)) AS n", json::array()).value(),
            R"([{"n":20000000}])");
}

TEST_F(DatabaseTest, RefusesStatementsThatReachOtherFilesOrChangeTheConnection) {
  ASSERT_TRUE(database->execute("CREATE TABLE t (v TEXT)", json::array()));
  const auto outside = folder.path() / "outside";
  std::filesystem::create_directory(outside);
  const auto elsewhere = (outside / "elsewhere.db").string();
  const std::string files =
      "ATTACH and VACUUM INTO are refused: the database cannot reach "
      "another file";
  const auto settings = [](const std::string& pragma) {
    return "PRAGMA " + pragma +
           " is refused: the connection's settings are fixed by the "
           "application";
  };
  struct Case {
    std::string query;
    std::string reason;
  };
  const Case cases[] = {
      {"ATTACH DATABASE '" + elsewhere + "' AS other", files},
      {"ATTACH 'file:" + elsewhere + "?mode=rwc' AS other", files},
      {"ATTACH ':memory:' AS other", files},
      {"DETACH DATABASE other", "DETACH is refused: the database cannot reach another file"},
      {"VACUUM INTO '" + elsewhere + "'", files},
      {"PRAGMA synchronous = OFF", settings("synchronous with a value")},
      {"PRAGMA main.synchronous(0)", settings("synchronous with a value")},
      {"pragma JOURNAL_MODE = delete", settings("JOURNAL_MODE with a value")},
      {"PRAGMA journal_mode = MEMORY", settings("journal_mode with a value")},
      {"PRAGMA foreign_keys = OFF", settings("foreign_keys with a value")},
      {"PRAGMA cache_size = -2000000", settings("cache_size with a value")},
      {"PRAGMA mmap_size = 1073741824", settings("mmap_size with a value")},
      {"PRAGMA mmap_size", settings("mmap_size")},
      {"PRAGMA temp_store = MEMORY", settings("temp_store with a value")},
      {"PRAGMA hard_heap_limit = 1", settings("hard_heap_limit with a value")},
      {"PRAGMA temp_store_directory = '" + outside.string() + "'",
       settings("temp_store_directory with a value")},
      {"PRAGMA writable_schema = ON", settings("writable_schema with a value")},
      {"PRAGMA wal_autocheckpoint = 0", settings("wal_autocheckpoint with a value")},
  };
  for (const auto& [query, reason] : cases) {
    auto refused = database->execute(query, json::array());
    ASSERT_FALSE(refused) << query;
    EXPECT_EQ(refused.error(),
              "error returned from database: (code: 23) not authorized (" + reason + ")")
        << query;
  }
  // The empty folder shows that no refused ATTACH or VACUUM INTO made a file there.
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  // The durability setting is what the application set.
  EXPECT_EQ(selectOne("PRAGMA synchronous", json::array()), json::parse(R"([{"synchronous":2}])"));
  EXPECT_EQ(selectOne("PRAGMA foreign_keys", json::array()),
            json::parse(R"([{"foreign_keys":1}])"));
}

TEST_F(DatabaseTest, KeepsTheReadOnlyPragmasAndThePlainVacuum) {
  ASSERT_TRUE(database->execute("CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT)", json::array()));
  struct Case {
    std::string query;
    json expected;
  };
  const Case cases[] = {
      {"PRAGMA journal_mode", json::parse(R"([{"journal_mode":"wal"}])")},
      {"PRAGMA user_version", json::parse(R"([{"user_version":0}])")},
      {"PRAGMA table_info(t)",
       json::parse(R"([{"cid":0,"name":"k","type":"TEXT","notnull":0,"dflt_value":null,"pk":1},
                       {"cid":1,"name":"v","type":"TEXT","notnull":0,"dflt_value":null,"pk":0}])")},
      {"SELECT name FROM pragma_table_info('t') ORDER BY cid",
       json::parse(R"([{"name":"k"},{"name":"v"}])")},
      {"PRAGMA quick_check", json::parse(R"([{"quick_check":"ok"}])")},
      {"VACUUM", json::array()},
  };
  for (const auto& [query, expected] : cases) {
    EXPECT_EQ(selectOne(query, json::array()), expected) << query;
  }
}

// fts3_tokenizer is refused whatever its arguments, bound or literal, and whatever the case of its
// name. CREATE VIRTUAL TABLE is refused for every module, including IF NOT EXISTS and the temp
// schema, while json_each can still read.
TEST_F(DatabaseTest, RefusesCodeAddressesAndVirtualTablesWhateverTheArguments) {
  const std::string tokenizer =
      "error returned from database: (code: 23) not authorized (the function fts3_tokenizer is "
      "refused: it hands out and calls code addresses)";
  const std::string virtualTable =
      "error returned from database: (code: 23) not authorized (CREATE VIRTUAL TABLE is refused: "
      "the application's databases use no virtual tables)";
  struct Case {
    std::string query;
    json values;
    std::string refusal;
  };
  const Case cases[] = {
      // Bound arguments pass the engine's own switch; literal ones it refuses itself.
      {"SELECT fts3_tokenizer($1, $2)", json::array({"p", "AAAAAAAA"}), tokenizer},
      {"SELECT fts3_tokenizer('simple', x'4141414141414141')", json::array(), tokenizer},
      {"SELECT hex(fts3_tokenizer($1))", json::array({"simple"}), tokenizer},
      {"SELECT FTS3_Tokenizer('simple')", json::array(), tokenizer},
      {"CREATE VIRTUAL TABLE t USING fts3(x, tokenize=p)", json::array(), virtualTable},
      {"CREATE VIRTUAL TABLE t USING fts4(x)", json::array(), virtualTable},
      {"CREATE VIRTUAL TABLE t USING fts5(x)", json::array(), virtualTable},
      {"CREATE VIRTUAL TABLE t USING rtree(id, a, b)", json::array(), virtualTable},
      {"CREATE VIRTUAL TABLE IF NOT EXISTS temp.t USING fts4(x)", json::array(), virtualTable},
  };
  for (const auto& [query, values, refusal] : cases) {
    auto refused = database->execute(query, values);
    ASSERT_FALSE(refused) << query;
    EXPECT_EQ(refused.error(), refusal) << query;
  }
  // Table-valued functions only read.
  EXPECT_EQ(selectOne("SELECT count(*) AS n FROM json_each('[1,2,3]')", json::array()),
            json::parse(R"([{"n":3}])"));
}

// A raw connection makes the file, and its handle closes at the end of the inner block, before
// open. The view and the trigger are stored without the application's checks, so the refusal must
// come when they are used; the insert fires the trigger and is undone, leaving t empty.
TEST(DatabaseOpen, AViewOrTriggerInTheFileCannotCallTheTokenizerEither) {
  TemporaryFolder folder;
  const auto file = folder.path() / "made-elsewhere.db";
  {
    // Written by another program, without the application's checks.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ConnectionHandle other(raw);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE t (v); CREATE VIEW v AS SELECT fts3_tokenizer('simple') "
                           "AS a; CREATE TRIGGER g AFTER INSERT ON t BEGIN SELECT "
                           "fts3_tokenizer('simple'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
  }
  auto database = openWith(file, {});
  ASSERT_TRUE(database);
  for (const std::string query : {"SELECT a FROM v", "INSERT INTO t VALUES (1)"}) {
    auto refused = database->execute(query, json::array());
    ASSERT_FALSE(refused) << query;
    EXPECT_NE(refused.error().find("fts3_tokenizer"), std::string::npos) << refused.error();
  }
  EXPECT_EQ(readText(file, "SELECT count(*) FROM t"), "0");
}

// The working folder is switched so the relative name lands in the temporary folder, and is
// switched back before the check; the file exists under the whole name, query part included.
TEST(DatabaseOpen, ANameThatLooksLikeAUriIsAPlainFile) {
  TemporaryFolder folder;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  // As a URI this would be a database in memory, gone with its connection.
  const std::string name = "file:settings.db?mode=memory";
  {
    auto database = openWith(name, {});
    ASSERT_TRUE(database);
    ASSERT_TRUE(database->execute("CREATE TABLE t (v TEXT)", json::array()));
  }
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / name));
}

}  // namespace
}  // namespace vornik::services::sql
