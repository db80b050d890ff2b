#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/sql/sql_test_support.h"

namespace vornik::services::sql {
namespace {

using shell::Json;

// Runs in the forked child: writes one row through the service, acknowledges it on `ack`, then
// waits to be killed. Never returns into the test framework.
[[noreturn]] void writeAndWait(const std::filesystem::path& configDir, int ack) {
  TestServiceHost host(configDir);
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

TEST(SqlCrashDurability, AnAcknowledgedWriteSurvivesKillOfTheHostProcess) {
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

  TestServiceHost host(configDir);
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

}  // namespace
}  // namespace vornik::services::sql
