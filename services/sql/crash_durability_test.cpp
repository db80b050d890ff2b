#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/sql/power_cut_vfs.h"
#include "services/sql/sql_test_support.h"

namespace vornik::services::sql {
namespace {

using shell::Json;

// Runs in the forked child: writes one row through the service, acknowledges it on `ack`, then
// waits to be killed. Never returns into the test framework.
[[noreturn]] void writeAndWait(const std::filesystem::path& configDir, int ack) {
  FakeServiceHost host(configDir);
  auto service = makeSqlService();
  if (!service->setup({{"preload", {"sqlite:typingtest.db"}}}, host)) _exit(2);
  const auto execute = [&](const std::string& query, Json values) {
    return call(*service, "execute",
                {{"db", "sqlite:typingtest.db"}, {"query", query}, {"values", values}});
  };
  if (!execute("CREATE TABLE settings (setting_key TEXT PRIMARY KEY, setting_value TEXT)",
               Json::array())) {
    _exit(3);
  }
  if (!execute("INSERT INTO settings VALUES ($1, $2)", {"organization_name", "survivor"})) {
    _exit(4);
  }
  if (write(ack, "1", 1) != 1) _exit(5);
  for (;;) pause();
}

// What a kill -9 can show: an acknowledged write is in the files the next start recovers from.
// It cannot show that the write reached the disk (the kernel keeps what a killed process
// wrote, even with synchronous=OFF): SqlPowerCut below does.
TEST(SqlProcessKill, AnAcknowledgedWriteIsRecoveredAfterKill9OfTheHostProcess) {
  TemporaryFolder folder;
  const auto configDir = folder.path() / "com.vornik.demo";
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);

  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    close(pipeEnds[0]);
    writeAndWait(configDir, pipeEnds[1]);
  }
  close(pipeEnds[1]);
  char acknowledged = 0;
  const auto got = read(pipeEnds[0], &acknowledged, 1);
  close(pipeEnds[0]);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(got, 1) << "the child did not acknowledge; exit status " << WEXITSTATUS(status);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The row was never checkpointed: it lives only in the write-ahead log the child left.
  EXPECT_TRUE(std::filesystem::exists(configDir / "typingtest.db-wal"));

  FakeServiceHost host(configDir);
  auto service = makeSqlService();
  auto started = service->setup({{"preload", {"sqlite:typingtest.db"}}}, host);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(answerOf(call(*service, "select",
                          {{"db", "sqlite:typingtest.db"},
                           {"query", "SELECT setting_value FROM settings WHERE setting_key = $1"},
                           {"values", {"organization_name"}}})),
            Json::parse(R"([{"setting_value":"survivor"}])"));
  service->exit();
}

const std::string kSelectSurvivor = "SELECT setting_value FROM settings";

// Opens the database through the service, makes the table and writes one row; answers whether
// every step was acknowledged.
bool writeThroughTheService(std::unique_ptr<shell::HostService>& service, FakeServiceHost& host) {
  service = makeSqlService();
  if (!service->setup({{"preload", {"sqlite:typingtest.db"}}}, host)) return false;
  const auto execute = [&](const std::string& query, Json values) {
    return bool(call(*service, "execute",
                     {{"db", "sqlite:typingtest.db"}, {"query", query}, {"values", values}}));
  };
  return execute("CREATE TABLE settings (setting_key TEXT PRIMARY KEY, setting_value TEXT)",
                 Json::array()) &&
         execute("INSERT INTO settings VALUES ($1, $2)", {"organization_name", "survivor"});
}

TEST(SqlPowerCut, AnAcknowledgedWriteSurvivesAPowerCut) {
  PowerCutVfs disk;
  TemporaryFolder folder;
  const auto configDir = folder.path() / "com.vornik.demo";
  {
    FakeServiceHost host(configDir);
    std::unique_ptr<shell::HostService> service;
    ASSERT_TRUE(writeThroughTheService(service, host));
    disk.cut();
    service->exit();  // closing writes nothing now: the power is gone
  }
  disk.powerOn();
  EXPECT_EQ(readText(configDir / "typingtest.db", kSelectSurvivor), "survivor");
}

// The same cut loses a write that was never synced: without this, the test above could not
// fail where it matters.
TEST(SqlPowerCut, LosesWhatAConnectionWithoutSyncsWrote) {
  PowerCutVfs disk;
  TemporaryFolder folder;
  const auto file = folder.path() / "typingtest.db";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> connection(raw, &sqlite3_close);
    for (const char* statement :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = OFF",
          "CREATE TABLE settings (setting_key TEXT PRIMARY KEY, setting_value TEXT)",
          "INSERT INTO settings VALUES ('organization_name', 'survivor')"}) {
      ASSERT_EQ(sqlite3_exec(raw, statement, nullptr, nullptr, nullptr), SQLITE_OK) << statement;
    }
    ASSERT_EQ(readText(file, kSelectSurvivor), "survivor");
    disk.cut();
  }
  disk.powerOn();
  EXPECT_NE(readText(file, kSelectSurvivor), "survivor");
}

}  // namespace
}  // namespace vornik::services::sql
