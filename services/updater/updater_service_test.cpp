// The updater's commands without a network: their argument and state errors, and the
// endpoint rule. The exchanges with a real HTTPS server are in tests/e2e/updater.test.mjs.
#include "services/updater/updater_service.h"

#include <gtest/gtest.h>

#include "shell/testing/call_command.h"
#include "shell/testing/fake_service_host.h"
#include "shell/testing/temporary_folder.h"
#include "shell/wire_contract.h"

namespace vornik::services::updater {
namespace {

using shell::Json;

// Each test builds its own service through start, so no record, package or failure state is
// carried from one test to the next.
class UpdaterServiceTest : public ::testing::Test {
 protected:
  void start(Json settings) {
    // The environment has version 0.2.0, a starter that only records the installer command and
    // reports success, the temporary updates folder, and a helper path that does not exist, so
    // nothing is ever installed for real.
    service = makeUpdaterService({"0.2.0",
                                  [this](const auto& installer, const auto&) {
                                    started.push_back(installer);
                                    return Result<void>();
                                  },
                                  updates.path(), "/nonexistent/install-update"});
    // Setup must succeed before any command is called. It also hands the removal of abandoned
    // downloads to the host's background runner, which the sweep test reads as finished right
    // after this returns.
    ASSERT_TRUE(service->setup(settings, host));
  }
  // Only the arguments are set on the request, so any channel a command opens belongs to the fake
  // host's current page.
  shell::CommandOutcome call(const std::string& command, Json args) {
    shell::CommandRequest request;
    request.args = std::move(args);
    return shell::testing::callCommand(*service, command, std::move(request));
  }

  shell::testing::TemporaryFolder updates{"vornik-updates"};
  shell::testing::FakeServiceHost host;
  std::unique_ptr<shell::HostService> service;
  std::vector<std::vector<std::string>> started;
};

TEST_F(UpdaterServiceTest, TheStartRemovesTheDownloadsOfAKilledRun) {
  // This folder stands for the download of a run that was killed; after start the updates folder
  // must hold nothing at all.
  const auto abandoned = updates / "update-k1l2m3";
  std::filesystem::create_directory(abandoned);
  shell::testing::writeText(abandoned / "download", "the first megabytes");
  start(nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(updates.path()));
}

TEST_F(UpdaterServiceTest, TheEndpointMustUseHttps) {
  // The plain http endpoint is refused before any connection is tried; the empty pubkey is never
  // reached.
  start({{"endpoints", {"http://updates.example/{{target}}"}}, {"pubkey", ""}});
  EXPECT_EQ(call("check", {{"timeout", 20000}}).error(),
            "The configured updater endpoint must use a secure protocol like `https`.");
}

TEST_F(UpdaterServiceTest, WithoutEndpointsNoReleaseIsFound) {
  // Null settings leave no endpoints, and check fails with this text rather than answering null.
  start(nullptr);
  EXPECT_EQ(call("check", Json::object()).error(),
            "Could not fetch a valid release JSON from the remote");
}

TEST_F(UpdaterServiceTest, ATransportFailureNamesTheUrl) {
  // Port 9 on the loopback: nothing listens, the connection is refused at once.
  start({{"endpoints", {"https://127.0.0.1:9/{{target}}/{{arch}}/{{current_version}}"}}});
  const auto answer = call("check", {{"timeout", 20000}});
  ASSERT_FALSE(answer);
  // The expected URL has the placeholders filled as linux, x86_64 and the 0.2.0 given in start, so
  // the test expects that platform.
  EXPECT_TRUE(answer.error().starts_with(
      "error sending request for url (https://127.0.0.1:9/linux/x86_64/0.2.0): "))
      << answer.error();
}

TEST_F(UpdaterServiceTest, ArgumentErrors) {
  // An empty endpoint list is valid settings, so every case below fails on its arguments or on a
  // missing record, never on setup.
  start({{"endpoints", Json::array()}});
  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"check",
       {{"timeout", "soon"}},
       "invalid arguments: timeout must be a number of milliseconds"},
      {"check", {{"timeout", -1}}, "invalid arguments: timeout must be a number of milliseconds"},
      {"check",
       {{"headers", {{"X-A", 1}}}},
       "invalid arguments: headers must be a record of texts"},
      {"download_and_install", {{"rid", 1}}, "invalid arguments: onEvent must be a channel"},
      {"download_and_install", {{"onEvent", "nonsense"}, {"rid", 1}}, "invalid channel argument"},
      {"download_and_install",
       {{"onEvent", shell::channelArgument(7)}},
       "invalid arguments: rid must be the number of an update"},
      {"download_and_install",
       {{"onEvent", shell::channelArgument(7)}, {"rid", -3}},
       "invalid arguments: rid must be the number of an update"},
      {"download_and_install",
       {{"onEvent", shell::channelArgument(7)}, {"rid", 42}},
       "no update with rid 42"},
      {"download", {{"onEvent", shell::channelArgument(8)}, {"rid", 42}}, "no update with rid 42"},
      {"install", {{"rid", 42}}, "no update with rid 42"},
      {"install", Json::object(), "invalid arguments: rid must be the number of an update"},
  };
  // Each case must fail with exactly its text; the command and dumped arguments in the message
  // name the case that broke.
  for (const auto& [command, args, error] : cases) {
    const auto answer = call(command, args);
    ASSERT_FALSE(answer) << command << " " << args.dump();
    EXPECT_EQ(answer.error(), error) << command << " " << args.dump();
  }
  // A failed download still ends its channel, so the page releases it.
  const auto messages = host.hub->take(host.hub->currentPage(), 7);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().value("end", false), true);
  // No case may start the installer or ask the host to exit.
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(host.exitCode);
}

}  // namespace
}  // namespace vornik::services::updater
