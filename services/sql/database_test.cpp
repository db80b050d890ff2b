#include "services/sql/database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "services/sql/database_name.h"
#include "services/sql/sql_test_support.h"

namespace vornik::services::sql {
namespace {

using nlohmann::json;

TEST(DatabaseName, ResolvesOnlyPlainFileNamesInsideTheFolder) {
  const std::filesystem::path folder = "/home/a/.config/com.vornik.demo";
  auto resolved = databaseFile("sqlite:typingtest.db", folder);
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(*resolved, folder / "typingtest.db");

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
  void SetUp() override {
    auto opened = Database::open(folder.path() / "test.db");
    ASSERT_TRUE(opened) << opened.error();
    database = std::move(opened).value();
  }

  json selectOne(const std::string& query, const json& values) {
    auto rows = database->select(query, values);
    if (!rows) return "FAILED: " + rows.error();
    return json::parse(*rows);
  }

  TemporaryFolder folder;
  std::unique_ptr<Database> database;
};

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

TEST(DatabaseOpen, RefusesAFileThatIsNotADatabase) {
  TemporaryFolder folder;
  const auto file = folder.path() / "typingtest.db";
  std::ofstream(file) << "these are not the bytes of a database, and there are enough of them to "
                         "fill a header of one hundred bytes: 0123456789012345678901234567890";
  auto opened = Database::open(file);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "error returned from database: (code: 26) file is not a database");
}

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
  EXPECT_TRUE(database->execute("INSERT INTO t VALUES ('x'); -- done\n ; ", json::array()));
}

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

TEST_F(DatabaseTest, RefusesAQueryWithANulCharacter) {
  auto written = database->execute(std::string("SELECT 1;\0DROP TABLE x", 22), json::array());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "the query contains a NUL character");
}

}  // namespace
}  // namespace vornik::services::sql
