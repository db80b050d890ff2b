/*
 * Tests the relaunch helpers and the process service against the real platform and a fake service
 * host. The helper tests check the restart command, exit-code parsing, finding this test binary,
 * and that a detached start passes arguments without a shell. The service tests call commands
 * through callCommand and read what the fake host recorded about the exit request. That request is
 * never acted on, so no process ends or restarts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "services/process/process_service.h"
#include "services/process/relaunch.h"
#include "shell/command.h"
#include "shell/testing/call_command.h"
#include "shell/testing/fake_service_host.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::process {
namespace {

namespace stdfs = std::filesystem;
using shell::Json;

// Element 0 is the path the program was launched by and is replaced with the executable. An empty
// list still yields the executable alone, and shell syntax, non-ASCII and empty arguments stay
// verbatim.
TEST(RelaunchCommand, IsTheExecutableWithTheSameArgumentsUnchanged) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  } cases[] = {
      {{"./vornik-demo"}, {"/opt/vornik/vornik-demo"}},
      {{}, {"/opt/vornik/vornik-demo"}},
      {{"vornik-demo", "--kiosk", "a b", "$(rm -rf ~)", "डेमो", ""},
       {"/opt/vornik/vornik-demo", "--kiosk", "a b", "$(rm -rf ~)", "डेमो", ""}},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(relaunchCommand("/opt/vornik/vornik-demo", entry.arguments), entry.expected);
  }
}

TEST(ExitCode, IsAWholeNumberThatFitsAnInt) {
  EXPECT_EQ(exitCodeFrom(Json::parse(R"({"code":0})")).value(), 0);
  EXPECT_EQ(exitCodeFrom(Json::parse(R"({"code":3})")).value(), 3);
  EXPECT_EQ(exitCodeFrom(Json::parse(R"({"code":-1})")).value(), -1);
  // The refused inputs are a missing code, null, a string, a fraction, 4294967296 (a whole number
  // above the int range) and a non-object.
  for (const char* json : {R"({})", R"({"code":null})", R"({"code":"1"})", R"({"code":1.5})",
                           R"({"code":4294967296})", R"([])"}) {
    const auto code = exitCodeFrom(Json::parse(json));
    ASSERT_FALSE(code) << json;
    EXPECT_EQ(code.error(), "invalid exit code: expected a whole number");
  }
}

TEST(CurrentExecutable, NamesThisTestProgram) {
  const auto executable = currentExecutable();
  ASSERT_TRUE(executable) << executable.error();
  // The test binary is named process_tests, so the resolved path must end in that name.
  EXPECT_EQ(stdfs::path(*executable).filename(), "process_tests");
  EXPECT_TRUE(checkStartable(*executable));
  // The failure message ends with the errno text for the missing file.
  EXPECT_EQ(checkStartable("/nonexistent/vornik-demo").error(),
            "cannot restart /nonexistent/vornik-demo: No such file or directory");
}

TEST(StartDetached, HandsEveryArgumentOverLiterallyWithoutAShell) {
  const shell::testing::TemporaryFolder folder("vornik-process");
  const auto out = folder / "arguments.txt";
  const auto marker = folder / "injected";
  // The started program writes its arguments one per line; a shell in between would run
  // the substitution and create the marker.
  const std::string script = "printf '%s\\n' \"$@\" > '" + out.string() + ".part' && mv '" +
                             out.string() + ".part' '" + out.string() + "'";
  // "sh" becomes $0 of the inline script, so "$@" holds exactly the three arguments after it.
  ASSERT_TRUE(startDetached(
      {"/bin/sh", "-c", script, "sh", "a b", "$(touch " + marker.string() + ")", "डेमो"}));
  // The child is detached and never waited on, so this polls for up to 500 × 10 ms, 5 seconds.
  // Writing to ".part" and then renaming means the file never appears half-written.
  for (int i = 0; i < 500 && !stdfs::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(out);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a b", "$(touch " + marker.string() + ")", "डेमो"}));
  EXPECT_FALSE(stdfs::exists(marker));
  // Only the prefix is compared, because GLib's own message text follows it.
  EXPECT_EQ(startDetached({"/nonexistent/vornik-demo"})
                .error()
                .rfind("cannot start /nonexistent/vornik-demo: ", 0),
            0u);
}

class ProcessServiceTest : public ::testing::Test {
 protected:
  // Setup with null settings reads the executable path, which "restart" needs.
  void SetUp() override { ASSERT_TRUE(service->setup(nullptr, host)); }

  shell::CommandOutcome call(const std::string& command, Json args = Json::object()) {
    shell::CommandRequest request;
    request.args = std::move(args);
    return shell::testing::callCommand(*service, command, std::move(request));
  }

  // The host is declared before the service, so it outlives the service that holds a pointer to
  // it.
  shell::testing::FakeServiceHost host;
  std::unique_ptr<shell::HostService> service = makeProcessService();
};

// The after-exit step is only stored and never run here, so no new process starts.
TEST_F(ProcessServiceTest, RestartAnswersThenQuitsWithZeroAndStartsAfterTheExitSteps) {
  const auto answer = call("restart");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(std::get<Json>(answer.value()), Json(nullptr));
  EXPECT_EQ(host.exitCode, 0);
  EXPECT_TRUE(host.afterExit) << "the new process must start after the exit steps";
}

TEST_F(ProcessServiceTest, ExitQuitsWithTheGivenCode) {
  EXPECT_TRUE(call("exit", {{"code", 7}}));
  EXPECT_EQ(host.exitCode, 7);
  // "exit" passes no after-exit step, unlike "restart".
  EXPECT_FALSE(host.afterExit);
}

TEST_F(ProcessServiceTest, ExitWithoutAValidCodeKeepsRunning) {
  EXPECT_EQ(call("exit", {{"code", "x"}}).error(), "invalid exit code: expected a whole number");
  // An invalid code is answered as a failure before any exit is requested.
  EXPECT_FALSE(host.exitCode);
}

}  // namespace
}  // namespace vornik::services::process
