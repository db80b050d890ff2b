/*
 * Checks the registry of open databases, and a connection's stop, against real files in a
 * temporary folder. Tests drive the registry through load, run, close and stop. selectOn queues a
 * task on a database's worker and blocks on a promise until that task has answered. The tests
 * cover the cap on open databases under racing loads, the descriptor reserve, and the removal of
 * empty files a page's load created. The last test checks that stopping does not wait out a
 * statement caught in one long call. Each test builds its own folder and registry, and
 * DescriptorLimit lowers the process limit only for its own scope.
 */
#include "services/sql/connection_registry.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "services/sql/descriptors.h"
#include "services/sql/sql_test_support.h"

namespace vornik::services::sql {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using shell::testing::namesIn;

// Runs a statement on the named database's worker and gives its rows or its failure.
std::string selectOn(ConnectionRegistry& registry, const std::string& name,
                     const std::string& query) {
  // The task captures this promise by reference, so selectOn must wait for the answer before
  // returning; when run fails the task was never queued and nothing sets it.
  std::promise<std::string> answered;
  auto answer = answered.get_future();
  auto queued = registry.run(name, [&answered, query](Database& database) {
    auto rows = database.select(query, json::array());
    answered.set_value(rows ? *rows : rows.error());
  });
  if (!queued) return queued.error();
  return answer.get();
}

// The message matches reserveSlot's text only while openDatabases is 3, as the tests using it set.
const std::string kTooMany =
    "too many open databases: at most 3 are kept open at once; close one before loading another";

TEST(SqlConnectionRegistry, KeepsAtMostTheLimitOpenAndAnOpenNameLoadsAgain) {
  TemporaryFolder folder;
  Limits limits;
  limits.openDatabases = 3;
  ConnectionRegistry registry(folder.path(), limits);
  for (const std::string name : {"sqlite:a.db", "sqlite:b.db", "sqlite:c.db"}) {
    ASSERT_TRUE(registry.load(name)) << name;
  }
  // The fourth name is refused in reserveSlot, before ensureDescriptorRoom or Database::open, so
  // no file for it may appear.
  auto refused = registry.load("sqlite:d.db");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTooMany);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "d.db"));
  // Loading a name again, as the page does after a failure, replaces its connection.
  ASSERT_TRUE(registry.load("sqlite:a.db"));
  EXPECT_EQ(selectOn(registry, "sqlite:a.db", "SELECT 1 AS one"), R"([{"one":1}])");
  // Closing b frees one slot: a, c and d make the count 3 again.
  ASSERT_TRUE(registry.close("sqlite:b.db"));
  EXPECT_TRUE(registry.load("sqlite:d.db"));
  EXPECT_EQ(registry.openCount(), 3u);
}

TEST(SqlConnectionRegistry, LoadsAtTheSameTimeStillKeepToTheLimit) {
  TemporaryFolder folder;
  Limits limits;
  limits.openDatabases = 3;
  ConnectionRegistry registry(folder.path(), limits);
  std::atomic<int> opened{0};
  std::atomic<int> refusedForCount{0};
  std::vector<std::thread> loaders;
  // 24 threads race for 3 slots; reserveSlot counts opening_ and open_ together under one lock, so
  // exactly 3 load and the other 21 must fail with kTooMany, while any other failure would count
  // as neither.
  for (int i = 0; i < 24; ++i) {
    loaders.emplace_back([&, i] {
      auto loaded = registry.load("sqlite:n" + std::to_string(i) + ".db");
      if (loaded) {
        ++opened;
      } else if (loaded.error() == kTooMany) {
        ++refusedForCount;
      }
    });
  }
  for (auto& loader : loaders) loader.join();
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(refusedForCount, 21);
  EXPECT_EQ(registry.openCount(), 3u);
}

// Lowers the process's limit of open descriptors for one test and puts it back.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &before_);
    rlimit lowered = before_;
    lowered.rlim_cur = soft;
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &before_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit before_{};
};

TEST(SqlConnectionRegistry, LeavesDescriptorsForTheRestOfTheApplication) {
  TemporaryFolder folder;
  ConnectionRegistry registry(folder.path(), {});
  ASSERT_TRUE(registry.load("sqlite:kept.db"));
  const auto left = descriptorsLeft();
  ASSERT_TRUE(left);
  rlimit current{};
  getrlimit(RLIMIT_NOFILE, &current);
  // Descriptors in use now: the soft limit minus those still free.
  const auto open = current.rlim_cur - *left;
  {
    // A soft limit of open + 100 leaves 100 free, below the 128 + 3 = 131 that
    // ensureDescriptorRoom asks for, so the load is refused while kept.db still answers; once the
    // scope restores the limit the same load succeeds.
    const DescriptorLimit limit(open + 100);
    auto refused = registry.load("sqlite:more.db");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "cannot open the database sqlite:more.db: fewer than 128 file descriptors would be "
              "left for the rest of the application");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "more.db"));
    EXPECT_EQ(selectOn(registry, "sqlite:kept.db", "SELECT 1 AS one"), R"([{"one":1}])");
  }
  EXPECT_TRUE(registry.load("sqlite:more.db"));
}

TEST(SqlConnectionRegistry, ADatabaseThePageMadeAndLeftEmptyLeavesNoFiles) {
  TemporaryFolder folder;
  {
    // Made by someone else before: never the registry's to remove.
    auto before = Database::open(folder.path() / "found.db");
    ASSERT_TRUE(before);
  }
  ConnectionRegistry registry(folder.path(), {});
  // A settings load erases its name from created_, so preloaded.db stays although it holds
  // nothing.
  ASSERT_TRUE(registry.load("sqlite:preloaded.db", ConnectionRegistry::Loader::settings));
  for (const std::string name : {"sqlite:empty.db", "sqlite:kept.db", "sqlite:found.db"}) {
    ASSERT_TRUE(registry.load(name)) << name;
  }
  // The table gives kept.db a schema entry, so holdsNothing keeps it. found.db existed before its
  // load and never enters created_. Only empty.db is removed, at its close; stop then closes the
  // rest, whose -wal and -shm files go with their last connection.
  EXPECT_EQ(selectOn(registry, "sqlite:kept.db", "CREATE TABLE t (v TEXT)"), "[]");
  EXPECT_EQ(namesIn(folder.path()),
            (std::vector<std::string>{"empty.db", "empty.db-shm", "empty.db-wal", "found.db",
                                      "found.db-shm", "found.db-wal", "kept.db", "kept.db-shm",
                                      "kept.db-wal", "preloaded.db", "preloaded.db-shm",
                                      "preloaded.db-wal"}));
  ASSERT_TRUE(registry.close("sqlite:empty.db"));
  registry.stop();
  EXPECT_EQ(namesIn(folder.path()),
            (std::vector<std::string>{"found.db", "kept.db", "preloaded.db"}));
}

TEST(SqlConnectionRegistry, HundredsOfLoadsOfNewNamesLeaveTheFolderAsItWas) {
  TemporaryFolder folder;
  Limits limits;
  limits.openDatabases = 4;
  ConnectionRegistry registry(folder.path(), limits);
  // Four slots with one held by the settings database, and each name closes before the next loads,
  // so the cap is never reached while all 200 created files are removed on close.
  ASSERT_TRUE(registry.load("sqlite:typingtest.db", ConnectionRegistry::Loader::settings));
  for (int i = 0; i < 200; ++i) {
    const auto name = "sqlite:n" + std::to_string(i) + ".db";
    ASSERT_TRUE(registry.load(name)) << name;
    ASSERT_TRUE(registry.close(name));
  }
  ASSERT_TRUE(registry.close("sqlite:typingtest.db"));
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"typingtest.db"});
}

// A statement that spends seconds inside one call of printf, where the engine looks at no stop.
const std::string kOneLongCall = "SELECT length(printf('%.*c', 500000000, 'x')) AS n";

TEST(SqlConnection, StopDoesNotWaitForAStatementInsideOneLongCall) {
  TemporaryFolder folder;
  const auto file = folder.path() / "test.db";
  auto opened = Database::open(file);
  ASSERT_TRUE(opened) << opened.error();
  auto connection = std::make_unique<Connection>(std::move(opened).value());
  std::promise<void> started;
  std::promise<bool> answered;
  auto answer = answered.get_future();
  Connection::Task task = [&](Database& database) {
    started.set_value();
    answered.set_value(static_cast<bool>(database.select(kOneLongCall, json::array())));
  };
  ASSERT_TRUE(connection->post(task));
  started.get_future().wait();
  std::this_thread::sleep_for(300ms);  // well inside the call by now
  // The engine checks for no stop inside the printf call, so stop gives up at its 100 ms deadline
  // and returns false.
  EXPECT_FALSE(connection->stop(Connection::Clock::now() + 100ms));
  // Waiting ended with the call still running; destroying the connection does not wait either.
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  // Destroying the connection returns at once while its worker is still inside the call.
  connection.reset();
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  // Once the call is over the statement fails and the worker closes the database on its own,
  // which removes the log.
  ASSERT_EQ(answer.wait_for(120s), std::future_status::ready);
  EXPECT_FALSE(answer.get());
  // Polls for up to 600 × 100 ms = 60 s for the worker to close the database and the log to
  // disappear.
  for (int i = 0; i < 600 && std::filesystem::exists(file.string() + "-wal"); ++i) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
}

}  // namespace
}  // namespace vornik::services::sql
